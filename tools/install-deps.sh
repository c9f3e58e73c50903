#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need.
# Only what is missing is installed, so a machine that has everything pays nothing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libpng-dev libjpeg-dev zlib1g-dev
  libogg-dev libvorbis-dev libopenmpt-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-droid-fallback
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpixman-1-dev clang
  desktop-file-utils appstream
  xvfb xauth libgl1-mesa-dri
  chromium doxygen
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
