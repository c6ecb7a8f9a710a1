#!/usr/bin/env bash
# The installed shape of the program end to end, on a virtual X display: lumirack starts
# lumirack-login, which signs in on the stand-in's page; the session crosses back, the monitor
# window polls the stand-in, and the files land in the program's folder.
#   tests/program/program_test.sh BUILD CASE
set -euo pipefail
# A machine under load may take a while to start the browser engine.
export DRIVE_TIMEOUT="${DRIVE_TIMEOUT:-60}"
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

# Closes the monitor window as the Esc key does, and checks what the close left in DIR: the
# profile, one run log of the three lines, and nothing said on stderr.
close_and_check_files() {
  xdotool windowactivate --sync "$MONITOR_WINDOW" key Escape
  wait_exit "$PROGRAM_PID"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
  local logs
  logs="$(run_logs "$1")"
  [ "$(echo "$logs" | grep -c .)" -eq 1 ] || fail "one run log expected in $1: $logs"
  cmp <(expected_lines) "$logs" || fail "the run log differs"
  [ -f "$1/配置.ini" ] && [ -f "$1/通用配置/config.ini" ] || fail "no profile saved in $1"
  [ ! -s "$PROGRAM_ERR" ] || fail "the program wrote on stderr"
}

# Signs in through lumirack-login, polls, and a close writes the profile and the run log.
case_signs_in_polls_and_logs() {
  start_polling_three
  # A process of the program that still carried the browser engine would show it here.
  ! grep -q -i webengine "/proc/$PROGRAM_PID/maps" || fail "the monitoring process maps the engine"
  [ -z "$(pgrep -P "$PROGRAM_PID" || true)" ] || fail "the login process is still running"

  sleep 0.3  # a few more ticks, which find nothing
  close_and_check_files "$PROGRAM"
}

# Waits until the stand-in has taken N decisions.
wait_decisions() {
  drive_wait "$DRIVE_TIMEOUT" sh -c "[ \$(curl -s $SIM_URL/sim/decisions | grep -c '\"ec\": 0') -ge $1 ]" ||
    fail "the stand-in did not take $1 decisions"
}

# Makes every fetch of the messages from now on wait MS milliseconds before it is answered, and
# waits until one that arrived since waits: the program is then in the middle of a slow poll.
slow_fetch() {
  curl -s -o /dev/null -X POST "$SIM_URL/sim/fault" \
    -d "{\"endpoint\":\"getmsg\",\"kind\":\"delay\",\"delayMs\":$1}"
  SLOW_SINCE=$(fetches)
  drive_wait "$DRIVE_TIMEOUT" sh -c "[ \$(curl -s $SIM_URL/sim/requests | grep -c '\"target\": \"/cgi-bin/sys_msg/getmsg') -gt $SLOW_SINCE ]" ||
    fail "no poll came"
}

# Answers the fetches at once again.
fast_fetch() {
  curl -s -o /dev/null -X POST "$SIM_URL/sim/fault" -d '{"endpoint":"getmsg","kind":"none"}'
}

fetches() { curl -s "$SIM_URL/sim/requests" | grep -c '"target": "/cgi-bin/sys_msg/getmsg' || true; }

journals() { find "$1" -maxdepth 1 -name '.lumirack-*.journal' | grep -c . || true; }

# A portable copy of the program in PROGRAM, signed in to the stand-in offering the three
# messages.
start_signed_in() {
  drive_display
  drive_sim --scenario "$(scenario)"
  PROGRAM="$DRIVE_TEMP/program"
  drive_install "$PROGRAM"
  drive_start "$PROGRAM"
  drive_sign_in
}

# Signed in, and the three messages decided.
start_polling_three() {
  start_signed_in
  drive_start_polling 100
  wait_decisions 3
}


