#!/usr/bin/env bash
# Cross-builds the libraries GLIMMORA needs on Windows from Debian 12's own source packages with
# Debian's MinGW-w64 compilers, into one prefix kept outside the clone:
#   ${GLIMMORA_WINDOWS_CACHE:-/var/cache/glimmora-windows}/<key>/prefix
# The key hashes these scripts and the source packages' versions, so a second run (from any clone
# on the machine) finds the prefix ready and takes seconds. Prints the key's folder last.
#
#   toolchain.sh               build what is missing, print the key's folder
#   toolchain.sh --print-dir   print the key's folder only (nothing is built)
#
# GLIMMORA_WINDOWS_JOBS sets the build's parallelism (default: every core).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache="${GLIMMORA_WINDOWS_CACHE:-/var/cache/glimmora-windows}"
jobs="${GLIMMORA_WINDOWS_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Source packages in build order; each one's library goes into the prefix before the next.
# After the programs' libraries come the tests' own: zlib, libpng, libjpeg and x265 for a second
# libheif with an HEVC encoder and heif-enc (the tests' HEIC fixtures), installed apart into
# prefix-tests, which only the tests' PATH names: the programs and the installer keep the
# decoding-only libheif.  An entry NAME=SOURCE builds SOURCE a second time as NAME.
sources=(qt6-base qt6-websockets qt6-httpserver qt6-imageformats qcoro qtkeychain qrencode
  libde265 libheif libdeflate nlohmann-json3 zxing-cpp zlib libpng1.6 libjpeg-turbo x265
  libheif-tests=libheif)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

log() { echo "toolchain: $*" >&2; }

# apt-get source needs deb-src entries for the suites the machine already uses.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/glimmora-deb-src.sources
  if apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Version:'; then
    return
  fi
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # deb822: the same stanzas with source types.
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee "$list" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list |
      $sudo tee /etc/apt/sources.list.d/glimmora-deb-src.list >/dev/null
  else
    log "no Debian sources list to add deb-src entries to"
    exit 1
  fi
  log "added deb-src entries; updating the package lists"
  $sudo apt-get update -q -o DPkg::Lock::Timeout=600 >/dev/null
}

# The newest version apt-get source would fetch.
source_version() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1
}

