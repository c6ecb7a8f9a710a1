#!/usr/bin/env bash
# The portable folder over a golden data folder, with the real program under Wine: lumirack.exe,
# started in FOLDER (the archive unpacked over a copy of GOLDEN), signs in through
# lumirack-login.exe on lumirack-sim's redirecting login address, shows GOLDEN's profile in the
# monitor window, and a close writes the files back byte for byte.
#
#   tests/windows/portable_monitor.sh FOLDER GOLDEN
#
# Needs a running Wine (WINEPREFIX, as scripts/lib/wine.sh leaves it) and the Linux build's
# build/lumirack-sim (LUMIRACK_SIM names another). Starts Xvfb and openbox for the windows and
# stops what it started by process id.
set -euo pipefail
folder="$1"
golden="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"
sim="${LUMIRACK_SIM:-$root/build/lumirack-sim}"
work="$(mktemp -d)"
pids=()
source "$root/tests/windows/windows_drive.sh"

fail() {
  echo "portable_monitor: $*" >&2
  [ -s "$work/program.log" ] && { echo "--- the program said:" >&2; cat "$work/program.log" >&2; }
  exit 1
}
cleanup() {
  local rc=$? pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  drive_stop
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

[ -x "$sim" ] || fail "no $sim: build the Linux program first"
[ -n "${WINEPREFIX:-}" ] || fail "no Wine: WINEPREFIX is not set"

drive_probe_build "$work"
"$sim" --port 0 --redirect-sign-in >"$work/sim.log" 2>&1 &
pids+=($!)
host=""
for _ in $(seq 100); do
  host="$(sed -n 's/^listening on //p' "$work/sim.log")"
  [ -n "$host" ] && break
  sleep 0.1
done
[ -n "$host" ] || fail "lumirack-sim did not start"

[ -n "${DISPLAY:-}" ] || drive_display_start "$work" || fail "Xvfb did not start"

(cd "$folder" && LC_ALL=zh_CN.UTF-8 exec wine ./lumirack.exe --login-host "$host" \
  --service-host "$host") >"$work/program.log" 2>&1 &
program=$!
pids+=("$program")

probe answer "提示" 60 || fail "no 登陆成功！ box after the sign-in"
probe texts "Lumirack - " 30 >"$work/texts" || fail "no monitor window"
# The group, question, answer and reason boxes and both lists, as GOLDEN holds them.
while IFS= read -r expected; do
  grep -qxF -- "$expected" "$work/texts" ||
    fail "the monitor window lacks '$expected'; its boxes: $(cat "$work/texts")"
done <<'TEXTS'
123456
你的城市
北京
答案错误，请重新申请
10003\r\n12345\r\n
10001\r\n10004
TEXTS

probe close "Lumirack - " || fail "the monitor window went away before its close"
for _ in $(seq 300); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the program did not end after the close"
wait "$program" || fail "the program ended with status $?"

# Every file of GOLDEN as it was; a close adds only its run log.
(cd "$golden" && find . -type f) | while IFS= read -r file; do
  cmp -s "$golden/$file" "$folder/$file" || fail "the close changed $file"
done
echo "portable folder: the monitor window showed the golden profile; the close kept its bytes"
