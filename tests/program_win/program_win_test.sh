#!/usr/bin/env bash
# The Windows program end to end under Wine, as a user runs it: lumirack.exe and
# lumirack-login.exe copied into a folder of their own (the portable layout, which keeps its
# files beside them), signed in through the real lumirack-login.exe at a lumirack-sim whose login
# address signs in by a redirect, then the monitor window driven by the messages its controls
# answer (window_driver.exe). Runs on the display that tests/win32/with_display.sh gives it, in
# a Wine prefix of its own. Everything started here is stopped here, by process id.
#
#   program_win_test.sh BUILD_WINDOWS SIM_PROGRAM CASE
set -uo pipefail
build=$1
sim_program=$2
case_name=$3
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/lumirack-program-win.XXXXXX")"
sim_pid="" program_pid=""
source "$source_dir/scripts/lib/wine.sh"

cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  wine_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAILED: $*" >&2
  [ -s "$work/program.err" ] && { echo "--- program stderr:" >&2; cat "$work/program.err" >&2; }
  exit 1
}

# A prefix of its own, made on this display: in one made without a display the browser control
# of lumirack-login.exe never signs in.
wine_start

# Wine alone runs in the Chinese locale: it draws and converts Chinese text only there.
win() { LC_ALL=zh_CN.UTF-8 wine "$@"; }
drive() { win "$build/window_driver.exe" "$@" | tr -d '\r'; }

# The GBK bytes of a UTF-8 text, with \r\n written as CR LF.
gbk() { printf '%b' "$1" | iconv -f UTF-8 -t GBK; }

# Waits up to 60 s for a shell condition.
wait_for() {
  local i
  for i in $(seq 600); do
    sh -c "$1" && return 0
    sleep 0.1
  done
  return 1
}

start_sim() {
  cat >"$work/scenario.json" <<'JSON'
{"messages": [
  {"seq": "903", "uin": "30003", "group": "300001", "answer": "hi"},
  {"seq": "902", "uin": "20002", "group": "300001", "answer": "hi"},
  {"seq": "901", "uin": "10001", "group": "300001", "answer": "hi"}
], "keepDecided": false}
JSON
  "$sim_program" --port 0 --redirect-sign-in --scenario "$work/scenario.json" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  wait_for "grep -q '^listening on ' '$work/sim.out'" || fail "lumirack-sim did not start"
  SIM="$(sed -n 's/^listening on //p' "$work/sim.out" | head -n 1)"
}

# A portable copy of the two programs.
PORTABLE="$work/程序"
install_portable() {
  mkdir -p "$PORTABLE"
  cp "$build/lumirack.exe" "$build/lumirack-login.exe" "$PORTABLE/"
}

start_program() {
  win "$PORTABLE/lumirack.exe" --login-host "$SIM" --service-host "$SIM" \
    >"$work/program.out" 2>"$work/program.err" &
  program_pid=$!
}

wait_exit() {
  wait_for "! kill -0 $program_pid 2>/dev/null" || fail "the program did not end"
  EXIT_STATUS=0
  wait "$program_pid" || EXIT_STATUS=$?
  program_pid=""
}

MONITOR="Lumirack - "

# The login window signs in by itself at the stand-in; 登陆成功！ answered, the monitor window.
sign_in() {
  local box
  box="$(drive wait 提示)" || fail "no sign-in"
  grep -qx '登陆成功！' <<<"$box" || fail "the box says: $box"
  drive ok 提示 || fail "the box has no button"
  drive wait "$MONITOR" >/dev/null || fail "no monitor window"
}

# The group 300001 and a blacklist of 20002 typed, then 开始 and the interval in its dialog.
start_polling() {
  drive set "$MONITOR" 60 50 300001 || fail "no group box"     # 编辑框群号 at 48,40
  drive set "$MONITOR" 220 50 20002 || fail "no blacklist box" # 编辑框黑名单 at 208,32
  drive click "$MONITOR" 40 224 || fail "no start button"      # 按钮1 at 8,208
  drive wait 监控频率 >/dev/null || fail "no frequency dialog"
  drive set 监控频率 80 20 100 || fail "no interval box"        # 编辑框频率 at 72,8
  drive click 监控频率 228 20 || fail "no OK button"            # 按钮1 at 208,8
  drive gone 监控频率 || fail "the frequency dialog stayed"
}

decisions() { curl -s "http://$SIM/sim/decisions" | grep -c '"seq"' || true; }
wait_decisions() {
  wait_for "[ \$(curl -s http://$SIM/sim/decisions | grep -c '\"seq\"') -ge $1 ]" ||
    fail "the stand-in did not take $1 decisions"
}

# What the three messages give with 20002 on the blacklist, in order.
expected_lines() {
  gbk '同意QQ：30003加入QQ群：300001成功\r\n拒绝黑名单QQ：20002加入QQ群：300001成功\r\n同意QQ：10001加入QQ群：300001成功\r\n'
}

run_logs() { find "$PORTABLE" -maxdepth 1 -name '运行记录*.ini' | sort; }
journals() { find "$PORTABLE" -maxdepth 1 -name '.lumirack-*.journal' | grep -c . || true; }

