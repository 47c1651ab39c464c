#!/usr/bin/env bash
# Puts every Debian package the project needs on this machine. Safe to run again:
# when everything is present it only checks and returns.
set -euo pipefail

packages=(
  cmake g++ make ninja-build pkg-config ccache clang lld
  qtbase5-dev qtdeclarative5-dev qtquickcontrols2-5-dev qtwebengine5-dev
  qml-module-qtquick2 qml-module-qtquick-controls2 qml-module-qtquick-window2
  qml-module-qtquick-layouts qml-module-qtgraphicaleffects qml-module-qtwebengine
  libqt5sql5-sqlite
  libboost-dev libboost-program-options-dev libboost-filesystem-dev libboost-system-dev
  libboost-locale-dev libboost-date-time-dev
  libeigen3-dev libtinyxml2-dev libspdlog-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 procps util-linux
  xvfb xauth x11-utils trayer xdotool imagemagick libgl1-mesa-dri fonts-dejavu-core
  fonts-open-sans fonts-liberation2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${#missing[@]} package(s): ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
