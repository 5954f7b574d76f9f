#!/usr/bin/env bash
# Builds the container image and checks it. The tool is linked statically
# (-DTOLVIN_STATIC=ON, a static position-independent executable linked by
# lld) in FOLDER
# (default build-static/) and stripped; buildah
# puts it into an image from scratch (Containerfile) and writes the image as
# an OCI archive, FOLDER/tolvin-sovereign-image.tar, with no registry and no
# network. hardening-check must find the tool position-independent. The
# check then unpacks the archive's layers into a scratch root that
# holds nothing else and runs the tool in there (chroot) as the image's user:
# version, and check-agent on the examples, placed where a mounted folder
# would be.
#   scripts/image.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/release_settings.sh
bash scripts/deps.sh buildah devscripts lld
dir=${1:-build-static}
# Each function and datum in a section of its own, so that the linker drops
# what nothing calls: a smaller image. Only the tool is built, each target as
# one unity batch (the cheapest clean build), without the test tree, and
# optimised as the default build is but without line tables, which the
# image's stripped tool would not keep.
cmake -S . -B "$dir" -G Ninja -DTOLVIN_STATIC=ON -DBUILD_TESTING=OFF -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 \
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS="-ffunction-sections -fdata-sections" -DCMAKE_EXE_LINKER_FLAGS=-Wl,--gc-sections >/dev/null
ninja -C "$dir" tolvin-sovereign >/dev/null
dir=$(cd "$dir" && pwd)
version=$("$dir/src/cmd/tolvin-sovereign" version)
tag=tolvin-sovereign:${version#v}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

context=$dir/image
archive=$dir/tolvin-sovereign-image.tar
rm -rf "$context" "$archive"
mkdir "$context"
strip --remove-section=.comment -o "$context/tolvin-sovereign" "$dir/src/cmd/tolvin-sovereign"
# buildah keeps its images in the build folder: the vfs driver needs no
# kernel overlay support and chroot isolation no container runtime.
storage=$dir/containers
rm -rf "$storage"
buildah=(buildah --root "$storage/root" --runroot "$storage/run" --storage-driver vfs)
"${buildah[@]}" bud --quiet --isolation chroot --timestamp "$SOURCE_DATE_EPOCH" --build-arg "VERSION=$version" \
  -f Containerfile -t "$tag" "$context" >/dev/null
"${buildah[@]}" push --quiet "$tag" "oci-archive:$archive:$tag"
# buildah writes the archive's members with the time it writes them; they
# are written again with the commit's time, so that one commit gives one
# archive.
layout=$dir/oci-layout
rm -rf "$layout"
mkdir "$layout"
tar -xf "$archive" -C "$layout"
reproducible_tar "$layout" blobs index.json oci-layout >"$archive"

failures=0
fail() {
  echo "image: FAIL: $*" >&2
  failures=$((failures + 1))
}

# Of hardening-check's other lines, those that look for symbols (stack
# protector, fortified functions) find none in a stripped static program.
report=$(hardening-check "$context/tolvin-sovereign" || true)
grep -qx ' Position Independent Executable: yes' <<<"$report" || fail "hardening-check:"$'\n'"$report"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/oci" "$scratch/root"
tar -xf "$archive" -C "$scratch/oci"
# The configuration's user and entry point, then the layers in order.
mapfile -t described < <(python3 - "$scratch/oci" <<'PY'
import json, os, sys
oci = sys.argv[1]
def blob(digest):
    algorithm, hexdigest = digest.split(":")
    return os.path.join(oci, "blobs", algorithm, hexdigest)
index = json.load(open(os.path.join(oci, "index.json")))
manifest = json.load(open(blob(index["manifests"][0]["digest"])))
config = json.load(open(blob(manifest["config"]["digest"])))["config"]
print(config.get("User", ""))
print(json.dumps(config.get("Entrypoint")))
for layer in manifest["layers"]:
    print(blob(layer["digest"]))
PY
)
user=${described[0]}
entrypoint=${described[1]}
layers=("${described[@]:2}")
[[ $user == 65532:65532 ]] || fail "user is \"$user\", not 65532:65532"
[[ $entrypoint == '["/usr/bin/tolvin-sovereign"]' ]] || fail "entry point is $entrypoint"
for layer in "${layers[@]}"; do tar -xf "$layer" -C "$scratch/root"; done
content=$(cd "$scratch/root" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[[ $content == "./usr ./usr/bin ./usr/bin/tolvin-sovereign ./work " ]] || fail "the image holds more than the tool: $content"

# The examples where a mounted folder would be, readable by the image's user.
cp -r examples "$scratch/root/work/examples"
chmod -R a+rX "$scratch/root/work"
run=(chroot --userspec=65532:65532 "$scratch/root")
[[ $(id -u) -eq 0 ]] || run=(unshare -r chroot "$scratch/root")
bash scripts/check_examples.sh "$version" /work/examples "${run[@]}" /usr/bin/tolvin-sovereign ||
  fail "the image's tool on the examples"

((failures == 0)) || exit 1
echo "image: $archive ($tag; archive $(stat -c %s "$archive") bytes, tool $(stat -c %s "$context/tolvin-sovereign") bytes)"
