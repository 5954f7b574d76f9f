#!/usr/bin/env bash
# Builds the fuzz targets with clang as libFuzzer programs (AddressSanitizer
# and UndefinedBehaviorSanitizer on) in build-fuzz, and runs each for SECONDS
# (default 60) starting from its seed corpus in fuzz/corpus/<target>.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS 0 runs each target once over its corpus and does not fuzz.
# New inputs go to build-fuzz/corpus/<target>, never into the tree; a crash
# leaves its input in build-fuzz/crashes/<target>. Ends with one line per
# target (executions, coverage, features, crashes) and exit status 1 when any
# target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
all=(yaml_to_json documents resources policy json_roundtrip json_text url image base64 manifest envelope_open envelope_read plain_object seal_open flags)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ -d fuzz/corpus/$t ]] || { echo "fuzz.sh: unknown target $t (known: ${all[*]})" >&2; exit 2; }
done

# The build's own packages, then clang with its libFuzzer and sanitizer
# runtimes (libclang-rt-dev: libFuzzer is not pulled in without recommends).
bash scripts/deps.sh clang libclang-rt-dev

dir=build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DTOLVIN_FUZZ=ON -DTOLVIN_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
ninja -C "$dir" "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
summary=()
stamp=$(date -u +%Y%m%dT%H%M%SZ)
status=0
for t in "${targets[@]}"; do
  corpus=$dir/corpus/$t
  crashes=$dir/crashes/$t/$stamp
  log=$dir/fuzz-$t.log
  mkdir -p "$corpus" "$crashes"
  echo "== $t: $seconds s"
  rc=0
  limit=(-max_total_time="$seconds")
  ((seconds > 0)) || limit=(-runs=0)
  # -rss_limit_mb keeps a runaway input from taking the machine; -timeout
  # makes a hang a finding.
  "$dir/fuzz/fuzz_$t" "$corpus" "fuzz/corpus/$t" "${limit[@]}" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$crashes/" >"$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\) .*/\1/p' "$log" | tail -1)
  ft=$(sed -n 's/.* ft: \([0-9]*\) .*/\1/p' "$log" | tail -1)
  found=$(find "$crashes" -type f | wc -l)
  [[ $rc -eq 0 && $found -eq 0 ]] || status=1
  summary+=("$(printf '%-15s executions %-10s cov %-6s ft %-7s crashes %s' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$found")")
  if [[ $rc -ne 0 ]]; then
    echo "   exit status $rc; see $log"
    grep -m1 -E 'ERROR|property does not hold|runtime error' "$log" || true
  fi
done
echo
printf '%s\n' "${summary[@]}"
exit $status
