#!/usr/bin/env bash
# Runs one Windows program under Wine as CTest's emulator for the Windows build:
#   wine-run.sh --toolchain=DIR --state=DIR PROGRAM.exe [ARGS...]
# DIR of --toolchain is the cross-built libraries' folder (scripts/windows/toolchain.sh), whose
# prefix-tests/bin and prefix/bin go on the program's PATH; --state holds the Wine prefix and the
# scratch HOME it links its user folders to, made on first use. The QT_* variables reach the
# program. A QtTest program's report is written to a file and printed afterwards: a Windows
# console program's own output under Wine is not reliable. The program is ended after
# GLIMMORA_WINE_TIMEOUT seconds (default 240), before CTest's own limit.
set -euo pipefail

toolchain=""
state=""
while [ $# -gt 0 ]; do
  case "$1" in
    --toolchain=*) toolchain="${1#*=}" ;;
    --state=*) state="${1#*=}" ;;
    *) break ;;
  esac
  shift
done
if [ -z "$toolchain" ] || [ -z "$state" ] || [ $# -lt 1 ]; then
  echo "usage: wine-run.sh --toolchain=DIR --state=DIR PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
program="$1"
shift

# A Unix path as Windows sees it through Wine's Z: drive.
windows_path() {
  local p="$1"
  echo "Z:${p//\//\\}"
}

export WINEPREFIX="$state/prefix"
export HOME="$state/home"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64
# No desktop integration (menus, file associations) from a test prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d;mscoree=d;mshtml=d}"
mkdir -p "$HOME"

if [ ! -f "$WINEPREFIX/.glimmora-ready" ]; then
  # Several tests may start at once; one makes the prefix, the rest wait for it.
  mkdir -p "$state"
  exec 8>"$state/prefix.lock"
  flock 8
  if [ ! -f "$WINEPREFIX/.glimmora-ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.glimmora-ready"
  fi
  flock -u 8
fi

# One server for a whole test run instead of one per program; it ends a minute after the last.
server_pid="$(cat "$state/wineserver.pid" 2>/dev/null || true)"
if [ -z "$server_pid" ] || ! ps -o stat= -p "$server_pid" 2>/dev/null | grep -qv Z; then
  setsid wineserver -p60 </dev/null >/dev/null 2>&1 &
  echo $! >"$state/wineserver.pid"
fi

# The tests' own libraries (a libheif that also encodes) come before the programs'.
WINEPATH="$(windows_path "$toolchain/prefix-tests/bin");$(windows_path "$toolchain/prefix/bin")"
QT_PLUGIN_PATH="$(windows_path "$toolchain/prefix/plugins")"
export WINEPATH QT_PLUGIN_PATH
# Wine keeps the build machine's QT_* variables from Windows programs and hands them WINEQT_*
# under the QT_* names instead.
for name in $(compgen -e); do
  case "$name" in
    QT_*) export "WINE$name=${!name}" ;;
  esac
done

# QtTest programs: a report file unless the caller names its own output.
report=""
if [ -z "${GLIMMORA_WINE_RAW_OUTPUT:-}" ] && [[ "$(basename "$program")" == test_* ]]; then
  own_output=0
  for a in "$@"; do
    if [ "$a" = "-o" ]; then own_output=1; fi
  done
  if [ "$own_output" -eq 0 ]; then
    mkdir -p "$state/reports"
    report="$(mktemp "$state/reports/$(basename "$program" .exe).XXXXXX.txt")"
    set -- "$@" -o "$(windows_path "$report"),txt"
  fi
fi

# Wine's own processes (services, explorer) outlive the program and inherit its output: a file,
# so that CTest, reading a pipe, does not wait for them.
mkdir -p "$state/reports"
output="$(mktemp "$state/reports/$(basename "$program" .exe).XXXXXX.out")"
status=0
timeout --kill-after=10 "${GLIMMORA_WINE_TIMEOUT:-240}" wine "$program" "$@" </dev/null \
  >"$output" 2>&1 || status=$?
cat "$output"
rm -f "$output"
if [ -n "$report" ]; then
  if [ -s "$report" ]; then
    cat "$report"
  else
    echo "wine-run.sh: $(basename "$program") wrote no report" >&2
  fi
  rm -f "$report"
fi
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "wine-run.sh: $(basename "$program") ended after ${GLIMMORA_WINE_TIMEOUT:-240} s" >&2
  # For the results table (test.sh): a hang, not a failure.
  mkdir -p "$state/timeouts"
  touch "$state/timeouts/$(basename "$program" .exe)"
fi
exit "$status"
