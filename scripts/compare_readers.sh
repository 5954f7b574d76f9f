#!/usr/bin/env bash
# Runs two builds of the tool on every input file the project holds (the
# fuzz corpora, tests/, examples/, deploy/ and, when present, the shared test
# data beside the project) and compares their standard output, standard error
# and exit status. Each file is read as the agent, as the policy and as the
# tier of check-agent, in text and in JSON output, and as the envelope of
# open. A developer check for changes to the readers, which must leave every
# output byte alone:
#
#   scripts/compare_readers.sh OLD_BINARY NEW_BINARY
#
# Prints every difference and, at the end, the number of runs compared; the
# exit status is 1 when any run differs.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 OLD_BINARY NEW_BINARY" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A recipient key for open; the same for both builds.
"$old" x25519-keygen -out-dir "$work/keys" >/dev/null 2>&1 || {
  echo "cannot make a key with $old" >&2
  exit 2
}
key=$(ls "$work"/keys/*.key 2>/dev/null | head -n 1)

dirs=(fuzz/corpus tests examples deploy)
shared="$root/../shared/testdata"
if [ -d "$shared" ]; then
  dirs+=("$shared")
else
  echo "note: $shared is absent; its files are not compared" >&2
fi
mapfile -d '' files < <(find "${dirs[@]}" -type f -print0 | sort -z)

runs=0
diffs=0
# compare NAME ARGS...: runs both builds with ARGS and reports a difference.
compare() {
  local name=$1
  shift
  "$old" "$@" >"$work/o.out" 2>"$work/o.err" </dev/null
  local so=$?
  "$new" "$@" >"$work/n.out" 2>"$work/n.err" </dev/null
  local sn=$?
  runs=$((runs + 1))
  if [ $so -ne $sn ] || ! cmp -s "$work/o.out" "$work/n.out" || ! cmp -s "$work/o.err" "$work/n.err"; then
    diffs=$((diffs + 1))
    echo "DIFF $name: $*"
    echo "  status $so -> $sn"
    diff "$work/o.out" "$work/n.out" | head -n 6 | sed 's/^/  out /'
    diff "$work/o.err" "$work/n.err" | head -n 6 | sed 's/^/  err /'
  fi
}

policy=examples/policy.json
crd_policy=examples/sovereignty-policy.yaml
agent=examples/agent.yaml
for f in "${files[@]}"; do
  for o in text json; do
    compare agent check-agent -policy "$policy" -agent "$f" -o "$o"
    compare agent-crd-policy check-agent -policy "$crd_policy" -agent "$f" -o "$o"
    compare policy check-agent -policy "$f" -agent "$agent" -o "$o"
    compare tier check-agent -policy "$policy" -agent "$agent" -tier "$f" -o "$o"
  done
  compare envelope open -priv "$key" -in "$f"
done

echo "compared $runs runs over ${#files[@]} files: $diffs differ"
[ $diffs -eq 0 ]
