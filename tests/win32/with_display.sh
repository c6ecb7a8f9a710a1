#!/bin/bash
# Runs a command on an X display of its own, Xvfb with openbox, and stops both afterwards: the
# Win32 backend's windows need a display under Wine, and a window manager, without which Wine
# waits two seconds for every window it hides. The test executables run through it:
#
#   tests/win32/with_display.sh wine win32_tests.exe [ARG]...
#
# With LUMIRACK_WINE_DPI set (144 for 150 %), the Wine prefix's display scale is that for the
# command and back to Wine's own afterwards.
set -uo pipefail

temp="$(mktemp -d)"
pids=()
scale_key='HKCU\Control Panel\Desktop'
stop() {
  local pid
  if [ -n "${LUMIRACK_WINE_DPI:-}" ]; then
    wine reg delete "$scale_key" /v LogPixels /f >/dev/null 2>&1 || true
  fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$temp"
}
trap stop EXIT

mkfifo "$temp/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$temp/displayfd" >"$temp/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 number <"$temp/displayfd" || { echo "with_display: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
openbox >"$temp/openbox.log" 2>&1 &
pids+=($!)
# openbox sets the property before it manages windows; the check window's name follows.
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
if [ -n "${LUMIRACK_WINE_DPI:-}" ]; then
  wine reg add "$scale_key" /v LogPixels /t REG_DWORD /d "$LUMIRACK_WINE_DPI" /f >/dev/null 2>&1
fi
"$@"
