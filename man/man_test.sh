#!/usr/bin/env bash
# Checks the manual page: groff renders it without a single warning, and it
# names every command of the binary's usage text and every flag of each
# command's own listing, so the page cannot fall behind the code.
# Usage: man_test.sh TOOL PAGE
set -uo pipefail
tool=$1
page=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed"
[[ -z $warnings ]] || fail "groff warnings:"$'\n'"$warnings"

# The page's title line carries the version the binary reports.
version=$("$tool" version)
grep -q "^\.TH TOLVIN-SOVEREIGN 1 .* \"tolvin-sovereign ${version#v}\"" "$page" ||
  fail "the page's .TH line does not name version ${version#v}"

# The page's words as written: font changes dropped, \- read as a dash.
text=$(sed 's/\\f[BIRP]//g; s/\\-/-/g' "$page")
names() { grep -Eq "(^|[^A-Za-z0-9-])$1([^A-Za-z0-9-]|$)" <<<"$text"; }

commands=$("$tool" 2>&1 >/dev/null | sed -n 's/^commands: //p' | tr -d ',')
[[ -n $commands ]] || fail "no command list in the usage text"
checked=0
for cmd in $commands; do
  names "$cmd" || fail "command $cmd is not in the page"
  # version prints the version for any arguments; its one form is "-o json".
  listing=$("$tool" "$cmd" -h 2>&1 >/dev/null)
  [[ $listing == "Usage of $cmd:"* ]] || continue
  for flag in $(sed -n 's/^  \(-[a-z-]*\).*/\1/p' <<<"$listing"); do
    names "$flag" || fail "flag $flag of $cmd is not in the page"
    checked=$((checked + 1))
  done
done
((checked > 0)) || fail "no flag listing was read"

((failures == 0)) || exit 1
echo "man page: every command and $checked flags named"
