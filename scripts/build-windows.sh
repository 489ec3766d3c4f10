#!/usr/bin/env bash
# Cross-builds Orvane for 64-bit Windows (the `windows` preset: mingw-w64, build/windows) and
# packs build/windows-package/orvane-<version>-win64.zip and orvane-<version>-win64.exe (a
# 64-bit NSIS installer; configuration in cmake/windows-packaging.cmake), both holding orvane.exe
# (the native window, src/ui_win32) and orvane-cli.exe. The preset also builds the test programs,
# which tests/windows-package/run-windows-tests.sh runs under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
OUT_DIR=build/windows-package

cmake --preset windows
cmake --build --preset windows -j "$JOBS"

mkdir -p "$OUT_DIR"
rm -f "$OUT_DIR"/orvane-*-win64.zip "$OUT_DIR"/orvane-*-win64.exe
cpack --config build/windows/CPackConfig.cmake -B "$PWD/$OUT_DIR"
rm -rf "$OUT_DIR/_CPack_Packages"
ls "$OUT_DIR"/orvane-*-win64.zip "$OUT_DIR"/orvane-*-win64.exe
