#!/usr/bin/env bash
# Installs what Huesmith needs to build, run and test on Debian 12, with
# apt-get, as root or through sudo. A package that dpkg has unpacked and
# configured, or that only waits for its triggers, counts as present; only
# what is really missing is installed, and apt-get waits up to five minutes
# for another package manager's lock.
#
#   tools/setup.sh             the packages to build, run and test
#   tools/setup.sh --package   also the tools of the Debian source package's
#                              build and check (tools/package_test.sh)
set -euo pipefail

packages=(
  build-essential
  cmake
  pkg-config
  clang-format
  git
  liballegro4-dev
  libimagequant-dev
  liblcms2-dev
  libspng-dev
  libdeflate-dev
  libgif-dev
  libgtest-dev
  libbenchmark-dev
  xvfb
  x11-utils
  libx11-dev
  libxtst-dev
  xdotool
  imagemagick
  netpbm
  time
  python3
  python3-pil
  desktop-file-utils
  appstream
  librsvg2-bin
  man-db
  bash-completion
  dpkg-dev
  file
  lintian
  clang-14
  libclang-rt-14-dev
)
package_tools=(
  debhelper
  devscripts
)
case "${1:-}" in
  --package) packages+=("${package_tools[@]}") ;;
  "") ;;
  *)
    echo "setup: unknown option '$1' (tools/setup.sh [--package])" >&2
    exit 2
    ;;
esac

# present PACKAGE: whether dpkg has it installed, or installed and waiting
# for triggers (ii, it, iW in the first two letters of db:Status-Abbrev).
present() {
  local status
  status="$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" || return 1
  case "${status:0:2}" in
    ii | it | iW) return 0 ;;
    *) return 1 ;;
  esac
}

missing=()
for p in "${packages[@]}"; do
  present "$p" || missing+=("$p")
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
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -q)
echo "setup: installing ${missing[*]}"
"${apt[@]}" update
"${apt[@]}" install -y --no-install-recommends "${missing[@]}"
