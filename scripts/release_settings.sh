# The CMake settings of a release build of the tool, shared by the build of
# scripts/test.sh and the clone of scripts/reproduce.sh, whose outputs are
# compared: each target as one unity batch (the cheapest clean build; the
# batching also decides the code's layout, so both sides must agree).
# shellcheck disable=SC2034 # read by the scripts that source this file
release_settings=(-DCMAKE_UNITY_BUILD_BATCH_SIZE=0 -DTOLVIN_BENCHMARKS=OFF)
