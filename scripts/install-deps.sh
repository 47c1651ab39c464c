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

# One look at the package database for them all: a package it does not know is not listed.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed["${name%%:*}"]=1
done < <(dpkg-query -W -f='${binary:Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${#missing[@]} package(s): ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
