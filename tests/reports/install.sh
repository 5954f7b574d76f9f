#!/usr/bin/env bash
# Installs the test-only tools of this folder from npm, exactly as
# package-lock.json pins them, into node_modules/ (which git ignores); does
# nothing when they are installed from the same lock already. Install
# scripts are not run: nothing here needs them. scripts/deps.sh installs
# node and npm.
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.installed-lock.json
if cmp -s package-lock.json "$stamp"; then exit 0; fi
command -v npm >/dev/null || { echo "install.sh: npm is missing; run scripts/deps.sh" >&2; exit 1; }
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"
