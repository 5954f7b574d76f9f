#!/usr/bin/env bash
# Set-up and the main job: installs what is missing, builds, and checks the
# example agents against the example policy.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# A release build of the tool alone, in a folder of its own so that the test
# build in build/ keeps its configuration: no tests and no benchmarks, each
# target as one unity batch (the cheapest clean build). The build's messages
# go to standard error, out of the way of the demonstration.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTOLVIN_BENCHMARKS=OFF \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 >&2
ninja -C build-release tolvin-sovereign >&2
tool=build-release/src/cmd/tolvin-sovereign

run() {
  echo "\$ tolvin-sovereign $*"
  set +e
  "$tool" "$@"
  local status=$?
  set -e
  echo "(exit status $status)"
  echo
}

run check-agent -policy examples/sovereignty-policy.yaml -agent examples/agent.yaml
run check-agent -policy examples/sovereignty-policy.yaml -agent examples/agent.yaml -tier examples/tier.yaml -o json
run check-agent -policy examples/policy.json -agent examples/agent-lite.json
run check-agent -policy examples/sovereignty-policy.yaml -agent examples/agent-noncompliant.yaml
run check-url -policy examples/policy.json https://llm.eu.example.com/v1 http://tools.svc.cluster.local http://example.org

# The tool is not installed: say where it is and how this shell finds it.
echo "The tool is $tool. To call it as tolvin-sovereign in this shell:"
echo "  export PATH=\"$PWD/${tool%/*}:\$PATH\""
