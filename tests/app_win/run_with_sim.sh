#!/bin/bash
# Runs a Windows test executable under Wine, with a display, against a lumirack-sim whose login
# address signs in by a redirect (Wine's browser control runs no script). The sim's address goes
# to the test in LUMIRACK_TEST_SIM. Everything started here is stopped here, by process id.
#
# Usage: run_with_sim.sh SIM_PROGRAM TEST_EXE [TEST_ARGS...]
# Uses DISPLAY when it is set, else starts Xvfb of its own; always makes a Wine prefix of its own.
set -u
sim_program=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/lumirack-wine.XXXXXX")
sim_pid="" server_pid="" xvfb_pid="" own_prefix=""

cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  if [ -n "$own_prefix" ]; then
    wineserver -k 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all

if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "run_with_sim: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
fi

# A prefix of its own, made on the display: in one made without a display (as scripts/test makes
# the shared one) the browser control of lumirack-login.exe never signs in.
# The order that leaves one set of services: initialise, let that server end, then keep one.
own_prefix=1
export WINEPREFIX="$work/prefix"
wine wineboot --init >/dev/null 2>&1
wineserver -w
wineserver -f -p >/dev/null 2>&1 &
server_pid=$!
wine wineboot >/dev/null 2>&1

"$sim_program" --port 0 --redirect-sign-in >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^listening on ' "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
address=$(sed -n 's/^listening on //p' "$work/sim.out" | head -n 1)
[ -n "$address" ] || { echo "run_with_sim: lumirack-sim did not start" >&2; exit 1; }

LUMIRACK_TEST_SIM="$address" LC_ALL=zh_CN.UTF-8 wine "$@"
