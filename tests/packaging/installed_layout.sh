# shellcheck shell=bash
# Checks shared by the install and package tests, sourced by them. check_layout ROOT PREFIX
# BUILD_FONTS checks the tree under ROOT whose files name PREFIX as their place (ROOT/usr after
# cmake --install, /usr inside a package), against the build folder's fonts.

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

file_list() { (cd "$1" && find . -type f | LC_ALL=C sort); }
# Files and links alike.
entry_list() { (cd "$1" && find . \( -type f -o -type l \) | LC_ALL=C sort); }

check_layout() {
  local root=$1 prefix=$2 build_fonts=$3 usr
  usr=$root/usr

  local programs
  programs=$(cd "$usr/bin" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
  [ "$programs" = "glimmora glimmora-device-sim glimmora-export glimmora-host " ] ||
    fail "programs installed: $programs"

  local fonts=$usr/share/glimmora/fonts
  if [ -d "$fonts" ]; then
    # The build's fonts, but Debian's own ones are links and their licences stay with Debian.
    local expected
    expected=$(file_list "$build_fonts" | grep -Ev '^\./licences/(Roboto|RampartOne)\.txt$')
    [ "$(entry_list "$fonts")" = "$expected" ] ||
      fail "installed fonts differ from the build's: $(entry_list "$fonts" | tr '\n' ' ')"
    local font target
    for font in Roboto-Black.ttf Roboto-Regular.ttf Roboto-Medium.ttf Roboto-Bold.ttf \
        RampartOne-Regular.ttf; do
      if [ -L "$fonts/$font" ] && [[ $(readlink "$fonts/$font") != /* ]]; then
        # Where the link leads once installed under PREFIX.
        target=$(realpath -m "$prefix/share/glimmora/fonts/$(readlink "$fonts/$font")")
        [[ $target == /usr/share/fonts/truetype/* && -f $target ]] ||
          fail "$font leads to $target, not to a font of Debian's"
      else
        fail "$font is not a relative link to Debian's font"
      fi
    done
    [ -z "$(find "$fonts" -type f -name 'Roboto*' -o -type f -name 'Rampart*')" ] ||
      fail "copies of Debian's fonts are installed"
    [ -s "$fonts/licences/audiowide.txt" ] || fail "no licence text in $fonts/licences"
  else
    fail "no $fonts"
  fi
  [ ! -e "$usr/bin/fonts" ] || fail "fonts are still installed into bin"

  local desktop=$usr/share/applications/glimmora.desktop
  if [ -f "$desktop" ]; then
    grep -qx "Exec=glimmora" "$desktop" || fail "desktop entry does not start glimmora"
    grep -qx "Icon=glimmora" "$desktop" || fail "desktop entry names another icon"
    if command -v desktop-file-validate >/dev/null 2>&1; then
      desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the entry"
    else
      echo "desktop-file-validate missing: the entry is not validated" >&2
    fi
  else
    fail "no desktop entry"
  fi

  local icon=$usr/share/icons/hicolor/512x512/apps/glimmora.png
  [ "$(head -c 8 "$icon" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "no PNG icon at $icon"
  [ -s "$usr/share/doc/glimmora/copyright" ] || fail "no copyright file"
  gzip -t "$usr/share/doc/glimmora/changelog.gz" 2>/dev/null || fail "no changelog.gz"
  local page
  for page in glimmora glimmora-host glimmora-export glimmora-device-sim; do
    if gzip -t "$usr/share/man/man1/$page.1.gz" 2>/dev/null; then
      zcat "$usr/share/man/man1/$page.1.gz" | grep -q "^$page \\\\- " ||
        fail "manual page of $page names another program"
    else
      fail "no manual page for $page"
    fi
  done

  local helper=$usr/libexec/glimmora/glimmora-install-update
  if [ -f "$helper" ]; then
    [ "$(stat -c %a "$helper")" = 755 ] || fail "helper mode $(stat -c %a "$helper")"
  else
    fail "no update helper at $helper"
  fi
  local policy=$usr/share/polkit-1/actions/app.glimmora.install-update.policy
  local exec_path="$prefix/libexec/glimmora/glimmora-install-update"
  grep -q "org.freedesktop.policykit.exec.path\">$exec_path<" "$policy" 2>/dev/null ||
    fail "polkit policy does not name $exec_path"
  if command -v xmllint >/dev/null 2>&1; then
    xmllint --noout --nonet "$policy" || fail "polkit policy is not well-formed XML"
  fi

  local help status=0
  help=$("$usr/bin/glimmora-export" --help 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "installed glimmora-export --help: exit $status"
  case $help in
    "usage: glimmora-export EVENT_FOLDER DESTINATION"*) ;;
    *) fail "installed glimmora-export --help printed: $help" ;;
  esac
  # The installed programs read the fonts from the installed data folder.
  echo "$help" | grep -qx "Design fonts: $(realpath "$fonts")" ||
    fail "installed glimmora-export does not use $fonts: $help"

  for unwanted in glimmora-dev-gateway glimmora-branding glimmora-frames; do
    [ -z "$(find "$root" -name "$unwanted*")" ] || fail "$unwanted is installed"
  done
  [ -z "$(find "$root" -name 'test_*' -o -name 'bench_*')" ] || fail "tests or benches installed"
}
