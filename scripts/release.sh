#!/usr/bin/env bash
# Makes the release bundle of a commit in DIR, what a user downloads:
#
#   tolvin-sovereign_VERSION_ARCH.deb             the Debian package (scripts/package.sh)
#   tolvin-sovereign-VERSION-linux-ARCH.tar.gz    the static tool, installed as under a prefix
#                                                 (bin/, share/...), one folder deep
#   tolvin-sovereign-VERSION-image-ARCH.tar       the container image, an OCI archive (scripts/image.sh)
#   tolvin-sovereign-VERSION-deploy.tar.gz        deploy/: the CustomResourceDefinitions, the editor
#                                                 schemas and whatever else deploy/ holds
#   SHA256SUMS                                    their manifest (scripts/bundle.sh), which
#                                                 `tolvin-sovereign verify-bundle DIR` checks
#
#   bash scripts/release.sh [-key COSIGN_KEY | -keyless] DIR [REVISION]
#
# REVISION (a tag or a commit, default HEAD) is built in a fresh clone in a
# scratch folder, never in this checkout, so that no uncommitted change
# enters a release; a tag must name the version the tool reports. The
# builds are the release build of scripts/test.sh and the static build of
# scripts/image.sh, each checked by its script; every time stamp is the
# commit's (SOURCE_DATE_EPOCH), so one commit gives the same bytes, and the
# same SHA256SUMS, wherever it is built. -key and -keyless sign the manifest
# as scripts/bundle.sh does. DIR must be empty or absent.
set -euo pipefail

usage() {
  echo "usage: bash scripts/release.sh [-key COSIGN_KEY | -keyless] DIR [REVISION]" >&2
  exit 2
}

sign=()
while (($# > 0)); do
  case $1 in
    -key | --key)
      (($# >= 2)) || usage
      # The key as the caller named it, before this script changes folder.
      sign+=(-key "$(realpath -m -- "$2")")
      shift 2
      ;;
    -keyless | --keyless) sign+=(-keyless) && shift ;;
    -*) usage ;;
    *) break ;;
  esac
done
# At most one way of signing, refused before the builds rather than by
# bundle.sh after them.
if (($# < 1 || $# > 2)) || ! [[ ${#sign[@]}:${sign[0]:-} =~ ^(0:|2:-key|1:-keyless)$ ]]; then usage; fi
out=$(realpath -m -- "$1")
revision=${2:-HEAD}
checkout=$(cd "$(dirname "$0")/.." && pwd)

if [[ -e $out && ! -d $out ]] || [[ -d $out && -n $(ls -A "$out") ]]; then
  echo "release: $out is not an empty folder" >&2
  exit 1
fi
if ((${#sign[@]} > 0)) && ! command -v cosign >/dev/null; then
  echo "release: signing needs cosign on PATH" >&2
  exit 1
fi
commit=$(git -C "$checkout" rev-parse --verify --quiet "$revision^{commit}") ||
  { echo "release: $revision is not a commit of $checkout" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvin-release.XXXXXX")
log=$work/build.log
# The builds' messages go to a log, shown when something fails.
cleanup() {
  local status=$?
  if ((status != 0)) && [[ -f $log ]]; then tail -n 40 "$log" >&2; fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
echo "release: $revision ($commit) in $work"
git clone -q --no-checkout "$checkout" "$work/src"
git -C "$work/src" -c advice.detachedHead=false checkout -q --detach "$commit"
cd "$work/src"
umask 022
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)

source scripts/release_settings.sh
release_package . build >"$log"
bash scripts/image.sh build-static >>"$log"
tool=build/src/cmd/tolvin-sovereign
version=$("$tool" version)
v=${version#v}
arch=$(dpkg --print-architecture)
if git show-ref --verify --quiet "refs/tags/$revision" && [[ $revision != "$version" ]]; then
  echo "release: tag $revision, but the tool reports version $version" >&2
  exit 1
fi

# pack FOLDER NAME ARCHIVE: FOLDER/NAME as a gzip-compressed tar, with
# neither a name nor a time in the gzip header.
pack() {
  reproducible_tar "$1" "$2" | gzip -9n >"$3"
}

mkdir -p "$out"
cp build/tolvin-sovereign_"${v}_$arch".deb "$out/"
cp build-static/tolvin-sovereign-image.tar "$out/tolvin-sovereign-$v-image-$arch.tar"
# The static tool installed as cmake --install lays it out (the manual page,
# the completions, the README with the examples, the definitions), the tool
# itself being the image's, byte for byte.
stage=$work/static/tolvin-sovereign-$v
cmake --install build-static --prefix "$stage" >>"$log"
install -m 0755 build-static/image/tolvin-sovereign "$stage/bin/tolvin-sovereign"
pack "$work/static" "tolvin-sovereign-$v" "$out/tolvin-sovereign-$v-linux-$arch.tar.gz"
pack . deploy "$out/tolvin-sovereign-$v-deploy.tar.gz"

bash scripts/bundle.sh "${sign[@]}" "$out"
