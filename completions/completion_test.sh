#!/usr/bin/env bash
# Checks the bash completion: its table of commands and flags against the
# binary's own usage listings, then the replies for a table of partial
# command lines, driven as bash drives them (COMP_WORDS, COMP_CWORD, then
# COMPREPLY). Usage: completion_test.sh TOOL COMPLETION-SCRIPT
set -uo pipefail
tool=$1
# shellcheck source=tolvin-sovereign.bash
source "$2"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
sorted() { printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'; }

# The command list of the usage text, and each command's flag listing: a
# string flag shows "string" after its name, a boolean flag nothing.
listed=$("$tool" 2>&1 >/dev/null | sed -n 's/^commands: //p' | tr -d ',')
[[ -n $listed ]] || fail "no command list in the usage text"
# shellcheck disable=SC2086
[[ $(sorted $listed) == "$(sorted $(_tolvin_sovereign_commands))" ]] ||
  fail "commands: binary has [$(sorted $listed)], completion has [$(sorted $(_tolvin_sovereign_commands))]"
for cmd in $listed; do
  listing=$("$tool" "$cmd" -h 2>&1 >/dev/null)
  if [[ $listing != "Usage of $cmd:"* ]]; then
    # version ignores its arguments; only "-o json" means anything to it.
    [[ $cmd == version ]] || fail "$cmd -h printed no flag listing"
    continue
  fi
  want=$(sed -n 's/^  \(-[a-z-]*\) string$/\1:value/p; s/^  \(-[a-z-]*\)$/\1:bool/p' <<<"$listing")
  got=$(_tolvin_sovereign_flags "$cmd" | sed 's/:bool$/:B/; s/:[^B]*$/:value/; s/:B$/:bool/')
  # shellcheck disable=SC2086
  [[ $(sorted $want) == "$(sorted $got)" ]] || fail "$cmd flags: binary has [$(sorted $want)], completion has [$(sorted $got)]"
done

# A scratch folder with two files and two directories.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir keys release
touch agent.yaml policy.json

# Each case: a command line up to the cursor (a trailing space starts a new
# empty word; "=" stands alone as bash splits it), then "|" and the replies.
cases=(
  "tolvin-sovereign |version check-agent check-image check-url dev-keygen x25519-keygen seal open verify-bundle"
  "tolvin-sovereign ch|check-agent check-image check-url"
  "tolvin-sovereign x|x25519-keygen"
  "tolvin-sovereign nosuch -|"
  "tolvin-sovereign check-agent -|-agent -o -policy -tier"
  "tolvin-sovereign check-agent |-agent -o -policy -tier"
  "tolvin-sovereign check-agent --p|--policy"
  "tolvin-sovereign check-agent -o |text json"
  "tolvin-sovereign check-agent -o j|json"
  "tolvin-sovereign check-agent -o = t|text"
  "tolvin-sovereign version -o |json"
  "tolvin-sovereign check-agent -policy |agent.yaml policy.json keys release"
  "tolvin-sovereign check-agent -policy po|policy.json"
  "tolvin-sovereign check-agent --policy policy.json -agent a|agent.yaml"
  "tolvin-sovereign check-agent -policy=policy.json -t|-tier"
  "tolvin-sovereign check-agent -o -policy -a|-agent"
  "tolvin-sovereign check-image -policy policy.json |"
  "tolvin-sovereign check-image -policy policy.json -- -|"
  "tolvin-sovereign check-url -|-policy"
  "tolvin-sovereign x25519-keygen -out-dir |keys release"
  "tolvin-sovereign dev-keygen -out-dir k|keys"
  "tolvin-sovereign seal -aad |"
  "tolvin-sovereign seal -in - -p|-pub"
  "tolvin-sovereign open -|-aad -in -priv"
  "tolvin-sovereign verify-bundle |keys release"
  "tolvin-sovereign verify-bundle -re|-require-key -require-signature"
  "tolvin-sovereign verify-bundle -require-signature r|release"
  "tolvin-sovereign verify-bundle -key po|policy.json"
  "tolvin-sovereign verify-bundle -key policy.json -trusted-root policy.json |keys release"
  "tolvin-sovereign verify-bundle release |"
  "tolvin-sovereign verify-bundle -- |keys release"
  "tolvin-sovereign verify-bundle -- release |"
)
for c in "${cases[@]}"; do
  line=${c%%|*}
  want=${c#*|}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tolvin_sovereign tolvin-sovereign "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  # shellcheck disable=SC2086
  [[ $(sorted "${COMPREPLY[@]}") == "$(sorted $want)" ]] ||
    fail "'$line': got [$(sorted "${COMPREPLY[@]}")], want [$(sorted $want)]"
done

((failures == 0)) || exit 1
echo "completion: ${#cases[@]} command lines"
