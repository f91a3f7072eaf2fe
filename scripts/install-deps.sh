#!/usr/bin/env bash
# Installs the Debian 12 packages that a set needs, asking apt only for what is missing.
#   scripts/install-deps.sh build   # what the launcher and its demo need
#   scripts/install-deps.sh test    # that, plus what the test suite needs
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev nlohmann-json3-dev
  python3 openssl fonts-dejavu-core xvfb xauth
)
test_packages=(
  libgtest-dev googletest
  g++-mingw-w64-x86-64-posix wine wine64
  xvfb xauth desktop-file-utils appstream
)

packages=("${build_packages[@]}")
if [[ "${1:-build}" == "test" ]]; then
  packages+=("${test_packages[@]}")
fi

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
