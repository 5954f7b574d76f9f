#!/usr/bin/env bash
# Times the tool against the programs that do the same work, on inputs made
# here, and prints each ratio: start-up (version, check-agent on the
# examples) against an empty C++ main linked to the same libraries, seal and
# open of a message against `openssl enc -aes-256-ctr -a` on the same data,
# verify-bundle against `openssl speed -evp sha256` (one core) and
# `sha256sum -c` on large files, against `openssl dgst -sha256` on one large
# file, and against `sha256sum -c` on many small ones, listed directory by
# directory and listed jumping from directory to directory.
#
# Usage: bench/peers.sh [RUNS] [MESSAGE_MIB] [LARGE_MIB] [SMALL_FILES]
#   RUNS         runs per command; the median counts (default 5; start-up uses 20 times as many)
#   MESSAGE_MIB  size of the sealed message (default 16)
#   LARGE_MIB    total size of the large-file bundle, in files of 256 MiB or less (default 512)
#   SMALL_FILES  number of 1 KiB files in the small-file bundle (default 20000)
# The tool is $TOLVIN_BINARY, or build/src/cmd/tolvin-sovereign of this checkout;
# $BASELINE may name another build of the tool, which is then timed beside it.
# $ONLY may name the sections to run, among "startup seal large small" (default:
# all), e.g. ONLY="seal small" bench/peers.sh 5 256 1 100000 for seal and open
# of 256 MiB and verify-bundle of 10^5 files of 1 KiB.
# CPU time (user + system) of the whole process is what counts; peak memory
# is the largest resident set. Seal, open and the small files run the tool,
# the baseline and the peer in interleaved rounds, so that a change of the
# machine's load weighs on each alike. Inputs live in a temporary directory that is
# removed at the end; every input is read once before timing.
set -euo pipefail

runs=${1:-5}
msg_mib=${2:-16}
large_mib=${3:-512}
small_files=${4:-20000}
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${TOLVIN_BINARY:-$root/build/src/cmd/tolvin-sovereign}
baseline=${BASELINE:-}

