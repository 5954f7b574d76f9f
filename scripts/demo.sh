#!/usr/bin/env bash
# Set-up and the main job: installs what is missing, builds, and checks the
# example agents against the example policy.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release >/dev/null
tool=build/src/cmd/tolvin-sovereign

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
