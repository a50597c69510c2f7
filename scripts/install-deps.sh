#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run Vellomap.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev libgl1-mesa-dev libasound2-dev
  libgeographiclib-dev
  libpugixml-dev gpsbabel libxml2-utils
  libproj-dev proj-bin gdal-bin libgdal-dev
  gpsd gpsd-clients
  xvfb xauth imagemagick
  desktop-file-utils
  espeak-ng sox  # tools/make-voice.sh records the spoken words with them
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