# --export-csv writes the table of the data folder's run logs and exits, with no display to start
# Qt on: Qt on xcb without a display would end the program, so a success shows Qt never started.
case_exports_the_record_without_a_display() {
  local program="$DRIVE_TEMP/program"
  drive_install "$program"
  cp tests/data/run_log/*.ini "$program/"
  local err="$DRIVE_TEMP/export.err"
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
    "$program/lumirack" --export-csv "$DRIVE_TEMP/record.csv" 2>"$err" ||
    fail "the export failed: $(cat "$err")"
  [ ! -s "$err" ] || fail "the export said: $(cat "$err")"
  cmp "$DRIVE_TEMP/record.csv" tests/data/record_csv/run_log.csv || fail "the table differs"
  if "$program/lumirack" --export-csv "$DRIVE_TEMP/missing/record.csv" 2>"$err"; then
    fail "an export to a missing folder succeeded"
  fi
  grep -q "^lumirack: cannot write $DRIVE_TEMP/missing/record.csv\$" "$err" ||
    fail "no reason given: $(cat "$err")"
  # "-" is the standard output; a journal that cannot be read is named and left out, and the
  # status says so.
  "$program/lumirack" --export-csv - >"$DRIVE_TEMP/stdout.csv" 2>"$err" ||
    fail "the export to the standard output failed: $(cat "$err")"
  cmp "$DRIVE_TEMP/stdout.csv" tests/data/record_csv/run_log.csv || fail "the output differs"
  [ ! -e "$program/-" ] || fail "the export made a file named -"
  mkfifo "$program/.lumirack-7.journal"
  local status=0
  "$program/lumirack" --export-csv - >"$DRIVE_TEMP/stdout.csv" 2>"$err" || status=$?
  [ "$status" -eq 3 ] || fail "exit status $status with a FIFO for a journal"
  grep -q "^lumirack: cannot read $program/.lumirack-7.journal: left out of the table\$" "$err" ||
    fail "the FIFO was not named: $(cat "$err")"
  cmp "$DRIVE_TEMP/stdout.csv" tests/data/record_csv/run_log.csv || fail "the rest was not exported"
}
# The next start makes the lines of a killed run a run log, and only then drops its journal.
case_a_killed_run_loses_no_line() {
  start_polling_three
  kill -9 "$PROGRAM_PID"
  wait_exit "$PROGRAM_PID"
  [ "$(journals "$PROGRAM")" -eq 1 ] || fail "no journal after the kill"
  [ -z "$(run_logs "$PROGRAM")" ] || fail "a run log before the restart"
  drive_start "$PROGRAM"
  drive_wait "$DRIVE_TIMEOUT" sh -c "[ -n \"\$(find '$PROGRAM' -maxdepth 1 -name '运行记录*.ini')\" ]" ||
    fail "the restart made no run log"
  cmp <(expected_lines) "$(run_logs "$PROGRAM")" || fail "the recovered run log differs"
  [ "$(journals "$PROGRAM")" -eq 0 ] || fail "the journal is still there"
}

# SIGTERM, as at a logout: the profile typed so far and the run log are saved, exit 0.
case_term_ends_the_run_as_the_close_box_does() {
  start_signed_in
  drive_click "$MONITOR_WINDOW" 120 84  # 编辑框问题 at 48,72
  xdotool type --delay 20 "abc"
  drive_start_polling 100
  wait_decisions 3
  kill -TERM "$PROGRAM_PID"
  wait_exit "$PROGRAM_PID"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
  cmp <(expected_lines) "$(run_logs "$PROGRAM")" || fail "the run log differs"
  grep -q $'^\xCE\xCA\xCC\xE2=abc\r$' "$PROGRAM/通用配置/config.ini" || fail "the question was not saved"
  [ "$(journals "$PROGRAM")" -eq 0 ] || fail "a journal was left"
  [ ! -s "$PROGRAM_ERR" ] || fail "the program wrote on stderr"
}

# A signal while a poll waits on a slow service ends the run within about a second; a second
# signal ends it at once, and the journal keeps what was shown.
case_signals_during_a_slow_poll() {
  start_polling_three
  slow_fetch 20000
  local started=$(date +%s%3N)
  kill -TERM "$PROGRAM_PID"
  wait_exit "$PROGRAM_PID"
  local took=$(($(date +%s%3N) - started))
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
  [ "$took" -lt 5000 ] || fail "the run took $took ms to end"
  cmp <(expected_lines) "$(run_logs "$PROGRAM")" || fail "the run log differs"

  # Again, with a second signal at once: nothing is saved, the journal keeps the lines.
  rm -f "$PROGRAM"/运行记录*.ini
  fast_fetch
  curl -s -o /dev/null -X POST "$SIM_URL/sim/scenario" -d @"$(scenario)"
  drive_start "$PROGRAM"
  drive_sign_in
  drive_start_polling 100
  wait_decisions 6
  slow_fetch 20000
  kill -TERM "$PROGRAM_PID"
  sleep 0.2  # a second signal, not the same one twice
  kill -TERM "$PROGRAM_PID"
  wait_exit "$PROGRAM_PID"
  [ "$EXIT_STATUS" -ne 0 ] || fail "the second signal did not end it at once"
  [ "$(journals "$PROGRAM")" -eq 1 ] || fail "no journal"
  cmp <(expected_lines) "$PROGRAM"/.lumirack-*.journal || fail "the journal differs"
}

# The end of a run while a message box or the frequency dialog waits: the close saves the
# profile as ever and the program ends with 0 ("成功停止！", then the dialog of a later Start,
# which still holds the interval given before).
case_signals_while_a_box_or_dialog_waits() {
  start_signed_in
  drive_start_polling 300
  drive_click "$MONITOR_WINDOW" 168 224  # 按钮2 at 136,208
  drive_window '^提示$' >/dev/null
  kill -TERM "$PROGRAM_PID"
  wait_exit "$PROGRAM_PID"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS with the stop box up"
  [ -f "$PROGRAM/配置.ini" ] || fail "no profile saved with the stop box up"

  rm -f "$PROGRAM/配置.ini"
  drive_start "$PROGRAM"
  drive_sign_in
  drive_start_polling 300
  drive_click "$MONITOR_WINDOW" 168 224
  local box
  box="$(drive_window '^提示$')" || fail "no stop box"
  xdotool windowactivate --sync "$box" key Return
  drive_wait "$DRIVE_TIMEOUT" sh -c "! xdotool search --onlyvisible --name '^提示$' >/dev/null"
  drive_click "$MONITOR_WINDOW" 40 224  # 按钮1 at 8,208
  drive_window '^监控频率' >/dev/null || fail "no frequency dialog"
  kill -TERM "$PROGRAM_PID"
  wait_exit "$PROGRAM_PID"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS with the dialog of a later Start up"
  [ -f "$PROGRAM/配置.ini" ] || fail "no profile saved with the dialog up"
  [ ! -s "$PROGRAM_ERR" ] || fail "the program wrote on stderr"
}

temporaries() { find "$1" -name '.*.tmp-*'; }

# A logout sends several signals one right after the other: the later ones wait for the save,
# which leaves no temporary file; a start removes those that a writer now gone left behind.
case_signals_at_a_logout_wait_for_the_save() {
  start_signed_in
  drive_click "$MONITOR_WINDOW" 120 84  # 编辑框问题 at 48,72
  xdotool type --delay 20 "abc"
  drive_start_polling 100
  wait_decisions 3
  # A poll waits on the service when the session's end comes, as it may at any moment.
  slow_fetch 600
  sleep 0.1
  kill -TERM "$PROGRAM_PID"
  kill -HUP "$PROGRAM_PID"
  wait_exit "$PROGRAM_PID"
  [ "$EXIT_STATUS" -eq 0 ] || fail "TERM then HUP: exit status $EXIT_STATUS"
  grep -q $'^\xCE\xCA\xCC\xE2=abc\r$' "$PROGRAM/通用配置/config.ini" || fail "the question was not saved"
  cmp <(expected_lines) "$(run_logs "$PROGRAM")" || fail "the run log differs"
  [ "$(journals "$PROGRAM")" -eq 0 ] || fail "a journal was left"
  [ -z "$(temporaries "$PROGRAM")" ] || fail "temporary files left: $(temporaries "$PROGRAM")"

  # What a writer killed in the middle of a save leaves, for the next start to remove.
  local gone
  gone="$(sh -c 'echo $$')"
  printf 'half' >"$PROGRAM/.配置.ini.tmp-$gone-1-0"
  printf 'half' >"$PROGRAM/通用配置/.config.ini.tmp-$gone-1-0"
  rm -f "$PROGRAM"/运行记录*.ini
  fast_fetch
  curl -s -o /dev/null -X POST "$SIM_URL/sim/scenario" -d @"$(scenario)"
  drive_start "$PROGRAM"
  drive_sign_in
  [ -z "$(temporaries "$PROGRAM")" ] || fail "the start left: $(temporaries "$PROGRAM")"
  drive_start_polling 100
  wait_decisions 6
  local i
  for i in $(seq 40); do
    kill -TERM "$PROGRAM_PID" 2>/dev/null || break
    sleep 0.002
  done
  wait_exit "$PROGRAM_PID"
  [ "$EXIT_STATUS" -eq 0 ] || fail "signals 2 ms apart: exit status $EXIT_STATUS"
  [ -z "$(temporaries "$PROGRAM")" ] || fail "temporary files left: $(temporaries "$PROGRAM")"
  cmp <(expected_lines) "$(run_logs "$PROGRAM")" || fail "the second run log differs"
  [ ! -s "$PROGRAM_ERR" ] || fail "the program wrote on stderr"
}

# No process of the login leaves a core file: the login and each of the browser engine's
# processes, up while "登陆成功！" waits, run with a core-size limit of 0.
case_login_processes_leave_no_core() {
  drive_display
  drive_sim --scenario "$(scenario)"
  PROGRAM="$DRIVE_TEMP/program"
  drive_install "$PROGRAM"
  drive_start "$PROGRAM"
  drive_window '^提示$' >/dev/null || fail "no sign-in"
  local pids=("$PROGRAM_PID") all=() pid
  while [ ${#pids[@]} -gt 0 ]; do
    pid="${pids[0]}"
    pids=("${pids[@]:1}")
    all+=("$pid")
    pids+=($(pgrep -P "$pid" || true))
  done
  [ ${#all[@]} -ge 3 ] || fail "fewer processes than the program, the login and the engine: ${all[*]}"
  for pid in "${all[@]}"; do
    grep -Eq '^Max core file size +0 +0 ' "/proc/$pid/limits" ||
      fail "process $pid ($(cat "/proc/$pid/comm")) may leave a core file"
  done
}

# When the display goes, the journal keeps the lines for the next start.
case_a_lost_display_loses_no_line() {
  start_polling_three
  kill -9 "${DRIVE_PIDS[0]}"  # Xvfb
  wait_exit "$PROGRAM_PID"
  [ "$(journals "$PROGRAM")" -eq 1 ] || fail "no journal after the display went"
  drive_display
  drive_start "$PROGRAM"
  drive_wait "$DRIVE_TIMEOUT" sh -c "[ -n \"\$(find '$PROGRAM' -maxdepth 1 -name '运行记录*.ini')\" ]" ||
    fail "the restart made no run log"
  cmp <(expected_lines) "$(run_logs "$PROGRAM")" || fail "the recovered run log differs"
}

# 结束 pressed while a poll waits takes effect after the poll: its "成功停止！" comes after the
# reply.
case_stop_during_a_slow_poll_waits_for_it() {
  start_polling_three
  slow_fetch 3000
  local asked=$(date +%s%3N)
  drive_click "$MONITOR_WINDOW" 168 224  # 按钮2 at 136,208
  drive_window '^提示$' >/dev/null
  local stopped=$(($(date +%s%3N) - asked))
  [ "$stopped" -ge 2000 ] || fail "Stop took effect during the poll, after $stopped ms"
  [ "$(fetches)" -eq $((SLOW_SINCE + 1)) ] || fail "ticks were not dropped while the poll waited"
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
  wait_decisions 3
  close_and_check_files "$data/lumirack"
  [ "$(ls "$data")" = lumirack ] || fail "more than lumirack/ in \$XDG_DATA_HOME: $(ls "$data")"
  local stray
  stray="$(find "$prefix" -name '*.ini' -o -name '通用配置')"
  [ -z "$stray" ] || fail "files beside the installed program: $stray"
}

# Six join requests of three groups, newest first: 400001 and 400002 have folders of their own
# (400001 a blacklist, 400002 a question and answer), 400003 has none.
groups_scenario() {
  cat >"$DRIVE_TEMP/groups.json" <<'JSON'
{"messages": [
  {"seq": "906", "uin": "40011", "group": "400001", "answer": "hi"},
  {"seq": "905", "uin": "40012", "group": "400001", "answer": "hi"},
  {"seq": "904", "uin": "40021", "group": "400002", "question": "暗号", "answer": "芝麻开门"},
  {"seq": "903", "uin": "40022", "group": "400002", "question": "暗号", "answer": "不知道"},
  {"seq": "902", "uin": "40031", "group": "400003", "answer": "hi"},
  {"seq": "901", "uin": "40011", "group": "400003", "answer": "hi"}
], "keepDecided": false}
JSON
  echo "$DRIVE_TEMP/groups.json"
}

# run_groups DIR SETTINGS DECISIONS: a portable copy in DIR whose boxes hold the shared profile
# (group box empty, 40031 blacklisted) beside the two groups' folders, with .lumirack-settings
# holding SETTINGS; it decides the six requests, the stand-in having taken DECISIONS in all, and
# is closed.
run_groups() {
  local dir="$1"
  drive_install "$dir"
  mkdir -p "$dir/通用配置" "$dir/400001" "$dir/400002"
  gbk '[配置项]\r\n配置读取=通用配置\r\n' >"$dir/配置.ini"
  gbk '[配置]\r\n群号=\r\n问题=\r\n答案=\r\n理由=按框拒绝\r\n' >"$dir/通用配置/config.ini"
  gbk '40031\r\n' >"$dir/通用配置/黑名单.ini"
  gbk '[配置]\r\n群号=400001\r\n问题=\r\n答案=\r\n理由=黑名单拒绝\r\n' >"$dir/400001/config.ini"
  gbk '40011' >"$dir/400001/黑名单.ini"  # as typed, without a line end after the last entry
  gbk '[配置]\r\n群号=400002\r\n问题=暗号\r\n答案=芝麻开门\r\n理由=暗号不对\r\n' \
    >"$dir/400002/config.ini"
  printf '%b' "$2" >"$dir/.lumirack-settings"
  curl -s -o /dev/null -X POST "$SIM_URL/sim/scenario" -d @"$(groups_scenario)"
  drive_start "$dir"
  drive_sign_in
  drive_start_polling 100
  wait_decisions "$3"
  xdotool windowactivate --sync "$MONITOR_WINDOW" key Escape
  wait_exit "$PROGRAM_PID"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
  [ ! -s "$PROGRAM_ERR" ] || fail "the program wrote on stderr"
}

# With the group box empty and per_group_rules=1, each group's requests go by its own saved
# profile, its reason included, and those of a group without one by the boxes; with the switch
# off, every request goes by the boxes.
case_each_group_by_its_own_rules() {
  drive_display
  drive_sim
  run_groups "$DRIVE_TEMP/own" 'notifications=0\nper_group_rules=1\n' 6
  cmp <(gbk '拒绝黑名单QQ：40011加入QQ群：400001成功\r\n同意QQ：40012加入QQ群：400001成功\r\n同意QQ：40021加入QQ群：400002成功\r\n拒绝答案错误QQ：40022加入QQ群：400002成功\r\n拒绝黑名单QQ：40031加入QQ群：400003成功\r\n同意QQ：40011加入QQ群：400003成功\r\n') \
    "$(run_logs "$DRIVE_TEMP/own")" || fail "the run log by the groups' own rules differs"
  local decisions
  decisions="$(curl -s "$SIM_URL/sim/decisions")"
  for reason in 黑名单拒绝 暗号不对 按框拒绝; do
    [ "$(grep -c "\"reason\": \"$reason\"" <<<"$decisions")" -eq 1 ] || fail "not one rejection with $reason"
  done
  # The files of the Windows program keep their form: the close saved the shared profile.
  cmp <(gbk '[配置项]\r\n配置读取=通用配置\r\n') "$DRIVE_TEMP/own/配置.ini" || fail "the pointer changed"

  run_groups "$DRIVE_TEMP/boxes" 'notifications=0\n' 12
  cmp <(gbk '同意QQ：40011加入QQ群：400001成功\r\n同意QQ：40012加入QQ群：400001成功\r\n同意QQ：40021加入QQ群：400002成功\r\n同意QQ：40022加入QQ群：400002成功\r\n拒绝黑名单QQ：40031加入QQ群：400003成功\r\n同意QQ：40011加入QQ群：400003成功\r\n') \
    "$(run_logs "$DRIVE_TEMP/boxes")" || fail "the run log by the boxes differs"
}

"case_$case_name"
echo "PASSED: $case_name"
