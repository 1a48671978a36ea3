#!/usr/bin/env bash
# Makes the Windows installer (64-bit NSIS through CPack) from SOURCE/build-windows, which
# scripts/windows/build.sh made, and checks it under Wine in a scratch prefix: the firewall rule
# in the NSIS script, a silent install, the installed glimmora.exe answering --version and
# showing its window, and a silent uninstall that removes it.
#   installer.sh [SOURCE]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "${1:-$here/../..}" && pwd)"
build_dir="$source_dir/build-windows"

fail() {
  echo "installer.sh: $*" >&2
  exit 1
}

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
[ -n "$version" ] || fail "no Windows build in $build_dir (run scripts/windows/build.sh)"
installer="$build_dir/GLIMMORA-Setup-$version.exe"
rm -f "$installer"
(cd "$build_dir" && cpack -C Release >"$build_dir/cpack.log" 2>&1) || {
  cat "$build_dir/cpack.log" >&2
  fail "cpack failed"
}
[ -f "$installer" ] || fail "cpack made no $installer"
x86_64-w64-mingw32-objdump -f "$installer" | grep -q 'pei-x86-64' || fail "the installer is not 64-bit"
echo "Made $installer ($(du -h "$installer" | cut -f1))"

# The rule Windows' firewall gets; Wine's netsh does nothing, so the script's text is what is
# checked.
nsi="$build_dir/_CPack_Packages/win64/NSIS/project.nsi"
add_rule="nsExec::Exec 'netsh advfirewall firewall add rule name=\"GLIMMORA\" dir=in action=allow"
add_rule+=" program=\"\$INSTDIR\\bin\\glimmora.exe\" enable=yes profile=private,domain'"
delete_rule="nsExec::Exec 'netsh advfirewall firewall delete rule name=\"GLIMMORA\"'"
grep -qxF "$add_rule" "$nsi" || fail "the installer adds no firewall rule: $add_rule"
[ "$(grep -cxF "$delete_rule" "$nsi")" -eq 2 ] ||
  fail "the installer and uninstaller do not both delete the firewall rule"
grep -qx 'Target amd64-unicode' "$nsi" || fail "the NSIS script is not for amd64"

state="$build_dir/wine-installer"
rm -rf "$state"
mkdir -p "$state/home"
export WINEPREFIX="$state/prefix" HOME="$state/home" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
wineboot -i >/dev/null 2>&1
wineserver -w

wine "$installer" /S >"$state/install.log" 2>&1 || fail "the silent install failed"
wineserver -w
installed="$WINEPREFIX/drive_c/Program Files/GLIMMORA"
for file in bin/glimmora.exe bin/glimmora-host.exe bin/Qt6Core.dll bin/platforms/qwindows.dll \
  bin/tls/qschannelbackend.dll bin/imageformats/qwebp.dll bin/libstdc++-6.dll \
  bin/fonts/Poppins_600SemiBold.ttf Uninstall.exe; do
  [ -f "$installed/$file" ] || fail "the install lacks $file"
done
echo "Installed into $installed"

wine "$installed/bin/glimmora.exe" --version >"$state/version.txt" 2>&1 </dev/null || true
grep -q "^GLIMMORA $version" "$state/version.txt" ||
  fail "the installed glimmora.exe --version said: $(cat "$state/version.txt")"
echo "The installed glimmora.exe --version: $(tr -d '\r' <"$state/version.txt")"

# Started for real on a virtual screen through Qt's Windows platform: a missing DLL or plugin
# ends it at once.
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a wine "$installed/bin/glimmora.exe" >"$state/start.log" 2>&1 </dev/null &
  started=$!
  sleep 15
  if ! kill -0 "$started" 2>/dev/null; then
    cat "$state/start.log" >&2
    fail "the installed glimmora.exe ended within 15 seconds"
  fi
  wineserver -k || true
  wait "$started" 2>/dev/null || true
  echo "The installed glimmora.exe ran for 15 seconds"
fi

wine "$installed/Uninstall.exe" /S >"$state/uninstall.log" 2>&1 || fail "the silent uninstall failed"
wineserver -w
[ ! -e "$installed/bin" ] || fail "the uninstall left $installed/bin"
echo "Uninstalled: $installed/bin is gone"
rm -rf "$state"
