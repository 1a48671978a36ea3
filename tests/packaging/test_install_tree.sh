#!/usr/bin/env bash
# cmake --install into a temporary prefix: every file in its place, and the installed programs
# run from there and find their fonts.
# Usage: test_install_tree.sh CMAKE BUILD_DIR
set -euo pipefail
cmake_command=$1
build=$2
# shellcheck source=tests/packaging/installed_layout.sh
source "$(dirname "$0")/installed_layout.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake_command" --install "$build" --prefix "$work/usr" >"$work/install.log" ||
  { cat "$work/install.log" >&2; exit 1; }

check_layout "$work" "$work/usr" "$build/bin/fonts"

[ "$failures" -eq 0 ] || exit 1
echo "install tree: all checks passed"
