#!/usr/bin/env bash
# Installs what is missing, builds, and starts the receipt desk on the data in build/Data.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
exec ./build/ReceiptDesk "$@"
