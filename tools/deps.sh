#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build, the program and its tests need, and nothing when all are there.
set -euo pipefail

packages=(
  cmake g++ clang libclang-rt-14-dev pkg-config make
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libwebkit2gtk-4.0-dev libicu-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev openssl libx11-dev libxtst-dev
  xvfb openbox xdotool x11-utils dbus-daemon imagemagick bubblewrap xdg-dbus-proxy fonts-dejavu-core
  fonts-dejavu-extra
  dpkg-dev desktop-file-utils lintian appstream man-db weston at-spi2-core python3-pyatspi python3-gi
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
