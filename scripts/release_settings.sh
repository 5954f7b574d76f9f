# shellcheck shell=bash
# The release build of the tool, shared by the build of scripts/test.sh and
# the clones of scripts/reproduce.sh and scripts/release.sh, whose outputs
# are compared: each target as one unity batch (the cheapest clean build;
# the batching also decides the code's layout, so every side must agree).
# shellcheck disable=SC2034 # read by the scripts that source this file
release_settings=(-DCMAKE_UNITY_BUILD_BATCH_SIZE=0 -DTOLVIN_BENCHMARKS=OFF)

# release_build SOURCE DIR: configures the release build of source tree
# SOURCE in folder DIR and builds the tool.
release_build() {
  cmake -S "$1" -B "$2" -G Ninja "${release_settings[@]}" >/dev/null
  ninja -C "$2" tolvin-sovereign
}

# release_package SOURCE DIR: the release build, and its Debian package made
# by SOURCE's scripts/package.sh unless a package newer than the tool is
# there already.
release_package() {
  release_build "$1" "$2"
  local deb
  for deb in "$2"/tolvin-sovereign_*.deb; do
    [[ -f $deb && $deb -nt $2/src/cmd/tolvin-sovereign ]] && return
  done
  bash "$1/scripts/package.sh" "$2"
}

# reproducible_tar FOLDER NAME...: writes to standard output a tar of the
# NAMEs of FOLDER whose bytes depend on the files alone: names sorted, every
# time stamp the commit's (SOURCE_DATE_EPOCH), owner and group root, and no
# write permission but the owner's.
reproducible_tar() {
  local folder=$1
  shift
  tar -C "$folder" --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --mode=go-w -cf - "$@"
}
