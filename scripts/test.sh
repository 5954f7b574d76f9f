#!/usr/bin/env bash
# Set-up and every test: installs what is missing, builds, checks that every
# header compiles on its own, runs the tests, builds and checks the Debian
# package (lintian, hardening-check), builds the tool and the package twice
# more to compare them, builds and checks the container image, compiles
# everything with clang and replays the fuzz corpora, then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once
# more. Both test builds compile each target as one unity batch, the cheapest
# clean build; the sanitizer build keeps line tables only (-g1), enough for
# its reports. Ends with the number and names of the tests that were skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# ctest runs the test program once per suite; the program's output, which
# names each skipped test, stays in ctest's log, and ctest's own output names
# any other entry that was skipped.
run_tests() {
  local dir=$1
  shift
  env "$@" ctest --test-dir "$dir" --output-on-failure -j "$jobs" | tee "$dir/ctest.log"
}

# Each step reports its wall and CPU time (user and system, children
# included), so that the cost of CI can be read off its log.
step() {
  local TIMEFORMAT="test.sh: $1: %0R s wall, %0U s user, %0S s sys"
  shift
  time "$@"
}

step build bash scripts/build.sh build -DCMAKE_UNITY_BUILD_BATCH_SIZE=0
step header-check ninja -C build header_check
step tests run_tests build
step package bash scripts/package.sh build
step reproduce bash scripts/reproduce.sh
step image bash scripts/image.sh
step clang bash scripts/clang-check.sh

step sanitizer-build bash scripts/build.sh build-asan -DTOLVIN_SANITIZE=ON -DTOLVIN_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_UNITY_BUILD_BATCH_SIZE=0
step sanitizer-tests run_tests build-asan ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for dir in build build-asan; do
  mapfile -t skipped < <(
    sed -n 's/^\[  SKIPPED \] \([^ ]*\) ([0-9]* ms)$/\1/p' "$dir/Testing/Temporary/LastTest.log"
    sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$dir/ctest.log" | grep -vxFf "$dir/tolvin_test_suites.txt"
  )
  echo "skipped tests in $dir: ${#skipped[@]}"
  for name in "${skipped[@]}"; do echo "  $name"; done
done
