#!/usr/bin/env bash
# Cross-builds GLIMMORA for Windows (Release) into SOURCE/build-windows, SOURCE being the clone
# this script lives in unless named. The toolchain (scripts/windows/toolchain.sh) is built first
# when missing. CTest in build-windows runs every test program under Wine (wine-run.sh).
#   build.sh [SOURCE]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "${1:-$here/../..}" && pwd)"
build_dir="$source_dir/build-windows"
jobs="${GLIMMORA_WINDOWS_JOBS:-$(nproc 2>/dev/null || echo 2)}"

toolchain_dir="$(bash "$here/toolchain.sh" | tail -n 1)"
prefix="$toolchain_dir/prefix"

config=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  # Qt's toolchain file chains the MinGW one and names the build machine's Qt tools (moc, rcc).
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$here/wine-run.sh;--toolchain=$toolchain_dir;--state=$build_dir/wine"
)
# Debian serves no Qt SVG source to cross-build: a stand-in that draws nothing, as long as the
# project still asks for it.
if [ ! -d "$prefix/lib/cmake/Qt6Svg" ] && grep -q 'Svg' "$source_dir/CMakeLists.txt"; then
  config+=(-DQt6Svg_DIR="$here/qtsvg-stub")
fi
if command -v ccache >/dev/null 2>&1; then
  config+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$source_dir"
fi

# A new toolchain (its scripts or Debian's sources changed) needs a fresh build folder: CMake
# keeps the first toolchain file it was given.
toolchain_file="$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
if [ -f "$build_dir/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_TOOLCHAIN_FILE:[A-Z]*=$toolchain_file" "$build_dir/CMakeCache.txt"; then
  echo "build.sh: the toolchain changed; starting $build_dir afresh"
  rm -rf "$build_dir"
fi
mkdir -p "$build_dir"
cmake -S "$source_dir" -B "$build_dir" "${config[@]}" >"$build_dir/configure.log" 2>&1 || {
  cat "$build_dir/configure.log" >&2
  exit 1
}
cmake --build "$build_dir" --parallel "$jobs"
