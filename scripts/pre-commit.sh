#!/usr/bin/env bash
# The hooks of .pre-commit-hooks.yaml: runs the installed tolvin-sovereign on
# the files that pre-commit hands over, after the hook's args.
#
#   pre-commit.sh check-agent [-policy FILE] [-tier FILE] FILE...
#     checks each file that holds an Agent resource (a line "kind: Agent" in
#     YAML, "kind": "Agent" in JSON) against the policy, on its own; other
#     files are passed over, so the hook can watch every YAML and JSON file.
#   pre-commit.sh check-image [-policy FILE] FILE...
#     checks the image references each file lists, one a line (blank lines
#     and lines beginning with # are passed over), against the policy, which
#     check-image takes in JSON only.
#
# The policy is named in the hook's args, or else in TOLVIN_POLICY (for
# `pre-commit try-repo`, which passes no args). The tool is taken from PATH,
# or from TOLVIN_SOVEREIGN. Exits 1 when any file is refused, or when the
# tool cannot check it, with the tool's verdict or message under the file's
# name; 2 when the hook is set up wrongly.
set -uo pipefail
tool=${TOLVIN_SOVEREIGN:-tolvin-sovereign}
usage() {
  echo "tolvin-sovereign hook: $*" >&2
  exit 2
}

[[ $# -gt 0 ]] || usage "name the check: check-agent or check-image"
check=$1
shift
[[ $check == check-agent || $check == check-image ]] || usage "unknown check $check"
policy=${TOLVIN_POLICY:-}
tier=()
files=()
while [[ $# -gt 0 ]]; do
  case $1 in
    -policy | --policy) [[ $# -gt 1 ]] || usage "$1 needs a file"; policy=$2; shift 2 ;;
    -policy=* | --policy=*) policy=${1#*=}; shift ;;
    -tier | --tier) [[ $# -gt 1 ]] || usage "$1 needs a file"; tier=(-tier "$2"); shift 2 ;;
    -tier=* | --tier=*) tier=(-tier "${1#*=}"); shift ;;
    *) files+=("$1"); shift ;;
  esac
done
[[ -n $policy ]] || usage "name the policy in the hook's args (args: [-policy, FILE]) or in TOLVIN_POLICY"
[[ $check == check-agent || ${#tier[@]} -eq 0 ]] || usage "-tier belongs to check-agent"
command -v "$tool" >/dev/null || usage "$tool is not on PATH: install tolvin-sovereign (see its README, Install)"

agent_line='^kind:[[:space:]]*("Agent"|'\''Agent'\''|Agent)[[:space:]]*(#.*)?$|"kind"[[:space:]]*:[[:space:]]*"Agent"'
status=0
for file in "${files[@]}"; do
  if [[ $check == check-agent ]]; then
    grep -Eq "$agent_line" "$file" || continue
    out=$("$tool" check-agent -policy "$policy" -agent "$file" "${tier[@]}" 2>&1)
  else
    mapfile -t images < <(sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e '/^$/d' -e '/^#/d' "$file")
    [[ ${#images[@]} -gt 0 ]] || continue
    out=$("$tool" check-image -policy "$policy" -- "${images[@]}" 2>&1)
  fi
  code=$?
  if [[ $code -ne 0 ]]; then
    status=1
    printf '%s:\n%s\n' "$file" "$out"
  fi
done
exit "$status"
