# A Wine of its own for running the Windows build's tests: a fresh prefix in a temporary folder
# and one persistent wineserver, started in the order that leaves the prefix whole. Sourced by
# scripts.
#
#   source scripts/lib/wine.sh
#   wine_start          # WINEPREFIX and the rest exported; the server's process id kept
#   ...                 # wine, ctest on build-windows/
#   wine_stop           # the server (and with it every Wine process of the prefix) and the prefix
#
# Wine alone gets LC_ALL=zh_CN.UTF-8 (the Chinese code page, UTF-8 file names): the tests set it
# on each test (tests/CMakeLists.txt); here it is given to the commands that start Wine.

WINE_SERVER_PID=""
WINE_TEMP=""

wine_start() {
  WINE_TEMP="$(mktemp -d)"
  export WINEPREFIX="$WINE_TEMP/prefix"
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko prompts
  export WINEDEBUG=-all
  mkdir -p "$WINEPREFIX"
  LC_ALL=zh_CN.UTF-8 wine wineboot --init >"$WINE_TEMP/wineboot.log" 2>&1
  wineserver -w
  LC_ALL=zh_CN.UTF-8 wineserver -f -p >"$WINE_TEMP/wineserver.log" 2>&1 &
  WINE_SERVER_PID=$!
  LC_ALL=zh_CN.UTF-8 wine wineboot >>"$WINE_TEMP/wineboot.log" 2>&1
}

wine_stop() {
  if [ -n "$WINE_SERVER_PID" ]; then
    kill "$WINE_SERVER_PID" 2>/dev/null || true
    wait "$WINE_SERVER_PID" 2>/dev/null || true
    WINE_SERVER_PID=""
  fi
  [ -n "$WINE_TEMP" ] && rm -rf "$WINE_TEMP"
  WINE_TEMP=""
}
