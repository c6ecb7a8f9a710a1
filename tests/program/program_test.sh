#!/usr/bin/env bash
# The installed shape of the program end to end, on a virtual X display: lumirack starts
# lumirack-login, which signs in on the stand-in's page; the session crosses back, the monitor
# window polls the stand-in, and the files land in the program's folder.
#   tests/program/program_test.sh BUILD CASE
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/drive.sh
drive_init "$1"
case_name="$2"

fail() {
  echo "FAILED: $*" >&2
  [ -n "${PROGRAM_ERR:-}" ] && [ -s "$PROGRAM_ERR" ] && { echo "--- program stderr:" >&2; cat "$PROGRAM_ERR" >&2; }
  exit 1
}

# The GBK bytes of a UTF-8 text, with \r\n written as CR LF.
gbk() { printf '%b' "$1" | iconv -f UTF-8 -t GBK; }

scenario() {
  cat >"$DRIVE_TEMP/scenario.json" <<'JSON'
{"messages": [
  {"seq": "903", "uin": "30003", "group": "300001", "answer": "hi"},
  {"seq": "902", "uin": "20002", "group": "300001", "answer": "hi"},
  {"seq": "901", "uin": "10001", "group": "300001", "answer": "hi"}
], "keepDecided": false}
JSON
  echo "$DRIVE_TEMP/scenario.json"
}

# What the three messages above give, in order, with nothing on the lists.
expected_lines() {
  gbk '同意QQ：30003加入QQ群：300001成功\r\n同意QQ：20002加入QQ群：300001成功\r\n同意QQ：10001加入QQ群：300001成功\r\n'
}

# wait_exit PID: waits for the program to end; its exit status in EXIT_STATUS.
wait_exit() {
  EXIT_STATUS=0
  drive_wait "$DRIVE_TIMEOUT" sh -c "! kill -0 $1 2>/dev/null" || fail "the program did not end"
  wait "$1" || EXIT_STATUS=$?
}

run_logs() { find "$1" -maxdepth 1 -name '运行记录*.ini' | sort; }

# Signs in through lumirack-login, polls, and a close writes the profile and the run log.
case_signs_in_polls_and_logs() {
  drive_display
  drive_sim --scenario "$(scenario)"
  local program="$DRIVE_TEMP/program"
  drive_install "$program"
  drive_start "$program"
  drive_sign_in
  drive_start_polling 100
  drive_wait "$DRIVE_TIMEOUT" sh -c "[ \$(curl -s $SIM_URL/sim/decisions | grep -c '\"ec\": 0') -eq 3 ]" ||
    fail "the stand-in did not take three decisions"
  # A process of the program that still carried the browser engine would show it here.
  ! grep -q -i webengine "/proc/$PROGRAM_PID/maps" || fail "the monitoring process maps the engine"
  [ -z "$(pgrep -P "$PROGRAM_PID" || true)" ] || fail "the login process is still running"

  sleep 0.3  # a few more ticks, which find nothing
  xdotool windowactivate --sync "$MONITOR_WINDOW" key Escape
  wait_exit "$PROGRAM_PID"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
  local logs
  logs="$(run_logs "$program")"
  [ "$(echo "$logs" | grep -c .)" -eq 1 ] || fail "one run log expected: $logs"
  cmp <(expected_lines) "$logs" || fail "the run log differs"
  [ -f "$program/配置.ini" ] && [ -f "$program/通用配置/config.ini" ] || fail "no profile saved"
  [ ! -s "$PROGRAM_ERR" ] || fail "the program wrote on stderr"
}

# A normal start prints nothing on the terminal up to the login window: the page's request at the
# stand-in shows that the login window is up. What comes later is not this test's business, so
# the program is killed outright once stderr has been read.
case_starts_quietly() {
  export QT_QPA_PLATFORM=offscreen
  drive_sim
  local program="$DRIVE_TEMP/program"
  drive_install "$program"
  drive_start "$program"
  drive_wait "$DRIVE_TIMEOUT" sh -c "curl -s $SIM_URL/sim/requests | grep -q /cgi-bin/xlogin" ||
    fail "the login window did not ask for the login page"
  local said
  said="$(cat "$PROGRAM_ERR")"
  kill -9 "$PROGRAM_PID"
  [ -z "$said" ] || { echo "--- program stderr:" >&2; echo "$said" >&2; fail "the start was not quiet"; }
  PROGRAM_ERR=""
}

# Installed as a package installs it (lumirack-login in libexec/), the program keeps its files in
# $XDG_DATA_HOME/lumirack, never beside itself, even where its own folder can be written.
case_installed_keeps_files_in_xdg_data_home() {
  drive_display
  drive_sim --scenario "$(scenario)"
  local prefix="$DRIVE_TEMP/usr" data="$DRIVE_TEMP/data"
  drive_install_prefix "$prefix"
  [ -w "$prefix/bin" ] || fail "the installed program's folder should be writable for this test"
  XDG_DATA_HOME="$data" drive_start "$prefix/bin"
  drive_sign_in
  drive_start_polling 100
  drive_wait "$DRIVE_TIMEOUT" sh -c "[ \$(curl -s $SIM_URL/sim/decisions | grep -c '\"ec\": 0') -eq 3 ]" ||
    fail "the stand-in did not take three decisions"
  xdotool windowactivate --sync "$MONITOR_WINDOW" key Escape
  wait_exit "$PROGRAM_PID"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
  [ -d "$data/lumirack" ] || fail "no data folder $data/lumirack"
  local logs
  logs="$(run_logs "$data/lumirack")"
  [ "$(echo "$logs" | grep -c .)" -eq 1 ] || fail "one run log expected in $data/lumirack: $logs"
  cmp <(expected_lines) "$logs" || fail "the run log differs"
  [ -f "$data/lumirack/配置.ini" ] && [ -f "$data/lumirack/通用配置/config.ini" ] ||
    fail "no profile saved in $data/lumirack"
  [ "$(ls "$data")" = lumirack ] || fail "more than lumirack/ in \$XDG_DATA_HOME: $(ls "$data")"
  local stray
  stray="$(find "$prefix" -name '*.ini' -o -name '通用配置')"
  [ -z "$stray" ] || fail "files beside the installed program: $stray"
  [ ! -s "$PROGRAM_ERR" ] || fail "the program wrote on stderr"
}

"case_$case_name"
echo "PASSED: $case_name"
