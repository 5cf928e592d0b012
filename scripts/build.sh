#!/usr/bin/env bash
# Configures and builds into build/ (the runnable app folder is build/ReceiptDesk + build/Data).
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths inside the checkout are cached relative to it: another clone reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
