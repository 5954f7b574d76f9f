#!/usr/bin/env bash
# run.sh SCRIPT [ARGS...]: runs one of the admission checks under node, or
# skips it (status 77, for ctest) when node or the harness's packages are
# missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null; then
  echo "skipped: node is not installed (Debian: nodejs; scripts/deps.sh installs it)"
  exit 77
fi
if [[ ! -d $here/node_modules/@bufbuild/cel ]]; then
  echo "skipped: the harness's packages are not installed (bash tests/admission/setup.sh)"
  exit 77
fi
script=$1
shift
exec node "$here/$script" "$@"
