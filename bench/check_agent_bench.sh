#!/usr/bin/env bash
# Times check-agent on large generated inputs (bench/check_agent_inputs.py):
# an agent of N tool URLs under a policy of N hosts and N CIDRs, an Agent
# resource with N refused tools, an Agent file of N admitted tool URLs, and
# a file of 256 documents each just under the alias-expansion budget. With a
# second binary, it is timed on the same inputs and the ratio printed.
#
# Usage: bench/check_agent_bench.sh [N] [RUNS] [OTHER_BINARY]
#   N             tool URLs, hosts and CIDRs (default 100000)
#   RUNS          timed runs per command; the median counts (default 3)
#   OTHER_BINARY  an older build to compare with (optional)
# The tool is $TOLVIN_BINARY, or build/src/cmd/tolvin-sovereign of this checkout.
set -euo pipefail

n=${1:-100000}
runs=${2:-3}
other=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${TOLVIN_BINARY:-$root/build/src/cmd/tolvin-sovereign}

for v in "$n" "$runs"; do
  [[ $v =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [N] [RUNS] [OTHER_BINARY]" >&2; exit 2; }
done
[[ -x $binary ]] || { echo "$0: no tool at $binary (set TOLVIN_BINARY)" >&2; exit 1; }
[[ -z $other || -x $other ]] || { echo "$0: no tool at $other" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/check-agent-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/check_agent_inputs.py" "$work" "$n"

# measure CMD...: the median CPU seconds (user + system), peak KiB and
# elapsed seconds of $runs runs (bench/measure.py), or "- - -" when a run
# went past $limit seconds.
limit=${TIMEOUT:-120}
measure() { python3 "$root/bench/measure.py" -t "$limit" "$runs" "$@"; }

row() {
  local name=$1 cpu wall ocpu owall ratio
  shift
  read -r cpu _ wall < <(measure "$binary" "$@")
  if [[ -z $other ]]; then
    printf '%-46s %8s s CPU %8s s\n' "$name" "$cpu" "$wall"
    return
  fi
  read -r ocpu _ owall < <(measure "$other" "$@")
  ratio=-
  [[ $cpu == - || $ocpu == - ]] || ratio=$(printf '%.3f' "$(echo "scale=4; $cpu / ($ocpu + 0.0001)" | bc)")
  printf '%-46s %8s s CPU %8s s | other %8s s CPU %8s s | ratio %s\n' "$name" "$cpu" "$wall" "$ocpu" "$owall" "$ratio"
}

echo "check-agent, N=$n, median of $runs"
row "flat agent, N URLs, policy of N hosts+CIDRs" check-agent -policy "$work/policy.yaml" -agent "$work/lite.json"
row "Agent resource, N refused tools" check-agent -policy "$work/closed.json" -agent "$work/refused.yaml"
row "Agent file of N tool URLs" check-agent -policy "$work/open.json" -agent "$work/agent.yaml"
row "256 documents, each under the alias budget" check-agent -policy "$work/budget.yaml" -agent "$work/lite.json"
