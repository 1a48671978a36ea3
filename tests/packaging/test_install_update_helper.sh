#!/usr/bin/env bash
# The update helper's refusals and its road to the installer, without root: a normal user is
# refused; under fakeroot, with apt-get and dpkg replaced by scripts that record their arguments,
# the digest and package checks and the private copy are observed from outside.
# Usage: test_install_update_helper.sh HELPER
set -euo pipefail
helper_source=$1

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
# Readable by the unprivileged user the first check may run as.
chmod 755 "$work"
helper=$work/glimmora-install-update
cp "$helper_source" "$helper"
chmod 755 "$helper"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_status() { # EXPECTED ACTUAL WHAT
  if [ "$1" -ne "$2" ]; then fail "$3: exit $2, expected $1"; fi
}

# A minimal binary package named NAME in FILE.
make_deb() {
  local name=$1 file=$2 tree=$work/tree-$1
  mkdir -p "$tree/DEBIAN" "$tree/usr/share/$name"
  printf 'Package: %s\nVersion: 1.0\nArchitecture: all\nMaintainer: t <t@t.invalid>\nDescription: t\n' \
    "$name" > "$tree/DEBIAN/control"
  echo "$name" > "$tree/usr/share/$name/marker"
  dpkg-deb --root-owner-group --build "$tree" "$file" >/dev/null
}
digest_of() { sha256sum "$1" | cut -d' ' -f1; }

# 1. A normal user is refused before anything else is looked at.
status=0
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv >/dev/null 2>&1; then
    setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh "$helper" /nonexistent x \
      >/dev/null 2>&1 || status=$?
    expect_status 1 "$status" "unprivileged run"
  else
    echo "setpriv missing: the unprivileged run is not checked" >&2
  fi
else
  /bin/sh "$helper" /nonexistent x >/dev/null 2>&1 || status=$?
  expect_status 1 "$status" "unprivileged run"
fi

if ! command -v fakeroot >/dev/null 2>&1 || ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "fakeroot or dpkg-deb missing (scripts/setup.sh installs them)" >&2
  [ "$failures" -eq 0 ] && exit 77
  exit 1
fi

# Fake installers: they record their arguments and the digest of the file they were given, and
# answer with FAKE_STATUS.
fakes=$work/fakes
mkdir -p "$fakes"
for tool in apt-get dpkg; do
  cat > "$fakes/$tool" <<'FAKE'
#!/bin/sh
last=
for argument in "$@"; do last=$argument; done
{
  echo "tool $(basename "$0")"
  echo "args $*"
  echo "mode $(stat -c %a "$(dirname "$last")")"
  echo "digest $(sha256sum "$last" | cut -d' ' -f1)"
} > "$RECORD"
exit "${FAKE_STATUS:-0}"
FAKE
  chmod 755 "$fakes/$tool"
done
# Without apt-get: dpkg's fake and the real tools the helper needs, nothing else.
no_apt=$work/no-apt
mkdir -p "$no_apt"
cp "$fakes/dpkg" "$no_apt/dpkg"
for tool in sh id mktemp chmod cp rm sha256sum dpkg-deb tar xz gzip zstd stat dirname basename \
  cut; do
  if real=$(command -v "$tool"); then ln -s "$real" "$no_apt/$tool"; fi
done

glimmora_deb=$work/downloads/glimmora_1.0_all.deb
other_deb=$work/downloads/other_1.0_all.deb
mkdir -p "$work/downloads"
make_deb glimmora "$glimmora_deb"
make_deb other "$other_deb"
record=$work/record
# The helper's private folders go here, so one left behind is seen (and cleaned up).
private_root=$work/tmp
mkdir -p "$private_root"

