#!/usr/bin/env bash
# Set-up and every test: installs what is missing, builds, runs the tests,
# then builds again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the tests once more.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

bash scripts/build.sh build-asan -DTOLVIN_SANITIZE=ON -DTOLVIN_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
