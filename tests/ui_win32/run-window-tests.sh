# The native window's tests under wine on a virtual display (Xvfb). Sourced by
# tests/windows-package/run-windows-tests.sh (`make windows-test`), which sets ROOT, BUILD,
# PREFIX, WORK and report(); each check prints "WINTEST <name> ok|FAIL":
#   window             windows_window_tests (the window scenarios, window_scenarios_test.cpp,
#                      and the window's own, window_test.cpp): a driver works orvane.exe
#                      --simulate=FILE through its controls' messages and reads back its
#                      texts, boxes and report trace; and its resources
#   window-screenshot  the window as the README shows it, in build/windows/wintest
#   test-read-screenshot  the test read dialog with two cards and their key strokes, beside it

# The window on a virtual display. wine's server was started without one (nothing above needs
# one) and its desktop would stay without: it is ended first, and again after. With no window
# manager on Xvfb, wine draws the windows' frames itself (Decorated=N) and waits for no manager
# to map and unmap them (Managed=N, or every closing window would wait 2 s). Debian's wine looks
# for its own fonts (fonts-wine) elsewhere than the package puts them; copied into the prefix
# they give the dialogs their font (Tahoma) and the captions their buttons (Marlett).
WINEPREFIX=$PREFIX wineserver -k >/dev/null 2>&1 || true
WINEPREFIX=$PREFIX wineserver -w >/dev/null 2>&1 || true
if [ -d /usr/share/wine/fonts ]; then
  cp -n /usr/share/wine/fonts/* "$PREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi
rm -f "$WORK/window.png" "$WORK/test-read.png"
xvfb-run -a -s "-screen 0 1280x1024x24" env ROOT="$ROOT" PREFIX="$PREFIX" BUILD="$BUILD" \
  WORK="$WORK" bash -c '
  run="$ROOT/tests/support/wine-run.sh"
  x11="HKCU\\Software\\Wine\\X11 Driver"
  "$run" "$PREFIX" reg add "$x11" /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
  "$run" "$PREFIX" reg add "$x11" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  status=0
  timeout 900 "$run" "$PREFIX" "$BUILD/tests/ui_win32/windows_window_tests.exe" \
    >"$WORK/window.log" 2>&1 || status=$?
  echo "$status" >"$WORK/window.status"
  status=0
  timeout 120 "$run" "$PREFIX" "$BUILD/tests/ui_win32/windows_window_tests.exe" \
    "--screenshot=Z:$WORK/window.png" >"$WORK/window-screenshot.log" 2>&1 || status=$?
  echo "$status" >"$WORK/window-screenshot.status"
  status=0
  timeout 120 "$run" "$PREFIX" "$BUILD/tests/ui_win32/windows_window_tests.exe" \
    "--screenshot-test-read=Z:$WORK/test-read.png" >"$WORK/test-read-screenshot.log" 2>&1 ||
    status=$?
  echo "$status" >"$WORK/test-read-screenshot.status"
  WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1
' >/dev/null 2>&1
grep -E '^\[ +(OK|FAILED|PASSED) +\]|Failure|^Expected|Which is|  Actual|^\[==' "$WORK/window.log" \
  >"$WORK/window.summary" 2>/dev/null
grep -q 'FAILED' "$WORK/window.summary" && grep -E -B3 -A12 'Failure' "$WORK/window.log" \
  >>"$WORK/window.summary"
[ "$(cat "$WORK/window.status" 2>/dev/null)" = 0 ] && grep -q '^\[  PASSED  \]' "$WORK/window.log"
report window $? "$WORK/window.summary"
[ "$(cat "$WORK/window-screenshot.status" 2>/dev/null)" = 0 ] &&
  [ "$(head -c 8 "$WORK/window.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]
report window-screenshot $? "$WORK/window-screenshot.log"
[ "$(cat "$WORK/test-read-screenshot.status" 2>/dev/null)" = 0 ] &&
  [ "$(head -c 8 "$WORK/test-read.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]
report test-read-screenshot $? "$WORK/test-read-screenshot.log"
