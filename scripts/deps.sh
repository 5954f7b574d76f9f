#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that
# are missing, and any further packages named as arguments (scripts/fuzz.sh
# adds clang's). Needs root (or sudo) when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  libssl-dev openssl rapidjson-dev libyaml-dev libutf8proc-dev liburing-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-cryptography python3-jsonschema
  groff-base dpkg-dev file
  jq pre-commit
  "$@"
)
# The report tests (tests/reports) validate SARIF with tools from npm; a node
# installed otherwise (NodeSource's package carries its own npm) serves too.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
