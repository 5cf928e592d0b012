#!/usr/bin/env bash
# Builds the receipt desk (Release, into build/) and makes its Debian package,
# build/receiptdesk_<version>_<arch>.deb. Install it with: sudo apt install ./build/<that file>
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
cd build
rm -f receiptdesk_*.deb
cpack -G DEB
ls -1 "$PWD"/receiptdesk_*.deb
