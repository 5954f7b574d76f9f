#!/usr/bin/env bash
# Set-up and every test: installs what is missing, builds the tool, runs the
# README's command lines against it (which build and check the Debian
# package: lintian, hardening-check), builds the tool and the package once
# more in a fresh clone to compare them, makes the release bundle twice (the
# package, the static tool and the container image, each checked as it is
# made; scripts/release_test.sh) and checks it, then
# builds everything with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, checks that every header compiles on its own,
# and runs every test there. Ends with the number and names of the tests that
# were skipped.
#
# Each thing is compiled once where it serves: the shipped tool with g++ as it
# ships; the tests, corpus replays and tools only in the sanitizer build,
# whose compiler (Debian's clang) also shows code that only g++ accepts. Both
# builds compile each target as one unity batch, the cheapest clean build;
# the sanitizer build has no debug information: its reports name the
# functions of each stack (from the symbol table), and a tree configured
# with -DCMAKE_CXX_FLAGS_DEBUG=-g1 adds files and lines, for about a fifth
# more compile time. ctest runs its test program as one share of the tests
# per processor rather than once per suite.
set -euo pipefail
cd "$(dirname "$0")/.."
# With the tools of the Debian package's checks: the README runs
# scripts/package.sh and compares what it prints, which must not include an
# installation's messages.
bash scripts/deps.sh lintian devscripts
# The sanitizer build: clang with its sanitizer runtimes, linked by lld,
# which links its large programs in about a third of the time of ld.bfd.
bash scripts/deps.sh clang libclang-rt-dev lld
jobs=$(nproc)

# run_tests DIR [NAME=VALUE...] [-- CTEST-ARGUMENTS...]
run_tests() {
  local dir=$1 vars=()
  shift
  while [[ $# -gt 0 && $1 != -- ]]; do vars+=("$1"); shift; done
  [[ $# -eq 0 ]] || shift
  env "${vars[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" | tee "$dir/ctest.log"
}

# Each step reports its wall and CPU time (user and system, children
# included), so that the cost of CI can be read off its log.
step() {
  local TIMEFORMAT="test.sh: $1: %0R s wall, %0U s user, %0S s sys"
  shift
  time "$@"
}

source scripts/release_settings.sh

# The release build: the tool only, built as scripts/reproduce.sh builds
# its clone, so that the two can be compared.
step build release_build . build
# The README makes and checks the Debian package of build/ (package.sh);
# reproduce.sh compares it with a clone's, and makes it itself when no
# package newer than the tool is there.
# Beside them, the admission policies against check-agent and kubectl's
# rendering, once the harness's packages are installed from npm.
step admission-setup bash tests/admission/setup.sh
step readme run_tests build -- -R '^(readme|admission|admission_kustomize)$'
step reproduce bash scripts/reproduce.sh build
# Each run of release.sh builds the container image with scripts/image.sh,
# which checks it, so the image is not built apart.
step release bash scripts/release_test.sh

sanitizer_build() {
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DTOLVIN_SANITIZE=ON -DTOLVIN_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0 -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DTOLVIN_TEST_SHARDS="$jobs" >/dev/null
  ninja -C build-asan
}
step sanitizer-build sanitizer_build
step header-check ninja -C build-asan header_check
step sanitizer-tests run_tests build-asan ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# A test program's output names each skipped test in ctest's log; ctest's
# own output names any other entry that was skipped.
for dir in build build-asan; do
  suites=$dir/tolvin_test_suites.txt
  [[ -f $suites ]] || suites=/dev/null
  mapfile -t skipped < <(
    sed -n 's/^\[  SKIPPED \] \([^ ]*\) ([0-9]* ms)$/\1/p' "$dir/Testing/Temporary/LastTest.log"
    sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$dir/ctest.log" | grep -vxFf "$suites" || true
  )
  echo "skipped tests in $dir: ${#skipped[@]}"
  for name in "${skipped[@]}"; do echo "  $name"; done
done
