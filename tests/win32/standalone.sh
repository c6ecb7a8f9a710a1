#!/bin/bash
# Builds the Win32 backend's tests with mingw-w64 alone, without CMake, and runs them under Wine
# on an Xvfb display of their own. For a machine without the Windows build folder; the CMake
# build (the windows preset) runs the same tests through ctest.
#
#   tests/win32/standalone.sh [OUT] [-- gtest options]
#
# OUT (default: a temporary folder) keeps the objects, GoogleTest and the Wine prefix between
# runs. Needs g++-mingw-w64-x86-64-posix, wine, wine64 and xvfb (scripts/install-deps). Everything
# it starts (Xvfb, the Wine server) is stopped at its end, by process id.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${1:-}"
[ "$out" = "--" ] && out=""
[ $# -gt 0 ] && [ "$1" != "--" ] && shift
[ "${1:-}" = "--" ] && shift
temporary=""
if [ -z "$out" ]; then
  out="$(mktemp -d)"
  temporary="$out"
fi
pids=()
stop() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -z "$temporary" ] || rm -rf "$temporary"
}
trap stop EXIT
mkdir -p "$out/obj"

cxx=x86_64-w64-mingw32-g++-posix
flags=(-std=c++20 -O1 -g0 -Wall -Wextra -Wpedantic -Werror -DUNICODE -D_UNICODE -DNOMINMAX
       -I"$root/src" -I"$here")
gtest=/usr/src/googletest/googletest

# GoogleTest, built once for the target.
for part in gtest-all gtest_main; do
  [ -f "$out/obj/$part.o" ] ||
    $cxx -std=c++20 -O1 -I"$gtest/include" -I"$gtest" -c "$gtest/src/$part.cc" -o "$out/obj/$part.o"
done

objects=()
for source in "$root"/src/ui/win32/{controls,desktop_win32,dpi,tray_win32,wide_text}.cpp \
              "$root"/src/ui/win32/{win32_toolkit,win32_window}.cpp \
              "$here"/{win32_window_test,run_aside_test}.cpp; do
  object="$out/obj/$(basename "$source" .cpp).o"
  $cxx "${flags[@]}" -I"$gtest/include" -c "$source" -o "$object"
  objects+=("$object")
done
x86_64-w64-mingw32-windres -I"$root/src/ui/win32" "$root/src/ui/win32/manifest.rc" \
  -O coff -o "$out/obj/manifest.o"
$cxx -static -static-libgcc -static-libstdc++ -o "$out/win32_tests.exe" "${objects[@]}" \
  "$out/obj/manifest.o" "$out/obj/gtest-all.o" "$out/obj/gtest_main.o" \
  -lcomctl32 -lcomdlg32 -limm32 -lgdi32 -lshell32 -luser32

# Wine in a prefix of the run's own, its server kept up so windows start at once.
export WINEPREFIX="$out/prefix" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
if [ ! -d "$WINEPREFIX" ]; then
  wine wineboot --init >/dev/null 2>&1
  wineserver -w
fi
wineserver -f -p >/dev/null 2>&1 &
pids+=($!)
rm -f "$out/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$out/display")"
# A window manager: without one, Wine waits two seconds for every window it hides.
openbox >/dev/null 2>&1 &
pids+=($!)
LC_ALL=zh_CN.UTF-8 wine wineboot >/dev/null 2>&1
# As a Chinese system runs it (Wine draws Chinese only in that locale), then once more where the
# system's font has no Chinese characters, so the fallback face is what draws them.
LC_ALL=zh_CN.UTF-8 wine "$out/win32_tests.exe" "$@"
wine "$out/win32_tests.exe" --gtest_filter=Win32WindowTest.BuildsTheWindowFromItsDefinition
