#!/usr/bin/env bash
# Builds the committed revision (HEAD) twice, one build after the other, in
# two fresh clones whose folders differ in name and depth, under different
# time zones and locales, and compares the SHA-256 of the tool (unstripped,
# line tables included) and of its Debian package; the tool may not hold the
# name of the folder it was built in. On a difference diffoscope shows it, and
# the exit status is 1.
#   scripts/reproduce.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh diffoscope-minimal
rev=$(git rev-parse HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvin-reproduce.XXXXXX")
trap 'rm -rf "$work"' EXIT

trees=("$work/a" "$work/second-tree/b")
settings=("TZ=UTC LC_ALL=C" "TZ=Pacific/Kiritimati LC_ALL=C.UTF-8")
for i in 0 1; do
  t=${trees[i]}
  echo "reproduce: build $((i + 1)) of $rev in $t (${settings[i]})"
  git clone -q --no-checkout . "$t"
  git -C "$t" checkout -q --detach "$rev"
  (
    # shellcheck disable=SC2086 # the settings are words on purpose
    export ${settings[i]}
    cmake -S "$t" -B "$t/build" -G Ninja -DTOLVIN_BENCHMARKS=OFF >/dev/null
    ninja -C "$t/build" tolvin-sovereign >/dev/null
    bash "$t/scripts/package.sh" "$t/build" >/dev/null
  )
done

status=0
for f in src/cmd/tolvin-sovereign "tolvin-sovereign_*.deb"; do
  # shellcheck disable=SC2206 # the package's name is a pattern
  a=(${trees[0]}/build/$f)
  # shellcheck disable=SC2206
  b=(${trees[1]}/build/$f)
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
for t in "${trees[@]}"; do
  if grep -q -F -e "$work" "$t/build/src/cmd/tolvin-sovereign"; then
    echo "reproduce: the tool built in $t holds the name of its folder"
    status=1
  fi
done
exit $status
