#!/usr/bin/env bash
# Installs every system package that building, running and testing GLIMMORA needs.
# Idempotent and non-interactive; installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-websockets-dev librsvg2-bin
  qt6-httpserver-dev qt6-image-formats-plugins libgl-dev libxkbcommon-dev
  nlohmann-json3-dev libqrencode-dev qcoro-qt6-dev qtkeychain-qt6-dev libzxing-dev
  libdeflate-dev libheif-dev libheif-examples
  xvfb xauth fonts-dejavu-core fonts-roboto-unhinted fonts-rampart imagemagick openssl
  dpkg-dev fakeroot desktop-file-utils lintian ccache
  fonts-noto-color-emoji
  python3 xdotool zbar-tools iproute2
  chromium firefox-esr webkit2gtk-driver
)
# npm fetches the design fonts below; a Node.js that already brings its own npm is kept.
if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi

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

# Design fonts that Debian does not package: TrueType files from the npm registry, kept in the
# git-ignored third_party/fonts and copied next to the programs by the build.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fonts_dir="$root/third_party/fonts"
font_packages=(
  @expo-google-fonts/audiowide@0.4.1 @expo-google-fonts/caveat@0.4.2
  @expo-google-fonts/permanent-marker@0.4.0 @expo-google-fonts/pirata-one@0.4.1
  @expo-google-fonts/playfair-display@0.4.2 @expo-google-fonts/poppins@0.4.1
  @expo-google-fonts/silkscreen@0.4.2
)
fonts_missing=0
for pinned in "${font_packages[@]}"; do
  name="${pinned%@*}"
  version="${pinned##*@}"
  manifest="$fonts_dir/node_modules/$name/package.json"
  if [ ! -f "$manifest" ] || ! grep -q "\"version\": *\"$version\"" "$manifest"; then
    fonts_missing=1
  fi
done
if [ "$fonts_missing" -eq 1 ]; then
  echo "Installing design fonts into $fonts_dir"
  mkdir -p "$fonts_dir"
  if ! npm install --prefix "$fonts_dir" --no-audit --no-fund --ignore-scripts --no-save \
      "${font_packages[@]}"; then
    echo "setup.sh: could not install the design fonts from the npm registry;" \
      "check the network or the npm proxy settings and run this script again." >&2
    exit 1
  fi
fi

# puppeteer-core drives Debian's Chromium (CDP) and Firefox ESR (WebDriver BiDi) in the guest
# page's browser tests, WebKitWebDriver drives WebKitGTK; kept in the git-ignored
# third_party/browser. The 24 series still runs on Debian's Node.js 18/20.
browser_dir="$root/third_party/browser"
puppeteer_version=24.37.5
if [ ! -f "$browser_dir/node_modules/puppeteer-core/package.json" ] ||
    ! grep -q "\"version\": *\"$puppeteer_version\"" "$browser_dir/node_modules/puppeteer-core/package.json"; then
  echo "Installing puppeteer-core into $browser_dir"
  mkdir -p "$browser_dir"
  if ! npm install --prefix "$browser_dir" --no-audit --no-fund --ignore-scripts --no-save \
      "puppeteer-core@$puppeteer_version"; then
    echo "setup.sh: could not install puppeteer-core from the npm registry;" \
      "check the network or the npm proxy settings and run this script again." >&2
    exit 1
  fi
fi

# A self-signed certificate for the development AI gateway (tools/dev_gateway) on 127.0.0.1; the
# application trusts it only through its "extra CA certificate file" setting.
cert_dir="$root/build-certs"
if [ ! -s "$cert_dir/dev-gateway.crt" ] || [ ! -s "$cert_dir/dev-gateway.key" ]; then
  mkdir -p "$cert_dir"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
    -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
    -keyout "$cert_dir/dev-gateway.key" -out "$cert_dir/dev-gateway.crt" 2>/dev/null
  chmod 600 "$cert_dir/dev-gateway.key"
  echo "Made the development gateway certificate in $cert_dir"
fi