key_inputs() {
  cat "$here/toolchain.sh" "$here/mingw-w64.cmake"
  cat "$here"/toolchain/* 2>/dev/null || true
  x86_64-w64-mingw32-g++-posix --version | head -n 1
  for s in "${sources[@]}"; do
    echo "$s $(source_version "$s")"
  done
}

build_package() {
  local name="$1" dir="$2" src="$3"
  local build="$dir/build/$name" prefix="$dir/prefix"
  local cmake_cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_TOOLCHAIN_FILE="$dir/mingw-w64.cmake" -DBUILD_SHARED_LIBS=ON)
  # Qt's modules and everything that finds Qt go through the toolchain file Qt wrote, which
  # chains ours and names the host's Qt tools.
  local cmake_qt=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" -DBUILD_SHARED_LIBS=ON)
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$dir"
  fi
  rm -rf "$build"
  case "$name" in
    qt6-base)
      # Whether the PC is online comes from the Network List Manager plugin, whose configure
      # test fails with MinGW's headers (they lack ocidl.h's types there and two property names
      # the plugin reads): the test is answered here and the names are defined as Windows' SDK
      # does.
      local nlm="$src/src/plugins/networkinformation/networklistmanager/qnetworklistmanagerevents.cpp"
      if ! grep -q 'define NA_InternetConnectivityV4' "$nlm"; then
        sed -i 's|^#include "qnetworklistmanagerevents.h"$|&\n\n#ifndef NA_InternetConnectivityV4\n#define NA_InternetConnectivityV4 L"NA_InternetConnectivityV4"\n#define NA_InternetConnectivityV6 L"NA_InternetConnectivityV6"\n#endif|' \
          "$nlm"
      fi
      # Debian's tarball drops the wintab headers, hence no tablet events. TLS through Windows'
      # Schannel; Qt's bundled image, font and regex libraries.
      cmake -S "$src" -B "$build" "${cmake_cross[@]}" "${launcher[@]}" -DTEST_networklistmanager=ON \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_schannel=ON -DFEATURE_openssl=OFF \
        -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_sql=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF
      ;;
    qt6-websockets | qt6-httpserver)
      cmake -S "$src" -B "$build" "${cmake_qt[@]}" "${launcher[@]}" \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
      ;;
    qt6-imageformats)
      # WebP from Qt's bundled libwebp; the formats nobody uploads stay out.
      cmake -S "$src" -B "$build" "${cmake_qt[@]}" "${launcher[@]}" \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_system_webp=OFF \
        -DFEATURE_tiff=OFF -DFEATURE_mng=OFF -DFEATURE_jasper=OFF
      ;;
    qcoro)
      # A MinGW DLL exports QCoro's awaiter templates' instances only when told to export all.
      cmake -S "$src" -B "$build" "${cmake_qt[@]}" "${launcher[@]}" -DUSE_QT_VERSION=6 \
        -DQCORO_BUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DQCORO_WITH_QML=OFF \
        -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTWEBSOCKETS=ON \
        -DQCORO_WITH_QTNETWORK=ON -DQCORO_WITH_QTCONCURRENT=ON \
        -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--export-all-symbols
      ;;
    qtkeychain)
      cmake -S "$src" -B "$build" "${cmake_qt[@]}" "${launcher[@]}" -DBUILD_WITH_QT6=ON \
        -DBUILD_TRANSLATIONS=OFF -DBUILD_TEST_APPLICATION=OFF
      ;;
    qrencode)
      cmake -S "$src" -B "$build" "${cmake_cross[@]}" "${launcher[@]}" -DWITH_TOOLS=OFF \
        -DWITH_TESTS=OFF
      ;;
    libde265)
      cmake -S "$src" -B "$build" "${cmake_cross[@]}" "${launcher[@]}" -DENABLE_SDL=OFF \
        -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF
      ;;
    libheif)
      # HEIC through libde265 only: decoding is all GLIMMORA asks of it.
      cmake -S "$src" -B "$build" "${cmake_cross[@]}" "${launcher[@]}" -DWITH_LIBDE265=ON \
        -DWITH_X265=OFF -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_DAV1D=OFF \
        -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF -DWITH_JPEG_DECODER=OFF -DWITH_JPEG_ENCODER=OFF \
        -DWITH_EXAMPLES=OFF -DWITH_GDK_PIXBUF=OFF -DBUILD_TESTING=OFF -DWITH_FUZZERS=OFF \
        -DENABLE_PLUGIN_LOADING=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON
      ;;
    zxing-cpp)
      # The tests read the QR codes the programs draw.
      cmake -S "$src" -B "$build" "${cmake_cross[@]}" "${launcher[@]}" -DBUILD_WRITERS=OFF \
        -DBUILD_READERS=ON -DBUILD_EXAMPLES=OFF -DBUILD_BLACKBOX_TESTS=OFF -DBUILD_UNIT_TESTS=OFF \
        -DBUILD_PYTHON_MODULE=OFF
      ;;
    zlib)
      # Debian's tarball drops win32/, whose version resource zlib's CMake compiles on MinGW.
      mkdir -p "$src/win32"
      echo '1 VERSIONINFO FILEVERSION 1,2,13,0 BEGIN END' >"$src/win32/zlib1.rc"
      cmake -S "$src" -B "$build" "${cmake_cross[@]}" "${launcher[@]}"
      ;;
    libpng1.6)
      cmake -S "$src" -B "$build" "${cmake_cross[@]}" "${launcher[@]}" -DPNG_STATIC=OFF \
        -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
      ;;
    libjpeg-turbo)
      cmake -S "$src" -B "$build" "${cmake_cross[@]}" "${launcher[@]}" -DENABLE_STATIC=OFF \
        -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
      ;;
    x265)
      cmake -S "$src/source" -B "$build" "${cmake_cross[@]}" "${launcher[@]}" \
        -DENABLE_ASSEMBLY=OFF -DENABLE_CLI=OFF -DENABLE_SHARED=ON
      ;;
    libheif-tests)
      cmake -S "$src" -B "$build" "${cmake_cross[@]}" "${launcher[@]}" \
        -DCMAKE_INSTALL_PREFIX="$dir/prefix-tests" -DWITH_LIBDE265=ON -DWITH_X265=ON \
        -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_DAV1D=OFF -DWITH_RAV1E=OFF \
        -DWITH_SvtEnc=OFF -DWITH_EXAMPLES=ON -DWITH_GDK_PIXBUF=OFF -DBUILD_TESTING=OFF \
        -DWITH_FUZZERS=OFF -DENABLE_PLUGIN_LOADING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON
      ;;
    nlohmann-json3)
      cmake -S "$src" -B "$build" "${cmake_cross[@]}" -DJSON_BuildTests=OFF -DJSON_Install=ON
      ;;
    libdeflate)
      # A plain Makefile; it detects Windows from the compiler and makes libdeflate.dll, but
      # installs neither the DLL's import library nor a usable DLL path, so both are done here.
      rm -rf "$build" && cp -a "$src" "$build"
      local cc=x86_64-w64-mingw32-gcc-posix
      if [ "${#launcher[@]}" -gt 0 ]; then cc="ccache $cc"; fi
      make -C "$build" -j "$jobs" CC="$cc" AR=x86_64-w64-mingw32-gcc-ar-posix \
        CFLAGS="-O2" libdeflate.dll libdeflatestatic.lib >/dev/null
      mkdir -p "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include"
      cp "$build/libdeflate.dll" "$prefix/bin/"
      cp "$build/libdeflate.h" "$prefix/include/"
      x86_64-w64-mingw32-dlltool -D libdeflate.dll -d <(
        echo "EXPORTS"
        x86_64-w64-mingw32-objdump -p "$build/libdeflate.dll" |
          sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p'
      ) -l "$prefix/lib/libdeflate.dll.a"
      local version="${src##*-}"
      cat >"$prefix/lib/pkgconfig/libdeflate.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libdeflate
Description: Fast implementation of DEFLATE, zlib, and gzip
Version: $version
Libs: -L\${libdir} -ldeflate
Cflags: -I\${includedir}
PC
      return
      ;;
    *)
      log "no build recipe for $name"
      exit 1
      ;;
  esac
  cmake --build "$build" --parallel "$jobs" >"$dir/logs/$name.build.log"
  cmake --install "$build" >"$dir/logs/$name.install.log"
}

if [ "${1:-}" = "--build-one" ]; then
  # Internal: one package, run under /usr/bin/time by the loop below.
  build_package "$2" "$3" "$4"
  exit 0
fi

ensure_deb_src
key="$(key_inputs | sha256sum | cut -c1-16)"
dir="$cache/$key"
if [ "${1:-}" = "--print-dir" ]; then
  echo "$dir"
  exit 0
fi

$sudo mkdir -p "$cache"
if [ -n "$sudo" ]; then $sudo chown "$(id -u):$(id -g)" "$cache"; fi
mkdir -p "$dir"
# Two runs at once (two clones, two CI jobs) wait for each other instead of building twice.
exec 9>"$dir/lock"
flock 9

if [ -f "$dir/ready" ]; then
  log "ready: $dir"
  echo "$dir"
  exit 0
fi

missing=()
for p in ninja-build cmake pkg-config dpkg-dev g++-mingw-w64-x86-64-posix \
  gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 qt6-base-dev-tools \
  qt6-base-dev time; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  log "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
fi

mkdir -p "$dir/src" "$dir/build" "$dir/logs" "$dir/stamps"
# The copy Qt's own toolchain file chains to must outlive the clone that built the prefix.
cp "$here/mingw-w64.cmake" "$dir/mingw-w64-base.cmake"
cat >"$dir/mingw-w64.cmake" <<EOF
set(GLIMMORA_WINDOWS_PREFIX "$dir/prefix")
include("$dir/mingw-w64-base.cmake")
EOF

started=$(date +%s)
for entry in "${sources[@]}"; do
  name="${entry%%=*}"
  s="${entry#*=}"
  if [ -f "$dir/stamps/$name" ]; then
    continue
  fi
  version="$(source_version "$s")"
  upstream="${version#*:}"
  upstream="${upstream%-*}"
  src="$dir/src/$s-$upstream"
  if [ ! -d "$src" ]; then
    log "fetching $s $version"
    (cd "$dir/src" && apt-get source -q "$s=$version" >"$dir/logs/$s.source.log" 2>&1) || {
      log "apt-get source $s=$version failed; see $dir/logs/$s.source.log"
      exit 1
    }
  fi
  log "building $name"
  t0=$(date +%s)
  if ! /usr/bin/time -v -o "$dir/logs/$name.time" bash "$here/toolchain.sh" --build-one "$name" \
    "$dir" "$src" >"$dir/logs/$name.log" 2>&1; then
    log "building $name failed; see $dir/logs/$name.log"
    tail -n 30 "$dir/logs/$name.log" >&2
    exit 1
  fi
  t1=$(date +%s)
  user=$(sed -n 's/^\s*User time (seconds): //p' "$dir/logs/$name.time")
  system=$(sed -n 's/^\s*System time (seconds): //p' "$dir/logs/$name.time")
  printf '%s\t%s\twall %ss\tuser %ss\tsys %ss\n' "$name" "$version" "$((t1 - t0))" "$user" \
    "$system" | tee -a "$dir/logs/timings.tsv" >&2
  touch "$dir/stamps/$name"
  # Qt's build folder alone is 1.5 GB; the logs stay.
  rm -rf "$dir/build/$name"
done

# The compilers' runtime DLLs, which every program needs beside it.
for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do
  cp "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")" "$dir/prefix/bin/"
done
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$dir/prefix/bin/"
# qrencode's CMake puts its DLL under lib/, where Windows never looks.
for dll in "$dir"/prefix/lib/*.dll "$dir"/prefix-tests/lib/*.dll; do
  if [ -f "$dll" ]; then mv "$dll" "$(dirname "$(dirname "$dll")")/bin/"; fi
done

echo "total wall $(($(date +%s) - started))s" >>"$dir/logs/timings.tsv"
touch "$dir/ready"
log "ready: $dir"
echo "$dir"
