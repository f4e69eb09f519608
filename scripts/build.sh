#!/usr/bin/env bash
# Installs the Debian packages when any is missing, then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! scripts/install-deps.sh --check >/dev/null 2>&1; then
  scripts/install-deps.sh
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j2
