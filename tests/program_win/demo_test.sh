#!/usr/bin/env bash
# lumirack.exe --demo under Wine, as a user tries it: the stand-in runs inside the program, the
# real lumirack-login.exe signs in at it without running a script, the monitor window polls it,
# and the results box shows the decisions on the join requests it offers, those that arrive
# while it runs included. Runs on the display that tests/win32/with_display.sh gives it, in a
# Wine prefix of its own, driven by window_driver.exe. Everything started here is stopped here,
# by process id.
#
#   demo_test.sh BUILD_WINDOWS
set -uo pipefail
build=$1
work="$(mktemp -d "${TMPDIR:-/tmp}/lumirack-demo-win.XXXXXX")"
program_pid=""
source "$(dirname "$0")/../../scripts/lib/wine.sh"

cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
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

win() { LC_ALL=zh_CN.UTF-8 wine "$@"; }
drive() { win "$build/window_driver.exe" "$@" | tr -d '\r'; }

# Waits up to 60 s for a shell condition.
wait_for() {
  local i
  for i in $(seq 600); do
    sh -c "$1" && return 0
    sleep 0.1
  done
  return 1
}

# "seq uin group ec" of each decision, and "seq" of each pending join request, from the
# stand-in's inspection pages (one field a line, keys in order).
decisions() {
  curl -s "$DEMO/sim/decisions" | awk -F'"' '
    /"ec":/ { ec = $3; gsub(/[^-0-9]/, "", ec) }
    /"group":/ { group = $4 } /"seq":/ { seq = $4 } /"uin":/ { uin = $4 }
    /^  }/ { print seq, uin, group, ec }'
}
pending_joins() {
  curl -s "$DEMO/sim/pending" | awk -F'"' '
    /"quit":/ { quit = ($3 ~ /true/) } /"seq":/ { seq = $4 }
    /^  }/ { if (!quit) print seq }'
}

MONITOR="Lumirack - "
PORTABLE="$work/程序"
mkdir -p "$PORTABLE"
cp "$build/lumirack.exe" "$build/lumirack-login.exe" "$PORTABLE/"

win "$PORTABLE/lumirack.exe" --demo >"$work/program.out" 2>"$work/program.err" &
program_pid=$!

wait_for "grep -q 'demo service at http://127.0.0.1:' '$work/program.err'" ||
  fail "the demo service did not start"
DEMO="$(sed -n 's|^lumirack: demo service at \(http://127.0.0.1:[0-9]*\)/\r*$|\1|p' "$work/program.err")"
[ -n "$DEMO" ] || fail "no demo address in: $(cat "$work/program.err")"
offered="$(pending_joins)"
[ -n "$offered" ] || fail "the demo offers no join request"

# Signed in by the redirect of the login address, with no script: 登陆成功！, then the monitor.
box="$(drive wait 提示)" || fail "no sign-in"
grep -qx '登陆成功！' <<<"$box" || fail "the box says: $box"
drive ok 提示 || fail "the box has no button"
drive wait "$MONITOR" >/dev/null || fail "no monitor window"
curl -s "$DEMO/sim/requests" | grep -q '"target": "/cgi-bin/xlogin?' ||
  fail "the login did not go to the demo's login address"

# Every group (the group box empty), checked every 100 ms.
drive click "$MONITOR" 40 224 || fail "no start button"  # 按钮1 at 8,208
drive wait 监控频率 >/dev/null || fail "no frequency dialog"
drive set 监控频率 80 20 100 || fail "no interval box"  # 编辑框频率 at 72,8
drive click 监控频率 228 20 || fail "no OK button"      # 按钮1 at 208,8
drive gone 监控频率 || fail "the frequency dialog stayed"

# The join requests offered at the start are all decided, and so is one that arrived later.
decided_all() {
  local list seq
  list="$(decisions | awk '$4 == 0 { print $1 }')"
  for seq in $offered; do grep -qx "$seq" <<<"$list" || return 1; done
  grep -qvxF "$offered" <<<"$list"
}
for _ in $(seq 90); do
  decided_all && break
  sleep 1
done
decided_all || fail "decided: $(decisions | tr '\n' ';') of offered: $(tr '\n' ' ' <<<"$offered")"

# The results box shows each decision taken.
shown_all() {
  local shown seq uin group ec
  shown="$(drive text "$MONITOR" 20 260)"
  while read -r seq uin group ec; do
    [ "$ec" = 0 ] || continue
    grep -q "QQ：$uin加入QQ群：$group成功" <<<"$shown" || return 1
  done < <(decisions)
}
for _ in $(seq 30); do
  shown_all && break
  sleep 1
done
shown_all || fail "the results box shows: $(drive text "$MONITOR" 20 260)"

drive close "$MONITOR" || fail "no window to close"
wait_for "! kill -0 $program_pid 2>/dev/null" || fail "the program did not end"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(grep -cv 'demo service at' "$work/program.err")" -eq 0 ] || fail "the program wrote on stderr"
echo "PASSED: demo"
