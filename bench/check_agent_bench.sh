#!/usr/bin/env bash
# Times check-agent on large generated inputs (bench/check_agent_inputs.py)
# beside the floor of the machinery it reads them with: libyaml's own event
# parse of the same files (bench/yaml_floor.c, compiled here). Rows:
#   - a flat JSON agent of N tool URLs under a policy of N hosts and N CIDRs;
#   - an Agent resource with N refused tools;
#   - an Agent file of N admitted tool URLs;
#   - about 100*N bytes of many YAML documents (an Agent and ConfigMaps);
#   - one document of about 490*N bytes, an Agent whose annotations are a
#     mapping of 6.12*N keys;
#   - 256 documents, each just under the alias-expansion budget.
# For each row it prints the tool's CPU seconds and peak memory, the floor's,
# the ratio of the CPU times, and the tool's peak over the size of its input.
# With a second binary, that one is timed on the same inputs and the ratio
# of the two tools printed as well. The commands of a row run in interleaved
# rounds, so that a change of the machine's load weighs on each alike.
#
# Usage: bench/check_agent_bench.sh [N] [RUNS] [OTHER_BINARY]
#   N             tool URLs, hosts and CIDRs (default 100000: the sizes of the
#                 rows above are then 10 MB, 50 MB and 612 000 keys)
#   RUNS          timed runs per command; the median counts (default 3)
#   OTHER_BINARY  an older build to compare with (optional)
# The tool is $TOLVIN_BINARY, or build/src/cmd/tolvin-sovereign of this
# checkout; a run past $TIMEOUT seconds (default 120) is stopped and shown as
# "-". CPU time is user + system of the whole process, peak memory its
# largest resident set (bench/measure.py, through bench/measured.c). The inputs live in a temporary
# directory, removed at the end, and are read once before timing.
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
for p in cc python3; do
  command -v "$p" >/dev/null || { echo "$0: $p not found" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/check-agent-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/check_agent_inputs.py" "$work" "$n"
cc -O2 "$root/bench/yaml_floor.c" -o "$work/yaml_floor" -lyaml
cc -O2 "$root/bench/measured.c" -o "$work/measured"
cat "$work"/*.yaml "$work"/*.json >/dev/null

# measure CMD... [--- CMD...]...: for each command, the median CPU seconds
# (user + system), peak KiB and elapsed seconds of $runs runs in interleaved
# rounds (bench/measure.py), or "- - -" when a run went past $limit seconds.
limit=${TIMEOUT:-120}
measure() { python3 "$root/bench/measure.py" -t "$limit" -l "$work/measured" "$runs" "$@"; }

# ratio A B: A / B with two decimals, "-" when either is missing.
ratio() {
  [[ $1 == - || $2 == - ]] && { echo -; return; }
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'
}
mib() { [[ $1 == - ]] && echo - || awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

printf '%-44s %9s %9s | %9s %9s | %8s %9s' "check-agent, N=$n, median of $runs" \
  "CPU s" "peak MiB" "floor s" "peak MiB" "x floor" "peak/in"
[[ -n $other ]] && printf ' | %9s %8s' "other s" "x other"
printf '\n'

# row NAME POLICY AGENT: the tool on the two files, the floor on both and
# the other binary, in interleaved rounds.
row() {
  local name=$1 policy=$2 agent=$3 cpu mem fcpu fmem ocpu bytes figures
  local -a cmd=(check-agent -policy "$policy" -agent "$agent")
  mapfile -t figures < <(measure "$binary" "${cmd[@]}" --- "$work/yaml_floor" "$policy" "$agent" \
    ${other:+--- "$other" "${cmd[@]}"})
  read -r cpu mem _ <<<"${figures[0]}"
  read -r fcpu fmem _ <<<"${figures[1]}"
  bytes=$(($(stat -c %s "$policy") + $(stat -c %s "$agent")))
  printf '%-44s %9s %9s | %9s %9s | %8s %9s' "$name" "$cpu" "$(mib "$mem")" "$fcpu" "$(mib "$fmem")" \
    "$(ratio "$cpu" "$fcpu")" "$([[ $mem == - ]] && echo - || ratio "$((mem * 1024))" "$bytes")"
  if [[ -n $other ]]; then
    read -r ocpu _ _ <<<"${figures[2]}"
    printf ' | %9s %8s' "$ocpu" "$(ratio "$cpu" "$ocpu")"
  fi
  printf '\n'
}

row "flat agent, N URLs x N hosts+CIDRs" "$work/policy.yaml" "$work/lite.json"
row "Agent resource, N refused tools" "$work/closed.json" "$work/refused.yaml"
row "Agent file of N tool URLs" "$work/open.json" "$work/agent.yaml"
row "many documents ($(mib $(($(stat -c %s "$work/many.yaml") / 1024))) MiB)" "$work/open.json" "$work/many.yaml"
row "one mapping of $((n * 612 / 100)) keys" "$work/open.json" "$work/mapping.yaml"
row "256 documents, each under the alias budget" "$work/budget.yaml" "$work/lite.json"
