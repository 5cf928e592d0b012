#!/usr/bin/env bash
# Installs the Debian 12 packages the program needs to build, run and test, when missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libqt6sql6-sqlite qt6-charts-dev libqt6svg6 qt6-qpa-plugins
  libgl-dev libsqlite3-dev sqlite3 libxlsxwriter-dev libzip-dev
  qt6-svg-dev dpkg-dev
  qt6-translations-l10n fonts-wqy-microhei poppler-utils xvfb xauth unzip
  postgresql-15 libpq-dev openssl
  libcups2-dev cups cups-client cups-bsd printer-driver-cups-pdf
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
