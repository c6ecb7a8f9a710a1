#!/usr/bin/env bash
# The Windows program's icon in the tray under Wine, as program_win_test.sh runs the program: what
# the shell shows (the disc's colour, the tooltip) through the run's states, and what each entry of
# its menu does, read and clicked in Wine's own tray by tray_driver.exe.
#
#   tray_test.sh BUILD_WINDOWS SIM_PROGRAM CASE
#
# The cases are defined first; program_win_test.sh, sourced last, makes the prefix and the
# helpers they use and runs the one named.

tray() { win "$build/tray_driver.exe" "$@" | tr -d '\r'; }

# The colours of the disc: grey not polling, green the polls work, red they fail.
GREY=9A9A9A GREEN=2EA044 RED=D03030

wait_colour() {
  local shown
  shown="$(tray colour "$1")" || fail "the icon is $shown, not $1"
}

# The tooltip's lines below the state, with the run's counts.
counts() {
  printf '同意：%s\n拒绝黑名单：%s\n拒绝白名单以外：0\n拒绝答案错误：0\n失败：0\n退出群：0' "$1" "$2"
}

# The icon through the states of a run, and 退出 from its menu ending the run as the close box.
case_the_icon_follows_the_run() {
  start_sim
  install_portable
  start_program
  sign_in
  tray shown || fail "no icon with the monitor window"
  wait_colour $GREY
  local tip
  tip="$(tray tip)" || fail "no tooltip"
  [ "$tip" = "$(printf '状态：未在监控\n'; counts 0 0)" ] || fail "the tooltip says: $tip"

  start_polling
  wait_decisions 3
  wait_colour $GREEN
  tip="$(tray tip)" || fail "no tooltip"
  [ "$tip" = "$(printf '状态：正常\n'; counts 2 1)" ] || fail "the tooltip says: $tip"

  curl -s -o /dev/null -X POST "http://$SIM/sim/fault" -d '{"endpoint":"getmsg","kind":"http500"}'
  wait_colour $RED
  tip="$(tray tip)" || fail "no tooltip"
  grep -q '^状态：服务器返回错误（500），自.*起，已连续失败[0-9]*次$' <<<"$tip" ||
    fail "the tooltip says: $tip"
  [ "$(tail -n 6 <<<"$tip")" = "$(counts 2 1)" ] || fail "the tooltip says: $tip"
  curl -s -o /dev/null -X POST "http://$SIM/sim/fault" -d '{"endpoint":"getmsg","kind":"none"}'
  wait_colour $GREEN

  tray click right
  tray choose 4 || fail "no menu" # 退出, after the separator
  wait_exit
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
  tray gone || fail "the icon stayed after the end"
  check_files
  [ ! -s "$work/program.err" ] || fail "the program wrote on stderr"
}

# 显示窗口, a left click, 导出记录…, 桌面通知 and 设置… each do what they say.
case_the_menu_does_what_it_says() {
  start_sim
  install_portable
  cp "$source_dir"/tests/data/run_log/*.ini "$PORTABLE/"
  start_program
  sign_in
  tray shown || fail "no icon with the monitor window"

  # A shell condition: the monitor window is not minimized.
  local restored="! LC_ALL=zh_CN.UTF-8 wine '$build/tray_driver.exe' iconic '$MONITOR'"
  tray minimize "$MONITOR" || fail "the window did not minimize"
  tray click right
  tray choose 0 || fail "no menu" # 显示窗口
  wait_for "$restored" || fail "显示窗口 left the window minimized"
  tray minimize "$MONITOR" || fail "the window did not minimize"
  tray click left
  wait_for "$restored" || fail "a left click left the window minimized"

  tray click right
  tray choose 1 || fail "no menu" # 导出记录…
  tray save 导出记录 "$(winepath -w "$work/record.csv" 2>/dev/null)" || fail "no save dialog"
  local box
  box="$(drive wait 提示)" || fail "no answer to the export"
  grep -qx '记录已导出到：' <<<"$box" || fail "the box says: $box"
  drive ok 提示 || fail "the box has no button"
  cmp "$work/record.csv" "$source_dir/tests/data/record_csv/run_log.csv" || fail "the table differs"

  [ ! -e "$PORTABLE/.lumirack-settings" ] || fail "settings written before any change"
  tray click right
  tray choose 2 || fail "no menu" # 桌面通知
  cmp <(printf 'notifications=1\n') "$PORTABLE/.lumirack-settings" || fail "notifications not on"
  tray click right
  tray choose 2 || fail "no menu"
  cmp <(printf 'notifications=0\n') "$PORTABLE/.lumirack-settings" || fail "notifications not off"

  tray click right
  tray choose 3 || fail "no menu" # 设置…
  drive wait 设置 >/dev/null || fail "no settings dialog"
  drive close 设置
  drive gone 设置 || fail "the settings dialog stayed"

  drive close "$MONITOR"
  wait_exit
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
  tray gone || fail "the icon stayed after the end"
}

source "$(dirname "$0")/program_win_test.sh"
