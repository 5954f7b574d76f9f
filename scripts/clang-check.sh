#!/usr/bin/env bash
# Compiles every library and the fuzz targets with clang (Debian 12's), so
# that code only g++ accepts is seen, and replays each
# fuzz target's seed corpus once under AddressSanitizer and
# UndefinedBehaviorSanitizer: this is scripts/fuzz.sh's own build, so its
# fuzzing keeps working, without the fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/fuzz.sh 0
