#!/usr/bin/env bash
# Configures and builds GLIMMORA into build/ (Release, -O2), or into build-asan/ with --asan
# (Debug with AddressSanitizer and UndefinedBehaviorSanitizer). Executables land in <dir>/bin/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build_dir="$root/build"
config=(-DCMAKE_BUILD_TYPE=Release -DGLIMMORA_SANITIZE=OFF)
if [ "${1:-}" = "--asan" ]; then
  build_dir="$root/build-asan"
  config=(-DCMAKE_BUILD_TYPE=Debug -DGLIMMORA_SANITIZE=ON)
fi

# ccache, when installed, keeps rebuilds of a fresh clone short; paths below the clone's root are
# hashed relative to it, so every clone of the project shares the cache.
if command -v ccache >/dev/null 2>&1; then
  config+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root"
fi

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build_dir" "${generator[@]}" "${config[@]}"
else
  cmake -S "$root" -B "$build_dir" "${config[@]}" >/dev/null
fi
cmake --build "$build_dir" --parallel "$(nproc 2>/dev/null || echo 2)"
