#!/usr/bin/env bash
# Set-up and every test: installs what is missing, builds, runs the tests,
# builds and checks the Debian package, then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once more.
# Ends with the number and names of the tests that were skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# ctest closes with the list of tests that did not run, a skipped test marked
# "(Skipped)"; its output is kept so that the summary can repeat them.
run_tests() {
  local dir=$1
  shift
  env "$@" ctest --test-dir "$dir" --output-on-failure -j "$jobs" | tee "$dir/ctest.log"
}

bash scripts/build.sh build
run_tests build
bash scripts/package.sh build
bash scripts/reproduce.sh
bash scripts/image.sh
bash scripts/clang-check.sh

bash scripts/build.sh build-asan -DTOLVIN_SANITIZE=ON -DTOLVIN_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=OFF
run_tests build-asan ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for dir in build build-asan; do
  mapfile -t skipped < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$dir/ctest.log")
  echo "skipped tests in $dir: ${#skipped[@]}"
  for name in "${skipped[@]}"; do echo "  $name"; done
done