# Runs the helper as fake root with the fake installers first in PATH (or PATH=$SEARCH_PATH).
run_helper() {
  rm -f "$record"
  status=0
  fakeroot -- env RECORD="$record" FAKE_STATUS="${FAKE_STATUS:-0}" TMPDIR="$private_root" \
    PATH="${SEARCH_PATH:-$fakes:$PATH}" /bin/sh "$helper" "$@" >"$work/out" 2>&1 || status=$?
  if [ -n "$(ls -A "$private_root")" ]; then
    fail "a private folder is left after: $*"
    rm -rf "${private_root:?}"/*
  fi
}
nothing_installed() { # WHAT
  if [ -e "$record" ]; then fail "$1: an installer ran"; fi
}

# 2. Arguments: the digest must be 64 lower-case hex digits and the package a regular file.
good_digest=$(digest_of "$glimmora_deb")
upper_digest=$(echo "$good_digest" | tr a-f A-F)
while IFS='|' read -r what package digest; do
  if [ -z "$package" ]; then
    run_helper
  else
    run_helper "$package" "$digest"
  fi
  expect_status 4 "$status" "$what"
  nothing_installed "$what"
done <<EOF_CASES
no arguments||
upper-case digest|$glimmora_deb|$upper_digest
short digest|$glimmora_deb|${good_digest:1}
non-hex digest|$glimmora_deb|${good_digest:1}g
missing package|$work/downloads/missing.deb|$good_digest
package is a folder|$work/downloads|$good_digest
EOF_CASES
run_helper "$glimmora_deb" "$good_digest" extra
expect_status 4 "$status" "three arguments"
nothing_installed "three arguments"

# 3. A digest that is not the package's: refused, nothing installed.
run_helper "$glimmora_deb" "$(digest_of "$other_deb")"
expect_status 2 "$status" "wrong digest"
nothing_installed "wrong digest"

# 4. Another package's own digest: refused for its name, nothing installed.
run_helper "$other_deb" "$(digest_of "$other_deb")"
expect_status 3 "$status" "another package"
nothing_installed "another package"
garbage=$work/downloads/garbage.deb
echo "not a package" > "$garbage"
run_helper "$garbage" "$(digest_of "$garbage")"
expect_status 3 "$status" "not a package at all"
nothing_installed "not a package at all"

# 5. The right package: apt-get gets the private copy (absolute path, not the download), in a
# folder only its owner may enter, and that folder is gone afterwards.
check_installed_copy() { # TOOL EXPECTED_ARGS_PREFIX WHAT
  if [ ! -f "$record" ]; then
    fail "$3: no installer ran"
    return
  fi
  local args copy
  grep -qx "tool $1" "$record" || fail "$3: $(head -1 "$record"), expected $1"
  args=$(sed -n 's/^args //p' "$record")
  copy=${args##* }
  [ "${args% *}" = "$2" ] || fail "$3: installer arguments '$args'"
  case $copy in
    /*) ;;
    *) fail "$3: '$copy' is not an absolute path" ;;
  esac
  [ "$copy" != "$glimmora_deb" ] || fail "$3: the download itself was installed"
  grep -qx "mode 700" "$record" || fail "$3: private folder $(grep '^mode' "$record")"
  grep -qx "digest $good_digest" "$record" || fail "$3: the installed copy differs"
  [ ! -e "$(dirname "$copy")" ] || fail "$3: the private folder $(dirname "$copy") is left"
}
run_helper "$glimmora_deb" "$good_digest"
expect_status 0 "$status" "right package"
check_installed_copy apt-get "install -y --no-install-recommends" "right package"
[ -f "$glimmora_deb" ] || fail "right package: the download was moved away"

# The installer's failure is the helper's status, and the folder still goes.
FAKE_STATUS=100 run_helper "$glimmora_deb" "$good_digest"
expect_status 100 "$status" "installer fails"
check_installed_copy apt-get "install -y --no-install-recommends" "installer fails"

# Without apt-get, dpkg installs the copy.
SEARCH_PATH=$no_apt run_helper "$glimmora_deb" "$good_digest"
expect_status 0 "$status" "without apt-get"
check_installed_copy dpkg "-i" "without apt-get"

if [ "$failures" -ne 0 ]; then
  cat "$work/out" >&2
  exit 1
fi
echo "update helper: all checks passed"
