#!/usr/bin/env bash
# The record export over run logs too large to hold: LOGS run logs of MB megabytes each (default
# ten of 60 MB, the lines of a long-running group), exported by `lumirack --export-csv`. Prints
# the wall time and the peak resident memory that /usr/bin/time -v measures, and fails when the
# peak reaches 100 MB: a table that is streamed stays near its longest line.
#   bench/export_memory.sh [BUILD] [LOGS] [MB]     (BUILD defaults to build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
logs="${2:-10}"
megabytes="${3:-60}"
limitKb=$((100 * 1024))

temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
# The program alone in a folder: without the login beside it, it keeps its data in
# $XDG_DATA_HOME/lumirack.
cp "$build/lumirack" "$temp/lumirack"
data="$temp/share/lumirack"
mkdir -p "$data"

# One megabyte of results lines of every kind (GBK), then the run logs made of it.
block="$temp/block"
{
  for ((i = 0; i < 20000; ++i)); do
    uin=$((100000000 + i))
    case $((i % 5)) in
      0) printf '\xCD\xAC\xD2\xE2QQ\xA3\xBA%s\xBC\xD3\xC8\xEBQQ\xC8\xBA\xA3\xBA600001\xB3\xC9\xB9\xA6\r\n' "$uin" ;;
      1) printf '\xBE\xDC\xBE\xF8\xBA\xDA\xC3\xFB\xB5\xA5QQ\xA3\xBA%s\xBC\xD3\xC8\xEBQQ\xC8\xBA\xA3\xBA600001\xCA\xA7\xB0\xDC\r\n' "$uin" ;;
      2) printf 'QQ\xA3\xBA%s\xCD\xCB\xB3\xF6QQ\xC8\xBA\xA3\xBA600001\r\n' "$uin" ;;
      3) printf '=note %s, typed into the box\r\n' "$uin" ;;
      4) printf '\xBE\xDC\xBE\xF8\xB4\xF0\xB0\xB8\xB4\xED\xCE\xF3QQ\xA3\xBA%s\xBC\xD3\xC8\xEBQQ\xC8\xBA\xA3\xBA600001\xB3\xC9\xB9\xA6\r\n' "$uin" ;;
    esac
  done
} >"$block"
blockBytes=$(stat -c %s "$block")
first="$data/运行记录2024年01月01日 00时00分00秒.ini"
for ((m = 0; m < megabytes * 1048576 / blockBytes; ++m)); do cat "$block"; done >"$first"
for ((n = 2; n <= logs; ++n)); do
  cp "$first" "$data/运行记录2024年01月$(printf %02d "$n")日 00时00分00秒.ini"
done
inputMb=$(($(du -sm "$data" | cut -f1)))

XDG_DATA_HOME="$temp/share" /usr/bin/time -v -o "$temp/time" \
  "$temp/lumirack" --export-csv "$temp/record.csv"
seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$temp/time")
peakKb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$temp/time")
rows=$(($(wc -l <"$temp/record.csv") - 1))

echo "run logs: $logs x $megabytes MB ($inputMb MB in all), rows: $rows"
echo "table: $(($(stat -c %s "$temp/record.csv") / 1048576)) MB"
echo "wall time: $seconds"
echo "peak resident memory: $((peakKb / 1024)) MB"
if ((peakKb >= limitKb)); then
  echo "FAILED: the export held $((peakKb / 1024)) MB; the goal is under $((limitKb / 1024)) MB" >&2
  exit 1
fi
