#!/usr/bin/env bash
# Figures of the Windows program under Wine, run by hand (not by scripts/test):
#   - lumirack.exe stripped, in bytes;
#   - start to login window: from starting lumirack.exe to the login window shown, the median of
#     nine starts (the login address refuses, so the window stays);
#   - resident memory of lumirack.exe while it monitors the stand-in (new requests every 200 ms,
#     polled every 100 ms), after 20 s.
# The executables are measured stripped, as scripts/package-windows ships them: Wine copies an
# image's debug sections into memory with the rest, about 21 MB for lumirack.exe. Beside each
# figure stands the same figure of bench/bare_window.cpp, a window and nothing else, built here
# with the same flags: what Wine itself costs a program with a window.
#
#   bench/windows_program.sh [BUILD_WINDOWS] [SIM_PROGRAM]
#
# Needs the Windows build (with window_driver.exe) and the Linux lumirack-sim. Makes its own
# display and Wine prefix, and stops everything it started.
set -uo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build-windows}")"
sim_program="$(realpath "${2:-build/lumirack-sim}")"
if [ -z "${LUMIRACK_BENCH_DISPLAY:-}" ]; then
  exec env LUMIRACK_BENCH_DISPLAY=1 tests/win32/with_display.sh bash "$0" "$build" "$sim_program"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/lumirack-bench-win.XXXXXX")"
sim_pid="" program_pid=""
source scripts/lib/wine.sh
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  wine_stop
  rm -rf "$work"
}
trap cleanup EXIT

wine_start

win() { LC_ALL=zh_CN.UTF-8 wine "$@"; }
drive() { win "$build/window_driver.exe" "$@" | tr -d '\r'; }
now_ms() { date +%s%3N; }

portable="$work/program"
mkdir -p "$portable"
for program in lumirack lumirack-login; do
  x86_64-w64-mingw32-strip --strip-all -o "$portable/$program.exe" "$build/$program.exe"
done
echo "lumirack.exe stripped: $(stat -c %s "$portable/lumirack.exe") bytes"
x86_64-w64-mingw32-g++-posix -O2 -municode -mwindows -static -static-libgcc -static-libstdc++ -s \
  -o "$work/bare_window.exe" bench/bare_window.cpp

resident() {  # PID: resident and proportional memory, in MB
  awk '/^Rss:/{r=$2} /^Pss:/{p=$2} END{printf "%d MB, proportional %d MB", r/1024, p/1024}' \
    "/proc/$1/smaps_rollup"
}

# Prints the median and the nine times from starting COMMAND to its window shown, as the program
# itself tells on standard error ("shown ... at MS", lumirack with --verbose); closes the window
# whose title begins with TITLE each time.
time_to_window() {  # TITLE COMMAND...
  local title=$1 times=() sorted shown
  shift
  for _ in 1 2 3 4 5 6 7 8 9; do
    local started=$(now_ms)
    LC_ALL=zh_CN.UTF-8 wine "$@" >/dev/null 2>"$work/shown.err" &
    program_pid=$!
    shown=""
    for _ in $(seq 600); do
      shown=$(sed -n 's/^.*shown .* at \([0-9]*\)\r\{0,1\}$/\1/p' "$work/shown.err" | head -n 1)
      [ -n "$shown" ] && break
      sleep 0.05
    done
    times+=($((${shown:-0} - started)))
    drive close "$title"
    wait "$program_pid"
    program_pid=""
  done
  sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  echo "median ${sorted[4]} ms (${times[*]})"
}

# The login window's title begins 请登录QQ; a refused login address keeps it up.
echo "start to login window: $(time_to_window 请登录QQ "$portable/lumirack.exe" --verbose \
  --login-host 127.0.0.1:1 --service-host 127.0.0.1:1)"
echo "start to a bare window: $(time_to_window BareWindow "$work/bare_window.exe")"

LC_ALL=zh_CN.UTF-8 wine "$work/bare_window.exe" >/dev/null 2>&1 &
program_pid=$!
drive wait BareWindow >/dev/null
sleep 2
echo "resident, a bare window: $(resident "$(pgrep -f 'bare_window.exe' | head -n 1)")"
drive close BareWindow
wait "$program_pid"
program_pid=""
# Wine's own notepad: a small program with an edit box, menus and Chinese text.
LC_ALL=zh_CN.UTF-8 wine notepad >/dev/null 2>&1 &
program_pid=$!
sleep 4
notepad=$(pgrep -f -i 'notepad.exe' | head -n 1)
echo "resident, Wine's notepad: $(resident "$notepad")"
kill -9 "$notepad" "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null
program_pid=""

"$sim_program" --port 0 --redirect-sign-in --arrival-ms 200 >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^listening on ' "$work/sim.out" && break; sleep 0.1; done
sim="$(sed -n 's/^listening on //p' "$work/sim.out" | head -n 1)"
LC_ALL=zh_CN.UTF-8 wine "$portable/lumirack.exe" --login-host "$sim" --service-host "$sim" >/dev/null 2>&1 &
program_pid=$!
drive wait 提示 >/dev/null && drive ok 提示
drive wait "Lumirack - " >/dev/null
drive click "Lumirack - " 40 224
drive wait 监控频率 >/dev/null
drive set 监控频率 80 20 100
drive click 监控频率 228 20
sleep 20
decided=$(curl -s "http://$sim/sim/decisions" | grep -o '"seq"' | wc -l)
# Resident counts every page of Wine's own libraries the process maps; proportional shares those
# with the other Wine processes of the prefix.
echo "resident while monitoring: $(resident "$program_pid") ($decided requests decided in 20 s)"
drive close "Lumirack - "
wait "$program_pid"
program_pid=""
