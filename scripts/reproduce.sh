#!/usr/bin/env bash
# Builds the committed revision (HEAD) twice, one build after the other, in
# folders that differ in name and depth, under different time zones and
# locales, and compares the SHA-256 of the tool (unstripped, line tables
# included) and of its Debian package; the tool may not hold the name of the
# folder it was built in. On a difference diffoscope shows it, and the exit
# status is 1.
#   scripts/reproduce.sh          two fresh clones
#   scripts/reproduce.sh DIR      DIR, a build of this checkout configured
#                                 as scripts/test.sh's build/ is, against one
#                                 fresh clone (the checkout must hold no
#                                 change to a tracked file)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/release_settings.sh
bash scripts/deps.sh diffoscope-minimal
rev=$(git rev-parse HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvin-reproduce.XXXXXX")
trap 'rm -rf "$work"' EXIT

outputs=()
settings=("TZ=UTC LC_ALL=C" "TZ=Pacific/Kiritimati LC_ALL=C.UTF-8")
if [[ $# -gt 0 ]]; then
  if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    echo "reproduce: the checkout has uncommitted changes; $1 is not a build of HEAD" >&2
    exit 2
  fi
  dir=$(cd "$1" && pwd)
  echo "reproduce: build 1 of $rev in $dir"
  release_package "$PWD" "$dir" >/dev/null
  outputs+=("$dir")
  trees=("$work/second-tree/b")
  settings=("${settings[1]}")
else
  trees=("$work/a" "$work/second-tree/b")
fi
for i in "${!trees[@]}"; do
  t=${trees[i]}
  echo "reproduce: build $((${#outputs[@]} + 1)) of $rev in $t (${settings[i]})"
  git clone -q --no-checkout . "$t"
  git -C "$t" checkout -q --detach "$rev"
  (
    # shellcheck disable=SC2086 # the settings are words on purpose
    export ${settings[i]}
    release_package "$t" "$t/build" >/dev/null
  )
  outputs+=("$t/build")
done

status=0
for f in src/cmd/tolvin-sovereign "tolvin-sovereign_*.deb"; do
  # shellcheck disable=SC2206 # the package's name is a pattern
  a=(${outputs[0]}/$f)
  # shellcheck disable=SC2206
  b=(${outputs[1]}/$f)
  sa=$(sha256sum <"${a[0]}" | cut -d' ' -f1)
  sb=$(sha256sum <"${b[0]}" | cut -d' ' -f1)
  name=$(basename "${a[0]}")
  if [[ $sa == "$sb" ]]; then
    echo "reproduce: same   $sa  $name"
  else
    echo "reproduce: DIFFER $sa $sb  $name"
    diffoscope --text - "${a[0]}" "${b[0]}" | head -200 || true
    status=1
  fi
done
for out in "${outputs[@]}"; do
  if grep -q -F -e "$(dirname "$out")" "$out/src/cmd/tolvin-sovereign"; then
    echo "reproduce: the tool built in $out holds the name of its folder"
    status=1
  fi
done
exit $status
