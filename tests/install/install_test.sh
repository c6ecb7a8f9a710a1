#!/usr/bin/env bash
# The installed tree: `cmake --install` into a temporary prefix, then one check.
#   tests/install/install_test.sh BUILD CASE
# LUMIRACK_VERSION, LUMIRACK_APP_ID and LUMIRACK_RELEASE_DATE come from CMake.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="$1"
case_name="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

install_into() {
  cmake --install "$build" --prefix "$1" "${@:2}" >"$prefix.log" 2>&1 ||
    { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install failed"; }
  rm -f "$prefix.log"
}

case_lays_out_the_tree() {
  install_into "$prefix/usr"
  local expected=(
    bin/lumirack
    libexec/lumirack/lumirack-login
    "share/applications/$LUMIRACK_APP_ID.desktop"
    "share/metainfo/$LUMIRACK_APP_ID.metainfo.xml"
    share/icons/hicolor/scalable/apps/lumirack.svg
    share/man/man1/lumirack.1.gz
    share/doc/lumirack/README.md
    share/doc/lumirack/SECURITY.md
    share/doc/lumirack/copyright
    share/doc/lumirack/changelog.gz
  )
  for size in 16 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/lumirack.png")
  done
  local missing=() path
  for path in "${expected[@]}"; do
    [ -f "$prefix/usr/$path" ] || missing+=("$path")
  done
  [ ${#missing[@]} -eq 0 ] || fail "not installed: ${missing[*]}"
  local unexpected
  unexpected="$(cd "$prefix/usr" && find . -type f | sed 's|^\./||' | sort |
    comm -23 - <(printf '%s\n' "${expected[@]}" | sort))"
  [ -z "$unexpected" ] || fail "installed but not expected: $unexpected"
  for size in 16 32 48 64 128 256; do
    local png="$prefix/usr/share/icons/hicolor/${size}x${size}/apps/lumirack.png"
    file -b "$png" | grep -q "PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
  done
  [ -x "$prefix/usr/bin/lumirack" ] && [ -x "$prefix/usr/libexec/lumirack/lumirack-login" ] ||
    fail "the programs are not executable"
}

case_validates_desktop_entry() {
  install_into "$prefix/usr"
  local entry="$prefix/usr/share/applications/$LUMIRACK_APP_ID.desktop"
  desktop-file-validate "$entry" || fail "desktop-file-validate"
  grep -qx 'Exec=lumirack' "$entry" || fail "Exec is not lumirack"
  grep -qx 'Icon=lumirack' "$entry" || fail "Icon is not lumirack"
}

case_validates_metainfo() {
  install_into "$prefix/usr"
  local metainfo="$prefix/usr/share/metainfo/$LUMIRACK_APP_ID.metainfo.xml"
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
  appstreamcli validate-tree --no-net "$prefix/usr" || fail "appstreamcli validate-tree"
  grep -q "<release version=\"$LUMIRACK_VERSION\" date=\"$LUMIRACK_RELEASE_DATE\">" "$metainfo" ||
    fail "the release is not $LUMIRACK_VERSION of $LUMIRACK_RELEASE_DATE"
}

# Installed elsewhere than it was configured for, the program still finds lumirack-login.
case_installed_program_runs() {
  install_into "$prefix/usr"
  [ "$("$prefix/usr/bin/lumirack" --version)" = "lumirack $LUMIRACK_VERSION" ] ||
    fail "--version says $("$prefix/usr/bin/lumirack" --version)"
  "$prefix/usr/bin/lumirack" --help | grep -q '^Usage: lumirack' || fail "--help"
}

case_sim_only_on_request() {
  install_into "$prefix/usr"
  [ ! -e "$prefix/usr/bin/lumirack-sim" ] || fail "the stand-in installed by default"
  install_into "$prefix/sim" --component sim
  [ -x "$prefix/sim/bin/lumirack-sim" ] || fail "component sim lacks lumirack-sim"
  [ "$(find "$prefix/sim" -type f | wc -l)" -eq 1 ] || fail "component sim holds more than the stand-in"
}

# The Debian changelog's top entry names this version and release day.
case_changelog_matches_the_version() {
  local top trailer
  top="$(head -n 1 data/changelog)"
  [[ "$top" == "lumirack ($LUMIRACK_VERSION) "* ]] || fail "changelog starts with: $top"
  trailer="$(grep -m 1 '^ -- ' data/changelog)"
  [ "$(date -u -d "${trailer#*>  }" +%F)" = "$LUMIRACK_RELEASE_DATE" ] ||
    fail "changelog dated ${trailer#*>  }, release $LUMIRACK_RELEASE_DATE"
}

case_manual_page_renders_cleanly() {
  install_into "$prefix/usr"
  man --warnings -E UTF-8 -l -Tutf8 "$prefix/usr/share/man/man1/lumirack.1.gz" >/dev/null 2>"$prefix/man.err" || true
  [ ! -s "$prefix/man.err" ] || fail "the manual page: $(cat "$prefix/man.err")"
}

"case_$case_name"
echo "PASSED: $case_name"