for v in "$runs" "$msg_mib" "$large_mib" "$small_files"; do
  [[ $v =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [RUNS] [MESSAGE_MIB] [LARGE_MIB] [SMALL_FILES]" >&2; exit 2; }
done
[[ -x $tool ]] || { echo "$0: no tool at $tool (set TOLVIN_BINARY)" >&2; exit 1; }
for p in openssl sha256sum cc c++ python3; do
  command -v "$p" >/dev/null || { echo "$0: $p not found" >&2; exit 1; }
done

only=${ONLY:-startup seal large small}
for section in $only; do
  [[ $section =~ ^(startup|seal|large|small)$ ]] || { echo "$0: unknown section $section in ONLY" >&2; exit 2; }
done
# wanted SECTION: whether SECTION is to run.
wanted() { [[ " $only " == *" $1 "* ]]; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvin-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 "$root/bench/measured.c" -o "$work/measured"

# measure N CMD... [--- CMD...]...: for each command, the median CPU seconds,
# peak KiB and elapsed seconds of N runs, as "CPU PEAK WALL" (bench/measure.py,
# through bench/measured.c); several commands run in interleaved rounds, one
# line of figures each.
measure() { python3 "$root/bench/measure.py" -l "$work/measured" "$@"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf (b > 0) ? "%.2f" : "n/a", a / b }'; }
row() {  # label, CPU seconds, peak KiB, ratio text
  printf '%-44s %9.4f s %9.1f MiB   %s\n' "$1" "$2" "$(awk -v k="$3" 'BEGIN { print k / 1024 }')" "$4"
}

# The tool and, when given, the baseline: "label binary" pairs.
tools=("tool $tool")
[[ -n $baseline ]] && tools+=("baseline $baseline")

if wanted startup; then
  echo "== start-up: whole process, median of $((runs * 20)) runs"
  printf 'int main() { return 0; }\n' >"$work/empty.cc"
  c++ -O2 "$work/empty.cc" -o "$work/empty" -Wl,--no-as-needed -lyaml -lutf8proc -luring -lcrypto
  read -r empty_cpu empty_mem _ < <(measure $((runs * 20)) "$work/empty")
  row "empty main, same libraries" "$empty_cpu" "$empty_mem" ""
  ex=$root/examples
  for t in "${tools[@]}"; do
    set -- $t
    read -r c m _ < <(measure $((runs * 20)) "$2" version)
    row "$1 version" "$c" "$m" "$(ratio "$c" "$empty_cpu")x empty main"
    read -r c m _ < <(measure $((runs * 20)) "$2" check-agent -policy "$ex/sovereignty-policy.yaml" -agent "$ex/agent.yaml")
    row "$1 check-agent (examples)" "$c" "$m" "$(ratio "$c" "$empty_cpu")x empty main"
  done
fi

if wanted seal; then
  echo "== seal / open of $msg_mib MiB (-in file), median of $runs runs"
  head -c "$((msg_mib << 20))" /dev/urandom >"$work/message"
  key=$(printf '%064d' 0)
  iv=$(printf '%032d' 0)
  openssl enc -aes-256-ctr -a -K "$key" -iv "$iv" -in "$work/message" -out "$work/message.b64"
  "$tool" x25519-keygen -out-dir "$work/keys" >/dev/null
  "$tool" seal -pub "$work/keys/recipient.pub" -in "$work/message" >"$work/envelope.json"
  # Each tool beside openssl, in interleaved rounds.
  seals=(openssl enc -aes-256-ctr -a -K "$key" -iv "$iv" -in "$work/message" -out /dev/null)
  opens=(openssl enc -d -aes-256-ctr -a -K "$key" -iv "$iv" -in "$work/message.b64" -out /dev/null)
  for t in "${tools[@]}"; do
    set -- $t
    seals+=(--- "$2" seal -pub "$work/keys/recipient.pub" -in "$work/message")
    opens+=(--- "$2" open -priv "$work/keys/recipient.key" -in "$work/envelope.json")
  done
  mapfile -t sealed < <(measure "$runs" "${seals[@]}")
  mapfile -t opened < <(measure "$runs" "${opens[@]}")
  read -r enc_cpu enc_mem _ <<<"${sealed[0]}"
  read -r dec_cpu dec_mem _ <<<"${opened[0]}"
  row "openssl enc -aes-256-ctr -a" "$enc_cpu" "$enc_mem" ""
  row "openssl enc -d -aes-256-ctr -a" "$dec_cpu" "$dec_mem" ""
  i=1
  for t in "${tools[@]}"; do
    set -- $t
    read -r c m _ <<<"${sealed[i]}"
    row "$1 seal" "$c" "$m" "$(ratio "$c" "$enc_cpu")x openssl; peak $(ratio "$m" "$((msg_mib << 10))")x the message"
    read -r c m _ <<<"${opened[i]}"
    row "$1 open" "$c" "$m" "$(ratio "$c" "$dec_cpu")x openssl; peak $(ratio "$m" "$((msg_mib << 10))")x the message"
    i=$((i + 1))
  done
fi

if wanted large; then
  echo "== verify-bundle, $large_mib MiB of large files, median of $runs runs"
  mkdir -p "$work/large"
  left=$large_mib
  i=0
  while ((left > 0)); do
    part=$((left < 256 ? left : 256))
    head -c "$((part << 20))" /dev/urandom >"$work/large/part$i.bin"
    left=$((left - part))
    i=$((i + 1))
  done
  (cd "$work/large" && sha256sum part*.bin >SHA256SUMS)
  cat "$work/large"/part*.bin >/dev/null
  # openssl speed prints bytes per second for each block size; the largest is the fairest.
  speed=$(openssl speed -evp sha256 -seconds 2 2>/dev/null | awk '/^sha256/ { v = $NF } END { sub(/k$/, "", v); print v * 1000 }')
  printf '%-44s %14.1f MiB/s\n' "openssl speed -evp sha256 (one core)" "$(awk -v b="$speed" 'BEGIN { print b / 1048576 }')"
  read -r c m sum_wall < <(measure "$runs" sh -c "cd '$work/large' && sha256sum -c --quiet SHA256SUMS")
  printf '%-44s %14.1f MiB/s\n' "sha256sum -c" "$(awk -v s="$c" -v n="$large_mib" 'BEGIN { print n / s }')"
  # One file alone: a bundle of the first file against openssl dgst on it.
  one_mib=$((large_mib < 256 ? large_mib : 256))
  mkdir -p "$work/one"
  ln "$work/large/part0.bin" "$work/one/part0.bin"
  grep ' part0\.bin$' "$work/large/SHA256SUMS" >"$work/one/SHA256SUMS"
  read -r _ _ dgst_wall < <(measure "$runs" openssl dgst -sha256 "$work/one/part0.bin")
  printf '%-44s %14.1f MiB/s\n' "openssl dgst -sha256 (1 file, elapsed)" "$(awk -v s="$dgst_wall" -v n="$one_mib" 'BEGIN { print n / s }')"
  # The tool reads large files on a second thread while it hashes, so its
  # elapsed time is what a user waits; its CPU time includes the copying
  # out of the page cache that openssl speed does not do.
  for t in "${tools[@]}"; do
    set -- $t
    read -r c m w < <(measure "$runs" "$2" verify-bundle "$work/large")
    for kind in elapsed CPU; do
      s=$([[ $kind == elapsed ]] && echo "$w" || echo "$c")
      mibs=$(awk -v s="$s" -v n="$large_mib" 'BEGIN { print n / s }')
      printf '%-44s %14.1f MiB/s   %sx openssl speed\n' "$1 verify-bundle ($kind)" "$mibs" \
        "$(ratio "$mibs" "$(awk -v b="$speed" 'BEGIN { print b / 1048576 }')")"
    done
    printf '%-44s %sx faster (elapsed)\n' "$1 verify-bundle against sha256sum -c" "$(ratio "$sum_wall" "$w")"
    read -r _ _ w < <(measure "$runs" "$2" verify-bundle "$work/one")
    printf '%-44s %14.1f MiB/s   %sx the time of openssl dgst\n' "$1 verify-bundle (1 file, elapsed)" \
      "$(awk -v s="$w" -v n="$one_mib" 'BEGIN { print n / s }')" "$(ratio "$w" "$dgst_wall")"
  done
fi

if wanted small; then
  echo "== verify-bundle, $small_files files of 1 KiB, median of $runs runs"
  # Two bundles of 1 KiB files in directories of 1000: in one the manifest
  # names them directory by directory, in the other ("jumping") it names
  # the first of each directory, then the second of each, and so on; either
  # way the files are written in the manifest's order.
  python3 - "$work" "$small_files" <<'PY'
import hashlib, os, sys
work, count = sys.argv[1], int(sys.argv[2])
dirs = (count + 999) // 1000
for bundle, dir_of in (("small", lambda i: i // 1000), ("jumping", lambda i: i % dirs)):
    root = os.path.join(work, bundle)
    lines = []
    for i in range(count):
        name = "d%03d/f%06d.bin" % (dir_of(i), i)
        os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
        data = os.urandom(1024)
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
        lines.append("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name))
    with open(os.path.join(root, "SHA256SUMS"), "w") as f:
        f.writelines(lines)
PY
  # Each tool beside sha256sum -c, in interleaved rounds.
  checks=(sh -c "cd '$work/small' && sha256sum -c --quiet SHA256SUMS")
  for t in "${tools[@]}"; do
    set -- $t
    checks+=(--- "$2" verify-bundle "$work/small" --- "$2" verify-bundle "$work/jumping")
  done
  mapfile -t checked < <(measure "$runs" "${checks[@]}")
  read -r sum_cpu sum_mem _ <<<"${checked[0]}"
  row "sha256sum -c" "$sum_cpu" "$sum_mem" "$(awk -v s="$sum_cpu" -v n="$small_files" 'BEGIN { printf "%.1f us/file", s / n * 1e6 }')"
  i=1
  for t in "${tools[@]}"; do
    set -- $t
    for order in "" " (jumping)"; do
      read -r c m _ <<<"${checked[i]}"
      row "$1 verify-bundle$order" "$c" "$m" \
        "$(awk -v s="$c" -v n="$small_files" 'BEGIN { printf "%.1f us/file", s / n * 1e6 }'), $(ratio "$c" "$sum_cpu")x sha256sum -c"
      i=$((i + 1))
    done
  done
fi
