#!/usr/bin/env bash
# Installs what Huesmith needs to build, run and test on Debian 12, with
# apt-get, as root or through sudo. Packages already installed are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format git
  liballegro4-dev libimagequant-dev libspng-dev libgif-dev
  libgtest-dev libbenchmark-dev
  xvfb x11-utils libx11-dev libxtst-dev xdotool
  imagemagick netpbm
  python3 python3-pil
  desktop-file-utils appstream librsvg2-bin man-db bash-completion dpkg-dev file lintian
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "setup: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
