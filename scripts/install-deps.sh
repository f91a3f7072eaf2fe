#!/usr/bin/env bash
# Installs the Debian 12 packages that a set needs, asking apt only for what is missing.
#   scripts/install-deps.sh build   # what the launcher and its demo need
#   scripts/install-deps.sh windows # that, plus Qt for Windows from source, Wine and NSIS
#   scripts/install-deps.sh test    # that, plus what the test suite needs
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libfontconfig-dev nlohmann-json3-dev libsecret-1-dev
  qt6-translations-l10n
  python3 openssl fonts-dejavu-core xvfb xauth
)
# The Windows build: the cross compiler, what scripts/build-qt-windows.sh needs to fetch and
# unpack Debian's Qt source (dpkg-source, the archive keyring), Wine, NSIS for the installer and
# ImageMagick for the screenshot of the Windows smoke run.
windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  dpkg-dev xz-utils debian-archive-keyring perl
  wine wine64 nsis zip unzip imagemagick x11-utils iproute2
  libgtest-dev googletest fonts-dejavu-core xvfb xauth
)
# qstat and python3-vdf: independent readers of the server query and of Steam's registry.vdf,
# to check ours against; dbus-daemon: a message bus of its own for the notification test.
# clang-format and clang-tidy check the code; clang and its runtimes build the fuzz targets.
test_packages=(
  libgtest-dev googletest qstat python3-vdf dbus-daemon
  clang-format clang-tidy clang libclang-rt-dev
  xvfb xauth desktop-file-utils appstream
  "${windows_packages[@]}"
)

packages=("${build_packages[@]}")
case "${1:-build}" in
  build) ;;
  windows) packages+=("${windows_packages[@]}") ;;
  test) packages+=("${test_packages[@]}") ;;
  *)
    echo "install-deps.sh: unknown set ${1}" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
    missing+=("$package")
  fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
