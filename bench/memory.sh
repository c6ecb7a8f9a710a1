#!/usr/bin/env bash
# The memory of the monitoring state, and the time from start to the login window. Runs the
# program under Xvfb against the stand-in, signs in, polls every 500 ms for SECONDS (default 60)
# while join requests keep arriving, and samples the resident (RSS) and proportional (PSS) memory
# of every process of the program once a second. Fails when the peak is 50 MB or more, or when a
# process of the program still maps the browser engine.
#   bench/memory.sh [SECONDS] [BUILD]     (BUILD defaults to build/)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
source scripts/lib/drive.sh
drive_init "${2:-build}"
drive_display
drive_sim --arrival-ms 1000

program="$DRIVE_TEMP/program"
drive_install "$program"
started=$(date +%s%3N)
drive_start "$program" --verbose
drive_window '^请登录QQ' >/dev/null
shown=$(sed -n 's/.*shown LoginWindow at \([0-9]*\).*/\1/p' "$PROGRAM_ERR" | head -n 1)
drive_sign_in
drive_start_polling 500

peakRss=0
peakPss=0
for ((i = 0; i < seconds; ++i)); do
  sleep 1
  read -r rss pss < <(drive_memory "$PROGRAM_PID")
  ((rss > peakRss)) && peakRss=$rss
  ((pss > peakPss)) && peakPss=$pss
done
children=$(pgrep -P "$PROGRAM_PID" || true)
processes=$((1 + $(echo "$children" | grep -c . || true)))
engine=0
for pid in "$PROGRAM_PID" $children; do
  grep -q -i webengine "/proc/$pid/maps" 2>/dev/null && engine=$((engine + 1))
done

echo "start to login window shown: $(( ${shown:-0} - started )) ms"
echo "decisions taken while polling: $(drive_decisions)"
echo "processes of the program while monitoring: $processes"
echo "while monitoring, peak over ${seconds} s: RSS ${peakRss} kB, PSS ${peakPss} kB"
echo "at the end: RSS ${rss} kB, PSS ${pss} kB"
echo "processes mapping the browser engine: $engine"
[ "$engine" -eq 0 ] && [ "$peakRss" -lt 51200 ]
