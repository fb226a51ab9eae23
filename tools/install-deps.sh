#!/usr/bin/env bash
# Installs what building, playing and testing need, from Debian, when it is not there yet.
set -euo pipefail
packages=(build-essential cmake pkg-config libsdl2-dev libsdl2-ttf-dev libpng-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libvorbis-dev libogg-dev libmpg123-dev libgsm1-dev zlib1g-dev
  libx11-dev libfontconfig-dev fonts-unifont xvfb xdotool imagemagick x11-utils libgtest-dev
  libgmock-dev libbenchmark-dev libsdl2-image-dev clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
