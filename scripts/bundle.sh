#!/usr/bin/env bash
# Makes a release bundle of a folder: writes DIR/SHA256SUMS, one
# "CHECKSUM  NAME" line per file below DIR (names relative to DIR, "/"
# between path elements, sorted bytewise), the form that
# `tolvin-sovereign verify-bundle DIR` checks. Optionally signs the manifest
# with cosign:
#
#   bash scripts/bundle.sh DIR                   # the manifest only
#   bash scripts/bundle.sh -key cosign.key DIR   # and SHA256SUMS.sig, signed with that key
#   bash scripts/bundle.sh -keyless DIR          # and SHA256SUMS.cosign.bundle (an OIDC identity)
#
# The manifest, the signature files and the key files (cosign.key,
# cosign.pub) are not listed; a private key inside DIR stops the script, as
# does a name that the manifest cannot carry (a line feed, a carriage
# return or a backslash anywhere, white space at either end, or a leading
# "*"). A key signature is made for offline checks (no transparency log),
# as verify-bundle checks it; the key's password comes from COSIGN_PASSWORD
# when set, otherwise cosign asks for it.
set -euo pipefail

usage() {
  echo "usage: bash scripts/bundle.sh [-key COSIGN_KEY | -keyless] DIR" >&2
  exit 2
}

key=""
keyless=false
while (($# > 0)); do
  case $1 in
    -key | --key)
      (($# >= 2)) || usage
      key=$2
      shift 2
      ;;
    -keyless | --keyless)
      keyless=true
      shift
      ;;
    -*) usage ;;
    *) break ;;
  esac
done
(($# == 1)) || usage
dir=$1
[[ -n $key && $keyless == true ]] && usage
[[ -d $dir ]] || { echo "bundle: $dir is not a folder" >&2; exit 1; }
if [[ -n $key || $keyless == true ]] && ! command -v cosign >/dev/null; then
  echo "bundle: signing needs cosign on PATH" >&2
  exit 1
fi
if [[ -e $dir/cosign.key ]]; then
  echo "bundle: $dir/cosign.key is a private key: keep it out of the bundle" >&2
  exit 1
fi

names=()
while IFS= read -r -d '' name; do
  name=${name#./}
  case $name in
    SHA256SUMS | SHA256SUMS.sig | SHA256SUMS.key.bundle | SHA256SUMS.cosign.bundle | cosign.pub) continue ;;
  esac
  if [[ $name == *[$'\n\r\\']* || $name =~ ^[[:space:]] || $name =~ [[:space:]]$ || $name == \** ]]; then
    printf 'bundle: cannot list %q in SHA256SUMS: rename it\n' "$name" >&2
    exit 1
  fi
  names+=("$name")
done < <(cd "$dir" && find . -type f -print0 | LC_ALL=C sort -z)
((${#names[@]} > 0)) || { echo "bundle: $dir holds no files" >&2; exit 1; }

# Written beside and then moved, so that a failure leaves no half manifest.
# A signature of an earlier manifest no longer matches: it goes.
(cd "$dir" && sha256sum -- "${names[@]}" >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
rm -f "$dir/SHA256SUMS.sig" "$dir/SHA256SUMS.key.bundle" "$dir/SHA256SUMS.cosign.bundle"
echo "bundle: $dir/SHA256SUMS lists ${#names[@]} file(s)"

if [[ -n $key ]]; then
  cosign sign-blob --yes --key "$key" --tlog-upload=false --output-signature "$dir/SHA256SUMS.sig" "$dir/SHA256SUMS"
  echo "bundle: $dir/SHA256SUMS.sig (check it with: tolvin-sovereign verify-bundle -key COSIGN_PUB -require-key $dir)"
elif [[ $keyless == true ]]; then
  cosign sign-blob --yes --bundle "$dir/SHA256SUMS.cosign.bundle" "$dir/SHA256SUMS"
  echo "bundle: $dir/SHA256SUMS.cosign.bundle (check it with: tolvin-sovereign verify-bundle -require-signature" \
    "-certificate-identity IDENTITY -certificate-oidc-issuer ISSUER $dir)"
fi
