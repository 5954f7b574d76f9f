#!/usr/bin/env bash
# Builds the Debian package from a build folder (default build/) and checks
# it before anyone installs it: the control fields and run-time dependencies,
# the exact list of files, and, extracted into a scratch root, the packaged
# tool's version and check-agent on the packaged examples.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(cd "${1:-build}" && pwd)
tool=$dir/src/cmd/tolvin-sovereign

version=$("$tool" version)
debversion=${version#v}
arch=$(dpkg --print-architecture)
deb=$dir/tolvin-sovereign_${debversion}_${arch}.deb
rm -f "$deb"
if ! log=$(cd "$dir" && cpack -G DEB -B "$dir" 2>&1); then
  echo "$log" >&2
  exit 1
fi
[[ -f $deb ]] || { echo "package: $deb was not made" >&2; exit 1; }

failures=0
fail() {
  echo "package: FAIL: $*" >&2
  failures=$((failures + 1))
}

[[ $(dpkg-deb -f "$deb" Package) == tolvin-sovereign ]] || fail "Package field"
[[ $(dpkg-deb -f "$deb" Version) == "$debversion" ]] || fail "Version field is not $debversion"
[[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "Architecture field is not $arch"
# The dependencies come from the binary (dpkg-shlibdeps).
depends=$(dpkg-deb -f "$deb" Depends)
names=" $(sed 's/ ([^)]*)//g; s/,//g' <<<"$depends") "
for lib in libc6 libssl3 libyaml-0-2 libutf8proc2 liburing2 libstdc++6; do
  [[ $names == *" $lib "* ]] || fail "Depends lacks $lib: $depends"
done

# The files, exactly: the tool, its page, both completions, the README and
# every example.
doc=./usr/share/doc/tolvin-sovereign
want=(
  ./usr/bin/tolvin-sovereign
  ./usr/share/man/man1/tolvin-sovereign.1
  ./usr/share/bash-completion/completions/tolvin-sovereign
  ./usr/share/zsh/vendor-completions/_tolvin-sovereign
  "$doc/README.md"
)
while IFS= read -r f; do want+=("$doc/$f"); done < <(find examples -type f)
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)
expected=$(printf '%s\n' "${want[@]}" | LC_ALL=C sort)
[[ $got == "$expected" ]] || fail "file list differs:"$'\n'"$(diff <(echo "$expected") <(echo "$got"))"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin/tolvin-sovereign
ex=$root/${doc#./}/examples
[[ $("$bin" version) == "$version" ]] || fail "packaged version is not $version"
out=$("$bin" check-agent -policy "$ex/sovereignty-policy.yaml" -agent "$ex/agent.yaml") ||
  fail "check-agent of the compliant example ended with status $?"
[[ $out == COMPLIANT ]] || fail "check-agent of the compliant example printed: $out"
status=0
out=$("$bin" check-agent -policy "$ex/sovereignty-policy.yaml" -agent "$ex/agent-noncompliant.yaml") || status=$?
[[ $status == 1 && $out == NON-COMPLIANT* ]] || fail "check-agent of the non-compliant example: status $status, output: $out"
cmp -s "$root/usr/share/man/man1/tolvin-sovereign.1" man/tolvin-sovereign.1 || fail "packaged manual page differs from man/"

((failures == 0)) || exit 1
echo "package: $deb ($depends)"
