#!/usr/bin/env bash
# Runs a built tool as its user first meets it, on the examples: version
# prints VERSION, check-agent admits examples/agent.yaml (COMPLIANT, status
# 0) and refuses examples/agent-noncompliant.yaml (NON-COMPLIANT, status 1).
# scripts/package.sh runs it on the packaged tool, scripts/image.sh on the
# image's tool in its unpacked root. COMMAND is how to start the tool (a
# path, or a chroot in front of one); EXAMPLES is the examples folder as
# that command sees it. Prints each failure and ends with status 1 when
# there is one.
#   scripts/check_examples.sh VERSION EXAMPLES COMMAND...
set -uo pipefail
version=$1
ex=$2
shift 2
failures=0
fail() {
  echo "check_examples: FAIL: $*" >&2
  failures=$((failures + 1))
}

out=$("$@" version) || fail "version ended with status $?"
[[ $out == "$version" ]] || fail "version printed: $out, not $version"
out=$("$@" check-agent -policy "$ex/sovereignty-policy.yaml" -agent "$ex/agent.yaml") ||
  fail "check-agent of the compliant example ended with status $?"
[[ $out == COMPLIANT ]] || fail "check-agent of the compliant example printed: $out"
status=0
out=$("$@" check-agent -policy "$ex/sovereignty-policy.yaml" -agent "$ex/agent-noncompliant.yaml") || status=$?
[[ $status == 1 && $out == NON-COMPLIANT* ]] || fail "check-agent of the non-compliant example: status $status, output: $out"

((failures == 0))
