#!/bin/sh
# Regenerates docs/screenshot.png, the README's picture of the window, from the program: the
# Qt window on examples/emulator.json's readers, on a virtual display (Xvfb), as an operator
# first sees it; and docs/test-read-qt.png, its test read dialog with two cards and their key
# strokes. Builds what it needs in the asan preset's tree.
#   scripts/screenshot.sh [OUTPUT.png [TEST_READ.png]]
set -eu
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
test_read=${2:-docs/test-read-qt.png}
cmake --preset asan >/dev/null
cmake --build --preset asan -j "${JOBS:-3}" \
  --target orvane-window-screenshot orvane-test-read-screenshot >/dev/null
ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  env QT_QPA_PLATFORM=xcb ./build/asan/tools/window_screenshot/orvane-window-screenshot \
  examples/emulator.json "$out"
echo "wrote $out"
ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  env QT_QPA_PLATFORM=xcb ./build/asan/tools/window_screenshot/orvane-test-read-screenshot \
  "$test_read"
echo "wrote $test_read"