# The files a close leaves: the pointer, the group's settings and lists, one run log.
check_files() {
  cmp <(gbk '[配置项]\r\n配置读取=300001\r\n') "$PORTABLE/配置.ini" || fail "the pointer differs"
  cmp <(gbk '[配置]\r\n群号=300001\r\n问题=\r\n答案=\r\n理由=\r\n') "$PORTABLE/300001/config.ini" ||
    fail "the group's settings differ"
  cmp <(printf '20002\r\n') "$PORTABLE/300001/黑名单.ini" || fail "the blacklist differs"
  cmp <(printf '') "$PORTABLE/300001/白名单.ini" || fail "the whitelist differs"
  local logs
  logs="$(run_logs)"
  [ "$(grep -c . <<<"$logs")" -eq 1 ] || fail "one run log expected: $logs"
  cmp <(expected_lines) "$logs" || fail "the run log differs"
  [ "$(journals)" -eq 0 ] || fail "a journal was left"
}

# Signs in, polls, sees the decisions in the results box, and the close box saves everything.
case_signs_in_polls_and_closes() {
  start_sim
  install_portable
  start_program
  sign_in
  start_polling
  wait_decisions 3
  local shown
  wait_for "[ \$(LC_ALL=zh_CN.UTF-8 wine '$build/window_driver.exe' text '$MONITOR' 20 260 | grep -c 成功) -ge 3 ]" ||
    fail "the results box shows: $(drive text "$MONITOR" 20 260)"
  shown="$(drive text "$MONITOR" 20 260)"
  [ "$shown" = "$(expected_lines | iconv -f GBK -t UTF-8 | tr -d '\r')" ] ||
    fail "the results box shows: $shown"
  drive close "$MONITOR"
  wait_exit
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
  check_files
  [ ! -s "$work/program.err" ] || fail "the program wrote on stderr"
}

# taskkill /F mid-run: the journal keeps the lines, and the next start makes them the run log.
case_a_killed_run_loses_no_line() {
  start_sim
  install_portable
  start_program
  sign_in
  start_polling
  wait_decisions 3
  local windows_pid
  windows_pid="$(drive pid "$MONITOR")" || fail "no process id"
  win taskkill /F /PID "$windows_pid" >/dev/null 2>&1 || fail "taskkill failed"
  wait_exit
  [ "$(journals)" -eq 1 ] || fail "no journal after the kill"
  [ -z "$(run_logs)" ] || fail "a run log before the restart"
  start_program
  wait_for "[ -n \"\$(find '$PORTABLE' -maxdepth 1 -name '运行记录*.ini')\" ]" ||
    fail "the restart made no run log"
  cmp <(expected_lines) "$(run_logs)" || fail "the recovered run log differs"
  [ "$(journals)" -eq 0 ] || fail "the journal is still there"
  sign_in
  drive close "$MONITOR"
  wait_exit
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after the restart"
}

# The end of the user's session, as the system tells every top-level window: the profile and the
# run log are on disk before the handler returns.
case_the_end_of_the_session_saves_first() {
  start_sim
  install_portable
  start_program
  sign_in
  start_polling
  wait_decisions 3
  drive endsession "$MONITOR" || fail "no window to tell"
  check_files
  wait_exit
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
}

fetches() { curl -s "http://$SIM/sim/requests" | grep -c '"target": "/cgi-bin/sys_msg/getmsg' || true; }

# The window answers at once while a poll waits 8 s for the service's reply, and the close that
# follows loses nothing.
case_answers_during_a_slow_poll() {
  start_sim
  install_portable
  start_program
  sign_in
  start_polling
  wait_decisions 3
  curl -s -o /dev/null -X POST "http://$SIM/sim/fault" \
    -d '{"endpoint":"getmsg","kind":"delay","delayMs":8000}'
  local since
  since=$(fetches)
  wait_for "[ \$(curl -s http://$SIM/sim/requests | grep -c '\"target\": \"/cgi-bin/sys_msg/getmsg') -gt $since ]" ||
    fail "no poll came"
  drive probe "$MONITOR" 3000 250 || fail "the window did not answer during the poll"
  curl -s -o /dev/null -X POST "http://$SIM/sim/fault" -d '{"endpoint":"getmsg","kind":"none"}'
  drive close "$MONITOR"
  wait_exit
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
  check_files
}

# --version and --export-csv print and write as on Linux, with no window.
case_prints_and_exports_as_on_linux() {
  install_portable
  win "$PORTABLE/lumirack.exe" --version >"$work/version" 2>"$work/program.err" ||
    fail "--version failed"
  tr -d "\r" <"$work/version" | grep -Eqx 'lumirack [0-9]+\.[0-9]+\.[0-9]+' || fail "--version says: $(cat "$work/version")"
  cp "$source_dir"/tests/data/run_log/*.ini "$PORTABLE/"
  win "$PORTABLE/lumirack.exe" --export-csv "$(winepath -w "$work/record.csv" 2>/dev/null)" \
    2>"$work/program.err" || fail "the export failed"
  cmp "$work/record.csv" "$source_dir/tests/data/record_csv/run_log.csv" || fail "the table differs"
  win "$PORTABLE/lumirack.exe" --export-csv - >"$work/stdout.csv" 2>"$work/program.err" ||
    fail "the export to the standard output failed"
  cmp "$work/stdout.csv" "$source_dir/tests/data/record_csv/run_log.csv" || fail "the output differs"
  [ ! -s "$work/program.err" ] || fail "the program wrote on stderr"
}

"case_$case_name"
echo "PASSED: $case_name"
