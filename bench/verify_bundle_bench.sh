#!/usr/bin/env bash
# Times verify-bundle on a bundle of large files against `sha256sum -c` on the
# same manifest, and against `openssl dgst -sha256` on one of the files.
#
# Usage: bench/verify_bundle_bench.sh [SIZE_MIB] [COUNT] [RUNS]
#   SIZE_MIB  size of each file in MiB (default 256)
#   COUNT     number of files in the bundle (default 4)
#   RUNS      timed runs per command; the fastest counts (default 3)
# The tool is $TOLVIN_BINARY, or build/src/cmd/tolvin-sovereign of this checkout.
# The files are created in a fresh temporary directory that is removed at the end;
# they are read once before timing so that every command hashes from the page cache.
set -euo pipefail

size_mib=${1:-256}
count=${2:-4}
runs=${3:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${TOLVIN_BINARY:-$root/build/src/cmd/tolvin-sovereign}

for v in "$size_mib" "$count" "$runs"; do
  [[ $v =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [SIZE_MIB] [COUNT] [RUNS]" >&2; exit 2; }
done
[[ -x $binary ]] || { echo "$0: no tool at $binary (set TOLVIN_BINARY)" >&2; exit 1; }
command -v sha256sum >/dev/null || { echo "$0: sha256sum not found" >&2; exit 1; }
command -v openssl >/dev/null || { echo "$0: openssl not found" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/verify-bundle-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

bundle=$work/bundle
one=$work/one
mkdir -p "$bundle" "$one"
for ((i = 1; i <= count; i++)); do
  head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$bundle/part$i.bin"
done
(cd "$bundle" && sha256sum part*.bin >SHA256SUMS)
# A one-file bundle sharing the first file, for the comparison with openssl.
ln "$bundle/part1.bin" "$one/part1.bin"
grep ' part1\.bin$' "$bundle/SHA256SUMS" >"$one/SHA256SUMS"
cat "$bundle"/part*.bin >/dev/null

# best_of CMD...: the fastest wall-clock time of $runs runs, in seconds,
# measured with bash's time.
best_of() {
  local best="" t TIMEFORMAT=%R
  for ((r = 0; r < runs; r++)); do
    { t=$( { time "$@" >/dev/null 2>&1; } 2>&1 ); } || { echo "$0: failed: $*" >&2; exit 1; }
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }')
  done
  echo "$best"
}

sha256sum_check() { (cd "$bundle" && sha256sum -c --quiet SHA256SUMS); }

total_mib=$((size_mib * count))
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
row() {  # label, MiB, seconds
  printf '%-34s %8s MiB %9s s %10s MiB/s\n' "$1" "$2" "$3" "$(div "$2" "$3")"
}

t_tool=$(best_of "$binary" verify-bundle "$bundle")
t_sum=$(best_of sha256sum_check)
t_tool_one=$(best_of "$binary" verify-bundle "$one")
t_openssl=$(best_of openssl dgst -sha256 "$bundle/part1.bin")

echo "bundle: $count x $size_mib MiB, best of $runs runs"
printf '%-34s %12s %11s %16s\n' command data time throughput
row "verify-bundle ($count files)" "$total_mib" "$t_tool"
row "sha256sum -c ($count files)" "$total_mib" "$t_sum"
row "verify-bundle (1 file)" "$size_mib" "$t_tool_one"
row "openssl dgst -sha256 (1 file)" "$size_mib" "$t_openssl"
echo "verify-bundle vs sha256sum -c: $(div "$t_sum" "$t_tool")x faster"
echo "verify-bundle vs openssl dgst (1 file): $(div "$t_tool_one" "$t_openssl")x the time"
