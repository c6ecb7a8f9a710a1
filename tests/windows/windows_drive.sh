# Windows of Windows programs under Wine, for the package checks: a virtual display with a window
# manager, and the probe that finds windows by title and reads or closes them by messages.
# Sourced by scripts; Wine must be running (scripts/lib/wine.sh).
#
#   source tests/windows/windows_drive.sh
#   drive_display_start DIR   # Xvfb and openbox; DISPLAY exported; their ids added to DRIVE_PIDS
#   drive_probe_build DIR     # DIR/probe.exe from tests/windows/window_probe.cpp
#   probe texts "Lumirack - " 30
#   drive_stop                # stops what drive_display_start started, by process id

DRIVE_PIDS=()
DRIVE_PROBE=""

drive_display_start() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
  DRIVE_PIDS+=($!)
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
  [ -s "$1/display" ] || return 1
  export DISPLAY=":$(head -n 1 "$1/display")"
  # A window manager: without one, Wine waits two seconds for every window it hides.
  openbox >/dev/null 2>&1 &
  DRIVE_PIDS+=($!)
}

drive_probe_build() {
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  DRIVE_PROBE="$1/probe.exe"
  x86_64-w64-mingw32-g++-posix -std=c++20 -municode -static -O2 -DUNICODE -D_UNICODE \
    "$root/tests/windows/window_probe.cpp" -o "$DRIVE_PROBE"
}

# The probe in the Chinese locale (Wine reads the titles' Chinese only there); lines without CR.
probe() { LC_ALL=zh_CN.UTF-8 wine "$DRIVE_PROBE" "$@" 2>/dev/null | tr -d '\r'; }

drive_stop() {
  local pid
  for pid in "${DRIVE_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${DRIVE_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  DRIVE_PIDS=()
}
