#!/usr/bin/env bash
# Makes GLIMMORA for Windows on Debian 12, in one command: installs what it needs, cross-builds
# the libraries from Debian's source packages once per machine (scripts/windows/toolchain.sh,
# cached outside the clone), builds the programs and tests into build-windows/
# (scripts/windows/build.sh), makes the 64-bit NSIS installer and checks it under Wine
# (scripts/windows/installer.sh), and runs the test suite under Wine
# (scripts/windows/test.sh, results in build-windows/windows-tests.md).
#   windows.sh [--no-tests] [--no-installer] [--ci]
# Fails when a step fails; the tests' failures are reported last. With --ci the tests that
# scripts/windows/wine-exclusions.txt lists (each with its reason) are left out, and on a machine
# of fewer than 8 cores only the core set of scripts/windows/ci-core-tests.txt runs, so that CI
# stays inside its time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
run_tests=1
make_installer=1
ci=0
for arg in "$@"; do
  case "$arg" in
    --no-tests) run_tests=0 ;;
    --no-installer) make_installer=0 ;;
    --ci) ci=1 ;;
    *)
      echo "usage: windows.sh [--no-tests] [--no-installer] [--ci]" >&2
      exit 2
      ;;
  esac
done

step() {
  echo "== $* ($(date -u +%H:%M:%S))"
}

step "Debian's packages and the design fonts"
bash "$root/scripts/setup.sh"
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  binutils-mingw-w64-x86-64 wine wine64 nsis xvfb xauth time dpkg-dev)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

step "Toolchain"
bash "$root/scripts/windows/toolchain.sh"
step "Programs and tests"
bash "$root/scripts/windows/build.sh" "$root"
if [ "$make_installer" -eq 1 ]; then
  step "Installer"
  bash "$root/scripts/windows/installer.sh" "$root"
fi
if [ "$run_tests" -eq 1 ]; then
  step "Tests under Wine"
  if [ "$ci" -eq 1 ]; then
    # Names from a list file: one test a line, the name first; '#' starts a comment.
    names() { sed 's/#.*//' "$1" | awk 'NF { print $1 }' | paste -sd'|' -; }
    selection=(-E "^($(names "$root/scripts/windows/wine-exclusions.txt"))\$")
    if [ "$(nproc 2>/dev/null || echo 2)" -lt 8 ]; then
      selection+=(-R "^($(names "$root/scripts/windows/ci-core-tests.txt"))\$")
    fi
    GLIMMORA_WINDOWS_TEST_JOBS="${GLIMMORA_WINDOWS_TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}" \
      bash "$root/scripts/windows/test.sh" "$root" "${selection[@]}"
  else
    bash "$root/scripts/windows/test.sh" "$root"
  fi
fi
step "Done"
