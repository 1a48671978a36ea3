#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite through CTest. With --asan the suite runs in a
# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$@"

build_dir="$root/build"
if [ "${1:-}" = "--asan" ]; then
  build_dir="$root/build-asan"
  # Qt and fontconfig keep caches for the life of the process; only real errors fail the run.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)"
