#!/usr/bin/env bash
# The Windows program's endings besides its close box, under Wine as program_win_test.sh runs it:
# started from a console, Ctrl+C, Ctrl+Break and the console's closing (console_host.exe); and
# taskkill without /F. Each ends the run as the close box does: the profile and the run log
# written, nothing lost, no journal left, status 0, nothing on stderr.
#
#   endings_test.sh BUILD_WINDOWS SIM_PROGRAM CASE
#
# The cases are defined first; program_win_test.sh, sourced last, makes the prefix and the
# helpers they use and runs the one named.

# Signs in from a console, polls, and gives the console's EVENT once the decisions are in; with
# "slow", while a poll waits for a reply that the stand-in holds back for 90 s.
ends_from_the_console() {
  local event=$1 slow=${2:-}
  start_sim
  install_portable
  rm -f "$work/go"
  win "$build/console_host.exe" "$event" "$(winepath -w "$work/go" 2>/dev/null)" \
    "$PORTABLE/lumirack.exe" --login-host "$SIM" --service-host "$SIM" \
    >"$work/program.out" 2>"$work/program.err" &
  program_pid=$!
  sign_in
  start_polling
  wait_decisions 3
  if [ -n "$slow" ]; then
    curl -s -o /dev/null -X POST "http://$SIM/sim/fault" \
      -d '{"endpoint":"getmsg","kind":"delay","delayMs":90000}'
    local since
    since=$(fetches)
    wait_for "[ \$(curl -s http://$SIM/sim/requests | grep -c '\"target\": \"/cgi-bin/sys_msg/getmsg') -gt $since ]" ||
      fail "no poll came"
  fi
  touch "$work/go"
  wait_exit
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after $event"
  check_files
  [ ! -s "$work/program.err" ] || fail "the program wrote on stderr"
}

case_ctrl_c_ends_as_the_close_box() { ends_from_the_console ctrl-c; }
case_ctrl_break_ends_as_the_close_box() { ends_from_the_console ctrl-break; }
case_a_closed_console_ends_as_the_close_box() { ends_from_the_console close; }
# The close waits for the poll, which the ending cuts short, and then saves everything.
case_ctrl_c_during_a_slow_poll_ends_as_the_close_box() { ends_from_the_console ctrl-c slow; }

# taskkill without /F asks every top-level window of the process to close, the hidden ones too.
case_taskkill_ends_as_the_close_box() {
  start_sim
  install_portable
  start_program
  sign_in
  start_polling
  wait_decisions 3
  local windows_pid
  windows_pid="$(drive pid "$MONITOR")" || fail "no process id"
  win taskkill /PID "$windows_pid" >/dev/null 2>&1 || fail "taskkill failed"
  wait_exit
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
  win "$build/tray_driver.exe" gone || fail "the tray icon stayed"
  check_files
  [ ! -s "$work/program.err" ] || fail "the program wrote on stderr"
}

source "$(dirname "$0")/program_win_test.sh"
