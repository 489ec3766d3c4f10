#!/usr/bin/env bash
# orvane.exe's start-up under wine, against the least dialog program with the same controls built
# the same way (bench/win32: minimal_dialog, startup_bench). Goal: within 1.2x. Both are stripped
# as the packages ship them, the wine server and its services are already running, and the runs
# alternate on one virtual display (Xvfb), with the X11 settings the Windows test uses (wine
# draws the frames, no window manager). Also prints orvane.exe's size and the DLLs it imports.
#   bench/win32_startup.sh [build dir] [runs]      (after `make windows`)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(cd "${1:-build/windows}" && pwd)
RUNS=${2:-20}
PREFIX=$BUILD/wineprefix
DIR=$(mktemp -d)
trap 'WINEPREFIX=$PREFIX wineserver -k >/dev/null 2>&1 || true; rm -rf "$DIR"' EXIT

x86_64-w64-mingw32-strip -o "$DIR/orvane.exe" "$BUILD/src/ui_win32/orvane.exe"
x86_64-w64-mingw32-strip -o "$DIR/minimal_dialog.exe" "$BUILD/bench/win32/minimal_dialog.exe"
echo "orvane.exe: $(stat -c %s "$DIR/orvane.exe") bytes stripped, imports:" \
  "$(x86_64-w64-mingw32-objdump -p "$DIR/orvane.exe" | sed -n 's/^\s*DLL Name: //p' | xargs)"
echo "minimal_dialog.exe: $(stat -c %s "$DIR/minimal_dialog.exe") bytes stripped"

# A server started without a display would keep its desktop without one.
WINEPREFIX=$PREFIX wineserver -k >/dev/null 2>&1 || true
WINEPREFIX=$PREFIX wineserver -w >/dev/null 2>&1 || true
xvfb-run -a -s "-screen 0 1280x1024x24" env ROOT="$ROOT" PREFIX="$PREFIX" BUILD="$BUILD" \
  DIR="$DIR" RUNS="$RUNS" bash -c '
  run="$ROOT/tests/support/wine-run.sh"
  x11="HKCU\\Software\\Wine\\X11 Driver"
  "$run" "$PREFIX" reg add "$x11" /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
  "$run" "$PREFIX" reg add "$x11" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  "$run" "$PREFIX" "$BUILD/bench/win32/startup_bench.exe" "$RUNS" "Z:$DIR/orvane.exe" \
    "Z:$ROOT/examples/emulator.json" "Z:$DIR/minimal_dialog.exe" 2>/dev/null | tr -d "\r"
'
