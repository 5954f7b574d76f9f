#!/usr/bin/env bash
# Checks scripts/release.sh: makes the bundle of HEAD (as it is when this
# starts) twice, the second time
# from another folder, with a scratch folder of another name and depth,
# under another time zone and locale, and signed with a key through the
# stand-in for cosign (tests/fake-cosign, which must be handed the manifest
# as scripts/bundle.sh hands it); both runs must give the same SHA256SUMS,
# byte for byte. The first bundle is then checked as a user checks a
# download: by the verify-bundle of the static tool it carries (checksums
# ok, the signature not verified, exit status 0) and by sha256sum -c; and
# its archives hold what they should, as root's files of the commit's time.
#   scripts/release_test.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
checkout=$PWD
rev=$(git rev-parse HEAD)
failures=0
fail() {
  echo "release_test: FAIL: $*" >&2
  failures=$((failures + 1))
}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolvin-release-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/t1" "$scratch/second/folder" "$scratch/second/t2/deeper"
one=$scratch/one
two=$scratch/two

echo "release_test: run 1"
(cd "$scratch" && TMPDIR=$scratch/t1 TZ=UTC LC_ALL=C bash "$checkout/scripts/release.sh" one "$rev") ||
  { echo "release_test: FAIL: run 1 of release.sh" >&2; exit 1; }
echo "release_test: run 2, signed with a key by the stand-in for cosign"
cosign_log=$scratch/cosign.log
(
  cd "$scratch/second/folder" &&
    PATH=$checkout/tests/fake-cosign:$PATH FAKE_COSIGN_LOG=$cosign_log TMPDIR=$scratch/second/t2/deeper \
      TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 bash "$checkout/scripts/release.sh" -key ../cosign.key ../../two "$rev"
) || { echo "release_test: FAIL: run 2 of release.sh" >&2; exit 1; }

if cmp -s "$one/SHA256SUMS" "$two/SHA256SUMS"; then
  echo "release_test: both runs gave the same SHA256SUMS"
else
  fail "the two runs' SHA256SUMS differ:"$'\n'"$(diff "$one/SHA256SUMS" "$two/SHA256SUMS")"
fi
signing=$(printf '%s\n' args sign-blob --yes --key "$scratch/second/cosign.key" --tlog-upload=false \
  --output-signature "$two/SHA256SUMS.sig" "$two/SHA256SUMS")
[[ -f $cosign_log && $(sed -n '/^args$/,/^env$/p' "$cosign_log" | sed '$d') == "$signing" ]] ||
  fail "cosign was not asked to sign the manifest with the key as bundle.sh asks it"

deb=$(cd "$one" && echo tolvin-sovereign_*.deb)
v=$(dpkg-deb -f "$one/$deb" Version)
arch=$(dpkg --print-architecture)
names=$(cd "$one" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
want="./SHA256SUMS ./tolvin-sovereign-$v-deploy.tar.gz ./tolvin-sovereign-$v-image-$arch.tar ./tolvin-sovereign-$v-linux-$arch.tar.gz ./tolvin-sovereign_${v}_$arch.deb "
[[ $names == "$want" ]] || fail "the bundle holds $names, not $want"

# As the README tells a user: unpack the static tool, let it check the
# bundle it came in, and check the manifest with sha256sum as well.
mkdir "$scratch/x"
tar -xzf "$one/tolvin-sovereign-$v-linux-$arch.tar.gz" -C "$scratch/x" || fail "tar -x of the static tool"
tool=$scratch/x/tolvin-sovereign-$v/bin/tolvin-sovereign
status=0
out=$("$tool" verify-bundle "$one" 2>&1) || status=$?
expected="checksums: 4 ok, 0 failed
signature: neither SHA256SUMS.sig, SHA256SUMS.key.bundle nor SHA256SUMS.cosign.bundle present - NOT VERIFIED
bundle OK"
[[ $status == 0 && $out == "$expected" ]] || fail "verify-bundle of the bundle: status $status, output:"$'\n'"$out"
out=$(cd "$one" && sha256sum --strict -c SHA256SUMS 2>&1) || fail "sha256sum -c:"$'\n'"$out"
[[ $("$tool" version) == "v$v" ]] || fail "the static tool's version is not v$v"
for f in bin/tolvin-sovereign share/man/man1/tolvin-sovereign.1 share/bash-completion/completions/tolvin-sovereign \
  share/zsh/site-functions/_tolvin-sovereign share/doc/tolvin-sovereign/README.md \
  share/tolvin-sovereign/crds/kustomization.yaml; do
  [[ -f $scratch/x/tolvin-sovereign-$v/$f ]] || fail "the static tool's archive lacks $f"
done

# deploy/ as committed, file for file.
mkdir "$scratch/d"
tar -xzf "$one/tolvin-sovereign-$v-deploy.tar.gz" -C "$scratch/d" || fail "tar -x of deploy/"
committed=$(git ls-tree -r --name-only "$rev" deploy)
[[ $(cd "$scratch/d" && find deploy -type f | LC_ALL=C sort) == "$committed" ]] ||
  fail "the deploy archive's files differ from the committed deploy/"
while IFS= read -r f; do
  cmp -s <(git show "$rev:$f") "$scratch/d/$f" || fail "$f differs from the committed file"
done <<<"$committed"

# Every member of both archives: root's, of the commit's time.
stamp=$(TZ=UTC date -d "@$(git log -1 --format=%ct "$rev")" '+%Y-%m-%d %H:%M')
for a in "tolvin-sovereign-$v-linux-$arch.tar.gz" "tolvin-sovereign-$v-deploy.tar.gz"; do
  seen=$(TZ=UTC tar --numeric-owner -tvzf "$one/$a" | awk '{ print $2, $4, $5 }' | sort -u)
  [[ $seen == "0/0 $stamp" ]] || fail "$a: members not all of owner 0/0 and time $stamp:"$'\n'"$seen"
done

((failures == 0)) || exit 1
echo "release_test: ok"
