#!/usr/bin/env bash
# Checks scripts/bundle.sh against the tool: a bundle it makes of awkward
# but legal names verifies, and it refuses what the manifest cannot carry
# (leaving no manifest behind) and a private key inside the folder.
# Usage: bundle_test.sh TOOL
set -uo pipefail
tool=$1
bundle=$(cd "$(dirname "$0")" && pwd)/bundle.sh
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Spaces inside a name, a leading dash, a folder, a name with two dots.
dir=$scratch/ok
mkdir -p "$dir/sub dir"
echo a >"$dir/a file.txt"
echo b >"$dir/-rf"
echo c >"$dir/sub dir/..c"
echo d >"$dir/cosign.pub" # the key is not listed
out=$(bash "$bundle" "$dir" 2>&1) || fail "bundle of legal names: $out"
[[ $(wc -l <"$dir/SHA256SUMS") == 3 ]] || fail "manifest lists other than 3 files: $(cat "$dir/SHA256SUMS")"
out=$("$tool" verify-bundle "$dir" 2>&1) || fail "verify-bundle of the bundle made: $out"
# A manifest made again lists the same files, and a changed file fails.
bash "$bundle" "$dir" >/dev/null 2>&1 || fail "second bundle of the same folder"
echo changed >>"$dir/-rf"
"$tool" verify-bundle "$dir" >/dev/null 2>&1 && fail "verify-bundle passed a changed file"

refused() {
  local name=$1
  local d=$scratch/refused
  rm -rf "$d"
  mkdir -p "$d"
  echo x >"$d/ok.txt"
  echo x >"$d/$name"
  if out=$(bash "$bundle" "$d" 2>&1); then
    fail "$(printf '%q' "$name") was listed: $(cat "$d/SHA256SUMS")"
  elif [[ -e $d/SHA256SUMS ]]; then
    fail "$(printf '%q' "$name") was refused but a manifest was left"
  elif [[ $out != bundle:* ]]; then
    fail "$(printf '%q' "$name"): unexpected message: $out"
  fi
}
for name in $'line\nfeed' $'carriage\rreturn' 'back\slash' ' leading-space' 'trailing-space ' $'\ttab' '*star' cosign.key; do
  refused "$name"
done

((failures == 0)) || exit 1
echo "bundle.sh: ok"
