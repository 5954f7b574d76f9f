#!/usr/bin/env bash
# Installs the admission harness's packages from npm, exactly as
# package-lock.json pins them, into tests/admission/node_modules (which git
# ignores). Needs node and npm (scripts/deps.sh installs Debian's).
set -euo pipefail
cd "$(dirname "$0")"
npm ci --no-audit --no-fund --loglevel=error
