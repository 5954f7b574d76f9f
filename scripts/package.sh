#!/usr/bin/env bash
# Builds the Debian package from a build folder (default build/) and checks
# it before anyone installs it: the control fields and run-time dependencies,
# the exact list of files, lintian (no error, no warning), the hardening of
# the built and the packaged tool, and, extracted into a scratch root, the
# packaged tool's version and check-agent on the packaged examples.
# The package is made from `cmake --install --strip` into a staging root, with
# every time stamp at the commit's time (SOURCE_DATE_EPOCH), owner root and
# sorted members: one commit gives the same bytes wherever it is built.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(cd "${1:-build}" && pwd)
tool=$dir/src/cmd/tolvin-sovereign
bash scripts/deps.sh lintian devscripts

version=$("$tool" version)
debversion=${version#v}
[[ $debversion =~ ^[0-9] ]] || { echo "package: version $version does not give a Debian version (it must start with a digit)" >&2; exit 1; }
arch=$(dpkg --print-architecture)
deb=$dir/tolvin-sovereign_${debversion}_${arch}.deb
rm -f "$deb"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
umask 022

stage=$dir/deb-root
doc=usr/share/doc/tolvin-sovereign
rm -rf "$stage"
DESTDIR=$stage cmake --install "$dir" --prefix /usr --strip >/dev/null
gzip -9n "$stage/usr/share/man/man1/tolvin-sovereign.1"
# The compiler's name and version (.comment) is of no use at run time.
objcopy --remove-section=.comment "$stage/usr/bin/tolvin-sovereign"
# The copyright file names the licence, which Debian keeps in common-licenses.
rm "$stage/$doc/LICENSE"
install -m 0644 packaging/deb/copyright "$stage/$doc/copyright"
{
  printf 'tolvin-sovereign (%s) unstable; urgency=medium\n\n' "$debversion"
  printf '  * Release %s.\n\n' "$version"
  printf ' -- %s  %s\n' "$(sed -n 's/^Maintainer: //p' packaging/deb/control)" \
    "$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$stage/$doc/changelog.gz"

# The dependencies come from the binary (dpkg-shlibdeps, which wants to run
# in a source package).
shlib=$(mktemp -d)
trap 'rm -rf "$shlib"' EXIT
mkdir "$shlib/debian"
printf 'Source: tolvin-sovereign\n\nPackage: tolvin-sovereign\nArchitecture: any\n' >"$shlib/debian/control"
depends=$(cd "$shlib" && dpkg-shlibdeps -O "$stage/usr/bin/tolvin-sovereign" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
# Installed-Size as dpkg counts it: each file in KiB rounded up, one per folder.
size=$(find "$stage" -mindepth 1 \( -type f -printf '%s\n' -o -printf '0\n' \) |
  awk '{ n += $1 > 0 ? int(($1 + 1023) / 1024) : 1 } END { print n }')
mkdir "$stage/DEBIAN"
sed -e "s/@VERSION@/$debversion/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$size/" \
  -e "s/@DEPENDS@/$depends/" packaging/deb/control >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
# One compression thread: xz's output depends on the number of threads.
dpkg-deb --root-owner-group --threads-max=1 -Zxz --build "$stage" "$deb" >/dev/null

failures=0
fail() {
  echo "package: FAIL: $*" >&2
  failures=$((failures + 1))
}

[[ $(dpkg-deb -f "$deb" Package) == tolvin-sovereign ]] || fail "Package field"
[[ $(dpkg-deb -f "$deb" Version) == "$debversion" ]] || fail "Version field is not $debversion"
[[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "Architecture field is not $arch"
names=" $(sed 's/ ([^)]*)//g; s/,//g' <<<"$depends") "
for lib in libc6 libssl3 libyaml-0-2 libutf8proc2 liburing2 libstdc++6; do
  [[ $names == *" $lib "* ]] || fail "Depends lacks $lib: $depends"
done

# The files, exactly: the tool, its page, both completions, the README, the
# copyright and changelog, every example, every CustomResourceDefinition and
# every admission policy.
want=(
  ./usr/bin/tolvin-sovereign
  ./usr/share/man/man1/tolvin-sovereign.1.gz
  ./usr/share/bash-completion/completions/tolvin-sovereign
  ./usr/share/zsh/vendor-completions/_tolvin-sovereign
  "./$doc/README.md"
  "./$doc/copyright"
  "./$doc/changelog.gz"
)
while IFS= read -r f; do want+=("./$doc/$f"); done < <(find examples -type f)
while IFS= read -r f; do want+=("./usr/share/tolvin-sovereign/crds/${f#deploy/crds/}"); done \
  < <(find deploy/crds -name '*.yaml')
while IFS= read -r f; do want+=("./usr/share/tolvin-sovereign/admission/${f#deploy/admission/}"); done \
  < <(find deploy/admission -name '*.yaml')
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)
expected=$(printf '%s\n' "${want[@]}" | LC_ALL=C sort)
[[ $got == "$expected" ]] || fail "file list differs:"$'\n'"$(diff <(echo "$expected") <(echo "$got"))"

# lintian: no error and no warning. Its informational notes are kept in
# DIR/lintian.log, not shown: among them are spelling matches in the tool's
# machine code (a "default" that the compiler inlines as immediate bytes
# reads as "defaulH"), which come and go with the code's layout.
status=0
notes=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || status=$?
notes=$(grep -v '^running with root privileges' <<<"$notes" || true)
printf '%s\n' "$notes" >"$dir/lintian.log"
((status == 0)) || fail "lintian:"$'\n'"$notes"

root=$(mktemp -d)
trap 'rm -rf "$shlib" "$root"' EXIT
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin/tolvin-sovereign

# Every protection present, in the built and in the packaged tool. Debian 12's
# C start files (crt1.o, crti.o) carry no control-flow protection marks, so
# no program linked there has the IBT and SHSTK property that the
# "Control flow integrity" line looks for, though the tool's own code is
# compiled with -fcf-protection.
for b in "$tool" "$bin"; do
  report=$(hardening-check "$b" || true)
  if grep ': no' <<<"$report" | grep -qv '^ Control flow integrity:'; then
    fail "hardening-check $b:"$'\n'"$report"
  fi
done

bash scripts/check_examples.sh "$version" "$root/$doc/examples" "$bin" || fail "the packaged tool on the packaged examples"
cmp -s <(gzip -dc "$root/usr/share/man/man1/tolvin-sovereign.1.gz") man/tolvin-sovereign.1 ||
  fail "packaged manual page differs from man/"

((failures == 0)) || exit 1
echo "package: $deb ($depends)"
