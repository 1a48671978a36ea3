#!/usr/bin/env bash
# Installs every system package that building, running and testing GLIMMORA needs.
# Idempotent and non-interactive; installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-websockets-dev qt6-svg-dev
  qt6-httpserver-dev qt6-image-formats-plugins libgl-dev libxkbcommon-dev
  nlohmann-json3-dev libqrencode-dev qcoro-qt6-dev qtkeychain-qt6-dev
  xvfb xauth fonts-dejavu-core fonts-roboto-unhinted fonts-rampart
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
