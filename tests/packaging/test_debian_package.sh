#!/usr/bin/env bash
# cpack -G DEB: the package's name, version, file name and dependencies, then its files
# extracted (no root needed) and its programs run from there, and lintian's verdict.
# Usage: test_debian_package.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack_command=$1
build=$2
version=$3
# shellcheck source=tests/packaging/installed_layout.sh
source "$(dirname "$0")/installed_layout.sh"

if ! command -v dpkg-deb >/dev/null 2>&1 || ! command -v dpkg-shlibdeps >/dev/null 2>&1; then
  echo "dpkg-deb or dpkg-shlibdeps missing: no Debian package to check" >&2
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cpack_command" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }

deb=$work/out/glimmora_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no $deb; cpack made: $(ls "$work/out")" >&2
  exit 1
fi

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = glimmora ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
depends=$(field Depends)
echo "Depends: $depends"
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libheif1 qt6-qpa-plugins \
  libssl3 fonts-roboto-unhinted fonts-rampart fonts-noto-color-emoji; do
  echo "$depends" | grep -Eq "(^|, )$needed( |,|$)" || fail "Depends lacks $needed"
done
field Recommends | grep -q pkexec || fail "Recommends: $(field Recommends)"

# Root-owned in the package, whoever built it.
listing=$(dpkg-deb --contents "$deb")
echo "$listing" | grep -Eq '^-rwxr-xr-x root/root .* \./usr/libexec/glimmora/glimmora-install-update$' ||
  fail "helper not root-owned 0755: $(echo "$listing" | grep install-update)"

dpkg-deb -x "$deb" "$work/root"
check_layout "$work/root" /usr "$build/bin/fonts"

# Debian's own checks: no error and no warning (the package's overrides say why one is kept).
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
  cat "$work/lintian.log"
else
  fail "lintian missing: scripts/setup.sh installs it"
fi

[ "$failures" -eq 0 ] || exit 1
echo "Debian package: all checks passed"
