#!/usr/bin/env bash
# Builds the multipart reader's libFuzzer target with clang into build-fuzz/ and runs it for the
# given number of seconds (default 60). The seeds in fuzz/corpus/multipart stay untouched; what the
# fuzzer finds goes to build-fuzz/corpus/multipart, crashes and leaks to build-fuzz/artifacts/.
# Usage: scripts/fuzz.sh [seconds] [extra libFuzzer flags...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true

build_dir="$root/build-fuzz"
compiler="$(command -v clang++-14 || command -v clang++ || true)"
if [ -z "$compiler" ]; then
  echo "clang++ is missing: run scripts/setup.sh (packages clang-14 libclang-rt-14-dev)" >&2
  exit 1
fi

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  CXX="$compiler" cmake -S "$root" -B "$build_dir" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=Debug -DGLIMMORA_FUZZ=ON
fi
cmake --build "$build_dir" --target fuzz_multipart_reader --parallel "$(nproc 2>/dev/null || echo 2)"

corpus="$build_dir/corpus/multipart"
artifacts="$build_dir/artifacts"
mkdir -p "$corpus" "$artifacts"
# A smaller quarantine than ASan's 256 MB leaves room under the RSS limit for the reader's own use.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$build_dir/bin/fuzz_multipart_reader" "$corpus" "$root/fuzz/corpus/multipart" \
  -dict="$root/fuzz/multipart.dict" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 \
  -max_len=65536 -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$artifacts/" "$@"
