#!/usr/bin/env bash
# Runs the hooks of .pre-commit-hooks.yaml as a user tries them: Debian's
# pre-commit, `pre-commit try-repo` on this source tree (its HEAD, with any
# uncommitted changes to tracked files), offline, in a sample repository
# holding a compliant and a non-compliant agent, a file of another kind and
# image lists; each run passes or fails as the files deserve. Then the
# hook's args, which try-repo cannot give, on scripts/pre-commit.sh itself.
# Skipped where the sources are not a git checkout.
# Usage: precommit_test.sh TOOL
set -uo pipefail
tool=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
git -C "$root" rev-parse --git-dir >/dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }
command -v pre-commit >/dev/null || { echo "FAIL: pre-commit is missing; run scripts/deps.sh"; exit 1; }
passed=0
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The tool as the hooks find it, on PATH by its name; pre-commit's cache and
# git's identity (for try-repo's commit of uncommitted changes) kept here.
mkdir "$scratch/bin"
ln -s "$tool" "$scratch/bin/tolvin-sovereign"
export PATH="$scratch/bin:$PATH" PRE_COMMIT_HOME="$scratch/cache" GIT_CONFIG_NOSYSTEM=1 HOME="$scratch"
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.invalid GIT_COMMITTER_NAME=test
export GIT_COMMITTER_EMAIL=test@example.invalid
unset TOLVIN_POLICY TOLVIN_SOVEREIGN

sample=$scratch/sample
mkdir -p "$sample/agents" "$sample/denied"
cp "$root/examples/agent.yaml" "$sample/agents/good.yaml"
cp "$root/examples/agent-noncompliant.yaml" "$sample/agents/bad.yaml"
cp "$root/examples/sovereignty-policy.yaml" "$sample/policy.yaml"
cp "$root/examples/policy.json" "$sample/policy.json"
printf 'apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: notes\n' >"$sample/notes.yaml"
printf '# pinned, from the EU mirror\nregistry.eu.example.com/agents/a@sha256:%s\n\n' \
  "$(printf '0%.0s' {1..64})" >"$sample/images.txt"
printf 'docker.io/library/nginx\n' >"$sample/denied/images.txt"
git -C "$sample" init -q && git -C "$sample" add . || exit 1

# try HOOK NAME=VALUE STATUS EXPECTED-OUTPUT FILES...: runs try-repo with
# NAME=VALUE in the environment, and wants STATUS and, when not empty,
# EXPECTED-OUTPUT among the lines printed.
try() {
  local hook=$1 env=$2 want=$3 expect=$4 out status
  shift 4
  local what="$hook ($env) on ${*:---all-files}"
  out=$(cd "$sample" && env "$env" pre-commit try-repo "$root" "$hook" --color never "${@:---all-files}" 2>&1)
  status=$?
  if [[ $status != "$want" ]]; then
    fail "$what: status $status, not $want:"$'\n'"$out"
  elif [[ -n $expect && $out != *"$expect"* ]]; then
    fail "$what: no \"$expect\" in:"$'\n'"$out"
  else
    passed=$((passed + 1))
  fi
}
bad_verdict=$'agents/bad.yaml:\nNON-COMPLIANT (enforcement=enforce, 3 violation(s))'
try tolvin-check-agent TOLVIN_POLICY=policy.yaml 0 Passed --files agents/good.yaml
try tolvin-check-agent TOLVIN_POLICY=policy.yaml 1 "$bad_verdict" --files agents/bad.yaml agents/good.yaml
# Files that hold no Agent are passed over, the policy among them.
try tolvin-check-agent TOLVIN_POLICY=policy.yaml 0 Passed --files notes.yaml policy.yaml policy.json
try tolvin-check-agent TOLVIN_POLICY=policy.yaml 1 "$bad_verdict"
try tolvin-check-agent TOLVIN_POLICY= 1 "name the policy in the hook's args" --files agents/good.yaml
try tolvin-check-images TOLVIN_POLICY=policy.json 0 Passed --files images.txt
denied=$'denied/images.txt:\nDENY  docker.io/library/nginx: [registry-not-allowed]'
try tolvin-check-images TOLVIN_POLICY=policy.json 1 "$denied"
# check-image reads JSON policies only; the tool's message reaches the user.
try tolvin-check-images TOLVIN_POLICY=policy.yaml 1 "parse policy: json" --files images.txt

# The args of a configured hook, given to the script as pre-commit gives
# them: the args, then the files.
hook=$root/scripts/pre-commit.sh
args() {
  local want=$1 expect=$2 out status
  shift 2
  out=$(cd "$sample" && bash "$hook" "$@" 2>&1)
  status=$?
  if [[ $status != "$want" || $out != *"$expect"* ]]; then
    fail "pre-commit.sh $*: status $status (want $want), output:"$'\n'"$out"
  else
    passed=$((passed + 1))
  fi
}
args 0 "" check-agent -policy policy.yaml agents/good.yaml notes.yaml
args 1 "$bad_verdict" check-agent --policy=policy.yaml agents/good.yaml agents/bad.yaml
# A tier kept apart: the agent's own tier is replaced by the one given.
printf 'apiVersion: tolvin.dev/v1alpha1\nkind: TrustTier\nmetadata:\n  name: %s\nspec:\n  jurisdiction: US\n' \
  eu-confidential >"$sample/us-tier.yaml"
args 1 'jurisdiction "US" is not within [EU CH]' check-agent -policy policy.yaml -tier us-tier.yaml agents/good.yaml
args 2 "-tier belongs to check-agent" check-image -policy policy.json -tier us-tier.yaml images.txt
args 2 "-policy needs a file" check-agent agents/good.yaml -policy
TOLVIN_SOVEREIGN=$scratch/none args 2 "is not on PATH" check-agent -policy policy.yaml agents/good.yaml

echo "$passed passed, $failures failed"
((failures == 0))
