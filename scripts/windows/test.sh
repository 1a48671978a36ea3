#!/usr/bin/env bash
# Runs the Windows build's test suite under Wine through CTest (SOURCE/build-windows, made by
# scripts/windows/build.sh) and writes the results table to build-windows/windows-tests.md.
#   test.sh [SOURCE] [CTEST ARGS...]
# GLIMMORA_WINDOWS_TEST_JOBS sets CTest's parallelism (default 4). Fails when a test fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$here/../.."
if [ $# -gt 0 ] && [ -d "$1" ]; then
  source_dir="$1"
  shift
fi
source_dir="$(cd "$source_dir" && pwd)"
build_dir="$source_dir/build-windows"
[ -f "$build_dir/CTestTestfile.cmake" ] || {
  echo "test.sh: no Windows build in $build_dir (run scripts/windows/build.sh)" >&2
  exit 1
}

rm -rf "$build_dir/wine/timeouts"
log="$build_dir/windows-tests.log"
status=0
started=$(date +%s)
(cd "$build_dir" && ctest --parallel "${GLIMMORA_WINDOWS_TEST_JOBS:-4}" --output-on-failure "$@") \
  >"$log" 2>&1 || status=$?
elapsed=$(($(date +%s) - started))

table="$build_dir/windows-tests.md"
{
  echo "| Test | Result | Seconds |"
  echo "|---|---|---|"
  grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" | sed 's/^[^:]*: //' | sort |
    while read -r name rest; do
      seconds="$(echo "$rest" | awk '{ print $(NF - 1) }')"
      result="$(echo "$rest" | sed 's/^[.* ]*//; s/ *[0-9.]* sec$//')"
      if [ -f "$build_dir/wine/timeouts/$name" ] ||
        [ "${seconds%.*}" -ge "${GLIMMORA_WINE_TIMEOUT:-240}" ]; then
        result="Hang (ended after ${GLIMMORA_WINE_TIMEOUT:-240} s)"
      fi
      echo "| $name | $result | $seconds |"
  done
  echo
  echo "$(grep -E '^[0-9]+% tests passed' "$log" || echo 'no summary') (${elapsed} s wall)"
} >"$table"
cat "$table"
exit "$status"
