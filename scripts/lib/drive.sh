# Drives the real program on a virtual X display, as a user would: sign in on the stand-in's
# login page, dismiss "登陆成功！", press 开始 and give the interval. Sourced by scripts and tests;
# needs Xvfb, openbox and xdotool (scripts/install-deps).
#
#   source scripts/lib/drive.sh
#   drive_init build              # the build folder; everything started is stopped at exit
#   drive_display                 # Xvfb and openbox on a free display
#   drive_sim --arrival-ms 1000   # lumirack-sim, signing in by itself; SIM_HOST, SIM_URL
#   drive_install "$dir"          # a portable copy of the program: its folder is the data folder
#   drive_install_prefix "$prefix"  # or an installed one (cmake --install): bin/, libexec/, share/
#   drive_start "$dir"            # DIR/lumirack against the stand-in; PROGRAM_PID
#                                 # (an installed program: drive_start "$prefix/bin")
#   drive_sign_in                 # MONITOR_WINDOW once the monitor window is up
#   drive_start_polling 500
#
# Every wait gives up after DRIVE_TIMEOUT seconds (default 30) with a message on stderr.

DRIVE_TIMEOUT="${DRIVE_TIMEOUT:-30}"
DRIVE_PIDS=()
DRIVE_TEMP=""

drive_fail() {
  echo "drive: $*" >&2
  return 1
}

drive_cleanup() {
  local pid
  for pid in "${DRIVE_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  for pid in "${DRIVE_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  DRIVE_PIDS=()
  [ -n "$DRIVE_TEMP" ] && rm -rf "$DRIVE_TEMP"
  DRIVE_TEMP=""
}

# drive_init BUILD: remembers the build folder and stops whatever is started when the shell ends.
drive_init() {
  DRIVE_BUILD="$(cd "$1" && pwd)"
  DRIVE_TEMP="$(mktemp -d)"
  export LANG=C.UTF-8  # window names are UTF-8; xdotool reads them through the locale
  trap drive_cleanup EXIT
}

# drive_wait SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds.
drive_wait() {
  local deadline=$(($(date +%s) + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

drive_display() {
  local fifo="$DRIVE_TEMP/displayfd-$RANDOM"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >"$DRIVE_TEMP/xvfb.log" 2>&1 &
  DRIVE_PIDS+=($!)
  local number
  read -r -t "$DRIVE_TIMEOUT" number <"$fifo" || drive_fail "Xvfb did not start" || return 1
  export DISPLAY=":$number"
  openbox >"$DRIVE_TEMP/openbox.log" 2>&1 &
  DRIVE_PIDS+=($!)
  drive_wait "$DRIVE_TIMEOUT" xprop -root _NET_SUPPORTING_WM_CHECK ||
    drive_fail "openbox did not start" || return 1
  # openbox sets the property before it manages windows; the check window's name follows.
  drive_wait "$DRIVE_TIMEOUT" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

# drive_sim [OPTION]...: starts the stand-in with its login page signing in by itself.
drive_sim() {
  local out="$DRIVE_TEMP/sim.out"
  "$DRIVE_BUILD/lumirack-sim" --port 0 --auto-sign-in "$@" >"$out" 2>&1 &
  DRIVE_PIDS+=($!)
  drive_wait "$DRIVE_TIMEOUT" grep -q '^listening on ' "$out" ||
    drive_fail "lumirack-sim did not start" || return 1
  SIM_HOST="$(sed -n 's/^listening on //p' "$out" | head -n 1)"
  SIM_URL="http://$SIM_HOST"
}

# drive_install DIR: copies both executables into DIR, which then holds the program's files.
drive_install() {
  mkdir -p "$1"
  cp "$DRIVE_BUILD/lumirack" "$DRIVE_BUILD/lumirack-login" "$1/"
}

# drive_install_prefix PREFIX: installs the program as a package would, under PREFIX; it keeps
# its files in $XDG_DATA_HOME/lumirack. Start it with drive_start PREFIX/bin.
drive_install_prefix() {
  cmake --install "$DRIVE_BUILD" --prefix "$1" >"$DRIVE_TEMP/install.log" ||
    drive_fail "cmake --install failed: $(cat "$DRIVE_TEMP/install.log")"
}

# drive_start DIR [OPTION]...: starts DIR/lumirack (a portable copy, or the bin folder of an
# installed tree) against the stand-in; its standard error goes to the file PROGRAM_ERR.
drive_start() {
  local dir="$1"
  shift
  PROGRAM_ERR="$DRIVE_TEMP/stderr-$RANDOM.log"
  "$dir/lumirack" --login-host "$SIM_HOST" --service-host "$SIM_HOST" "$@" \
    >"$DRIVE_TEMP/stdout.log" 2>"$PROGRAM_ERR" &
  PROGRAM_PID=$!
  DRIVE_PIDS+=("$PROGRAM_PID")
}

# drive_window PATTERN: the id of the visible window whose name matches PATTERN, once it is up.
drive_window() {
  local id=""
  local deadline=$(($(date +%s) + DRIVE_TIMEOUT))
  while [ -z "$id" ]; do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
    [ -n "$id" ] && break
    [ "$(date +%s)" -lt "$deadline" ] || { drive_fail "no window named $1"; return 1; }
    sleep 0.1
  done
  echo "$id"
}

# drive_click WINDOW X Y: a left click at X, Y inside the window's client area.
drive_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# drive_sign_in: waits for the stand-in's sign-in, dismisses "登陆成功！" and waits for the
# monitor window (MONITOR_WINDOW).
drive_sign_in() {
  local box
  box="$(drive_window '^提示$')" || return 1
  xdotool windowactivate --sync "$box" key Return
  MONITOR_WINDOW="$(drive_window '^Lumirack - ')" || return 1
}

# drive_start_polling MS: 开始, the interval typed into the frequency dialog, 确定.
drive_start_polling() {
  local dialog
  drive_click "$MONITOR_WINDOW" 40 224  # 按钮1 at 8,208, 64 x 32
  dialog="$(drive_window '^监控频率')" || return 1
  xdotool windowactivate --sync "$dialog" type "$1"
  drive_click "$dialog" 228 20  # 按钮1 at 208,8, 40 x 24
  drive_wait "$DRIVE_TIMEOUT" sh -c "! xdotool search --onlyvisible --name '^监控频率' >/dev/null"
}

# drive_decisions: how many decisions the stand-in has taken or refused.
drive_decisions() {
  curl -s "$SIM_URL/sim/decisions" | grep -c '"seq"' || true
}

# drive_memory PID: "RSS PSS" in kB, summed over PID and every process below it.
drive_memory() {
  local pids=("$1") all=() pid rss=0 pss=0
  while [ ${#pids[@]} -gt 0 ]; do
    pid="${pids[0]}"
    pids=("${pids[@]:1}")
    all+=("$pid")
    pids+=($(pgrep -P "$pid" || true))
  done
  for pid in "${all[@]}"; do
    [ -r "/proc/$pid/smaps_rollup" ] || continue
    read -r r p < <(awk '/^Rss:/{r=$2} /^Pss:/{p=$2} END{print r+0, p+0}' \
      "/proc/$pid/smaps_rollup")
    rss=$((rss + r))
    pss=$((pss + p))
  done
  echo "$rss $pss"
}
