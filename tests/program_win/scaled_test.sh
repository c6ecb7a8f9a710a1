#!/usr/bin/env bash
# The whole Windows program on a display at 150 % (the prefix's LogPixels 144), as
# program_win_test.sh runs it: the login window and the monitor window are their definitions
# scaled half as large again, every text fits its control in the font the windows were laid out
# for, and the Stop button takes a mouse click while the count beside it grows. Measured in the
# display's pixels by scale_probe.exe.
#
#   scaled_test.sh BUILD_WINDOWS SIM_PROGRAM CASE
#
# The cases are defined first; program_win_test.sh, sourced last, makes the prefix and the
# helpers they use and runs the one named.

probe() { win "$build/scale_probe.exe" "$@" | tr -d '\r'; }

# Checks the layout that `probe layout TITLE` printed ($1) against the expected places ($2, one
# "X Y W H [wider]" a line, in display pixels): each control at its place and size, a label
# marked wider at least as wide; and every single-line text no wider than its control.
check_layout() {
  local layout=$1 expected=$2 x y w h kind line found
  while read -r x y w h kind; do
    [ -n "$x" ] || continue
    found=""
    while read -r line; do
      read -r lx ly lw lh _ <<<"$line"
      [ "$lx" = "$x" ] && [ "$ly" = "$y" ] && [ "$lh" = "$h" ] || continue
      if [ "$kind" = wider ]; then [ "$lw" -ge "$w" ] && found=1; else [ "$lw" = "$w" ] && found=1; fi
    done < <(grep -E '^[0-9]+ [0-9]+ [0-9]+ [0-9]+ ' <<<"$layout")
    [ -n "$found" ] || fail "no control at $x $y $w $h ${kind:-}: $layout"
  done <<<"$expected"
  local need text
  while read -r x y w h need text; do
    [ "$need" -le "$w" ] || fail "\"$text\" needs $need pixels, its control has $w"
  done < <(grep -E '^[0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+' <<<"$layout")
}

case_the_windows_scale_at_150_percent() {
  win reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 ||
    fail "the display's scale was not set"
  start_sim
  install_portable
  start_program
  local box layout
  box="$(drive wait 提示)" || fail "no sign-in"
  grep -qx '登陆成功！' <<<"$box" || fail "the box says: $box"
  # The login window stays up under its box: 547 x 372, its browser 544 x 344 at 0,0.
  layout="$(probe layout 请登录QQ)" || fail "no login window"
  grep -qx 'dpi 144' <<<"$layout" || fail "the display is not at 150 %: $layout"
  grep -qx 'window 821 558' <<<"$layout" || fail "the login window is not scaled: $layout"
  check_layout "$layout" '0 0 816 516'
  drive ok 提示 || fail "the box has no button"
  drive wait "$MONITOR" >/dev/null || fail "no monitor window"

  # The monitor window, 453 x 409, and its controls, each half as large again; labels may be
  # widened to their texts.
  layout="$(probe layout "$MONITOR")"
  grep -qx 'window 680 614' <<<"$layout" || fail "the monitor window is not scaled: $layout"
  check_layout "$layout" '312 48 168 516
492 48 168 516
72 60 228 36
72 108 228 36
72 156 228 36
12 240 288 60
12 312 96 48
204 312 96 48
12 372 288 192
12 12 144 36 wider
216 12 72 36
174 12 42 36
312 12 144 36 wider
492 12 144 36 wider
12 60 48 36 wider
12 108 48 36 wider
12 156 48 36 wider
12 204 84 36 wider'

  # Driven at the display's pixels: the points of program_win_test.sh's start_polling, scaled.
  drive set "$MONITOR" 90 75 300001 || fail "no group box"
  drive set "$MONITOR" 330 75 20002 || fail "no blacklist box"
  drive click "$MONITOR" 60 336 || fail "no start button"
  drive wait 监控频率 >/dev/null || fail "no frequency dialog"
  drive set 监控频率 120 30 100 || fail "no interval box"
  drive click 监控频率 342 30 || fail "no OK button"
  drive gone 监控频率 || fail "the frequency dialog stayed"
  wait_decisions 3
  probe enabled "$MONITOR" 252 336 || fail "the Stop button is not enabled while polling"
  # The count beside Stop has grown; its text still fits, and a click on Stop reaches Stop.
  layout="$(probe layout "$MONITOR")"
  grep -q ' 次数：[0-9]' <<<"$layout" || fail "no count: $layout"
  check_layout "$layout" '204 312 96 48'
  # Near its left edge, next to the count: a label widened over it would take the click.
  probe click "$MONITOR" 210 336 || fail "no click"
  box="$(drive wait 提示)" || fail "no answer to Stop"
  grep -qx '成功停止！' <<<"$box" || fail "the box says: $box"
  drive ok 提示 || fail "the box has no button"
  wait_for "LC_ALL=zh_CN.UTF-8 wine '$build/scale_probe.exe' enabled '$MONITOR' 60 336" ||
    fail "a click on Stop did not stop the polls"

  drive close "$MONITOR"
  wait_exit
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
  check_files
}

source "$(dirname "$0")/program_win_test.sh"
