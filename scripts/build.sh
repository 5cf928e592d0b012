#!/usr/bin/env bash
# Configures and builds into build/ (the runnable app folder is build/ReceiptDesk + build/Data).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
