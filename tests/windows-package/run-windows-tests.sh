#!/usr/bin/env bash
# The Windows test (`make windows-test`, part of `make test`): cross-builds the `windows` preset
# and its packages (scripts/build-windows.sh), runs the OS-free suites, orvane-cli's process
# tests and the Windows backends' tests under wine (ctest --preset windows), then checks
# orvane-cli.exe end to end:
#   serial-set-interval, serial-load  orvane-cli.exe --serial COMn against orvane-serial-peer, a
#                                     reader on a pseudo-terminal behind wine's COMn; every
#                                     request and response frame is compared
#   serial-port-colon                 the same with the port written "COM7:"
#   list-without-readers              wine's own HID mouse and keyboard are no readers: exit 3
#   utf8-check, utf8-load, utf8-watch check, load and watch --log with --simulate=, every file
#                                     in a folder and under names no ANSI code page spells
#                                     (Latin-1, Cyrillic, CJK)
#   zip                               the unpacked zip's programs run; it holds the readme, the
#                                     licence and the third-party notices with CR LF line ends,
#                                     and the examples the README uses
#   window-program                    the zip's orvane.exe (the native window): --version and
#                                     --help on standard output, a wrong argument on standard
#                                     error with status 2; at most 2 MB, importing system DLLs only
#   installer                         silent install, the installed programs run, the uninstall
#                                     entry is in the 64-bit registry view with the window's icon,
#                                     silent uninstall removes files and entry
#   installer-per-user                /CurrentUser: into the user's program folder, the entry in
#                                     HKCU, Start-menu links ("Orvane" starting the window) beside
#                                     "Uninstall", all gone after
#   window                            the window's tests (tests/ui_win32/window_test.cpp) on a
#                                     virtual display (Xvfb): a driver works orvane.exe
#                                     --simulate=FILE through its controls' messages and reads
#                                     back its texts, boxes and report trace; and its resources
#   window-screenshot                 the window as the README shows it, in build/windows/wintest
# Also clang-tidy over src/platform/windows and src/ui_win32. Prints "WINTEST <name> ok|FAIL" per
# check. Without mingw-w64, wine, NSIS or Xvfb (scripts/setup.sh installs them) it says so and
# exits 0 having run nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD

JOBS=${JOBS:-$(nproc)}
missing=()
for tool in x86_64-w64-mingw32-g++-posix wine makensis unzip clang-tidy xvfb-run; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows test: SKIPPED: ${missing[*]} not installed (scripts/setup.sh installs them)"
  exit 0
fi

BUILD=$ROOT/build/windows
PREFIX=$BUILD/wineprefix

JOBS=$JOBS ./scripts/build-windows.sh
# wine's server and services would outlive the test by minutes: end them with it.
trap 'WINEPREFIX=$PREFIX wineserver -k >/dev/null 2>&1 || true' EXIT
# clang-tidy over the Windows backends and the native window, as scripts/tidy.sh does over the
# rest of src/ in the asan build (which does not compile them). clang takes the target from the
# compile commands but finds mingw's C++ headers only where GCC says they are.
tidy=$(command -v clang-tidy || command -v clang-tidy-14)
tidy_args=(-p "$BUILD" --quiet --extra-arg=-Wno-unknown-warning-option
           "--header-filter=.*/src/(platform/windows|ui_win32)/[^/]*\.h$")
while read -r dir; do
  tidy_args+=("--extra-arg=-isystem$dir")
done < <(echo | x86_64-w64-mingw32-g++-posix -xc++ -E -v - 2>&1 |
         sed -n '/#include <...> search starts here:/,/End of search list./p' | grep '/c++')
printf '%s\0' src/platform/windows/*.cpp src/ui_win32/*.cpp |
  xargs -0 -P "$JOBS" -n 2 "$tidy" "${tidy_args[@]}" >"$BUILD/tidy-windows.log" 2>/dev/null || true
if grep -qE '(warning|error):' "$BUILD/tidy-windows.log"; then
  grep -E -A3 '(warning|error):' "$BUILD/tidy-windows.log"
  echo "windows test: clang-tidy findings in src/platform/windows or src/ui_win32" >&2
  exit 1
fi
echo "windows test: clang-tidy: no findings in src/platform/windows and src/ui_win32"

# wine's first start makes its prefix (about 20 s), longer than gtest_discover_tests waits for
# a test program to list its tests: start wine (and its server) before ctest does.
"$ROOT/tests/support/wine-run.sh" "$PREFIX" cmd /c exit >/dev/null 2>&1
ctest --preset windows -j "$JOBS"
WORK=$BUILD/wintest
HOST=$ROOT/build/windows-host
rm -rf "$WORK"
mkdir -p "$WORK" "$HOST"
win() { "$ROOT/tests/support/wine-run.sh" "$PREFIX" "$@"; }

# The peer runs on this machine: built here, from the emulator's reader and the serial codec.
g++ -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -I"$ROOT/src" \
  "$ROOT/tests/platform/windows/serial_peer.cpp" "$ROOT/src/emulator/virtual_reader.cpp" \
  "$ROOT/src/link/serial_frame.cpp" -o "$HOST/orvane-serial-peer"

failures=0
report() {  # NAME STATUS [DETAIL FILE]
  if [ "$2" -eq 0 ]; then
    echo "WINTEST $1 ok"
  else
    echo "WINTEST $1 FAIL"
    [ -z "${3:-}" ] || sed 's/^/    /' "$3"
    failures=$((failures + 1))
  fi
}

# A request frame: length byte (n + 1), the n payload bytes, XOR of everything before.
frame() {
  local length=$(($# + 1)) sum byte out
  sum=$length
  out=$(printf '%02X' "$length")
  for byte in "$@"; do
    sum=$((sum ^ 0x$byte))
    out+=" $byte"
  done
  printf '> %s %02X\n' "$out" "$sum"
}
# A response frame: length byte (payload + 2), the reserved byte 00, the payload.
answer() { printf '< %02X 00 %s\n' $(($# + 2)) "$*"; }
text_hex() { printf '%s' "$1" | od -An -tx1 | tr 'a-f' 'A-F' | xargs; }

# serial_check NAME PORT EXPECTED_STDOUT EXPECTED_FRAMES_FILE REQUESTS CLI_ARGS...
serial_check() {
  local name=$1 port=$2 stdout=$3 expected=$4 requests=$5
  shift 5
  local port_lower
  port_lower=$(printf '%s' "${port%:}" | tr 'A-Z' 'a-z')
  local log=$WORK/$name.log
  "$HOST/orvane-serial-peer" --link "$PREFIX/dosdevices/$port_lower" \
    --record "$WORK/$name.frames" --requests "$requests" --timeout 60 2>"$WORK/$name.peer" &
  local peer=$!
  for _ in $(seq 100); do [ -L "$PREFIX/dosdevices/$port_lower" ] && break; sleep 0.05; done
  local status=0
  win "$BUILD/src/cli/orvane-cli.exe" --serial "$port" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" ||
    status=$?
  local peer_status=0
  wait "$peer" || peer_status=$?
  {
    echo "orvane-cli exit $status, peer exit $peer_status"
    echo "--- stdout"; cat "$WORK/$name.out"
    echo "--- stderr"; cat "$WORK/$name.err"
    echo "--- peer"; cat "$WORK/$name.peer"
    echo "--- frames (expected, then recorded)"; cat "$expected"; echo "..."; cat "$WORK/$name.frames"
  } >"$log"
  [ "$status" -eq 0 ] && [ "$peer_status" -eq 0 ] &&
    [ "$(tr -d '\r' <"$WORK/$name.out")" = "$stdout" ] &&
    cmp -s "$expected" "$WORK/$name.frames"
  report "$name" $? "$log"
}

set +e

{
  frame E2 14 00 00
  answer E2 00
} >"$WORK/set-interval.expected"
serial_check serial-set-interval COM5 "Set Time Success!" "$WORK/set-interval.expected" 1 \
  set-interval 20
# The trailing colon the mode command writes ("COM7:") names the same port.
serial_check serial-port-colon COM7: "Set Time Success!" "$WORK/set-interval.expected" 1 \
  set-interval 20

# examples/basic.cfg: four SEND lines among comments, a RECV line and a blank line. COM12: a
# port above COM9 opens only in the \\.\ form, which the backend adds.
ident=$(text_hex "TOLVO-EMU V2.0")
{
  frame F1;          answer 00 $ident 00
  frame E3 A5 01;    answer E3 00
  frame E4 01 02 A0; answer E4 00
  frame E4 10 01;    answer E4 00
  frame E4 20 0D;    answer E4 00
  frame E4 E4 00;    answer E4 00
  frame E5 A5 01;    answer E5 00
} >"$WORK/load.expected"
load_out=$(printf 'TOLVO-EMU V2.0\nMessage: Config Success!\nTOLVO-EMU V2.0\nConfig Success!')
serial_check serial-load COM12 "$load_out" "$WORK/load.expected" 7 \
  load "Z:$ROOT/examples/basic.cfg"

status=0
win "$BUILD/src/cli/orvane-cli.exe" list >"$WORK/list.out" 2>&1 || status=$?
[ "$status" -eq 3 ] && [ "$(tr -d '\r' <"$WORK/list.out")" = "Not find any device!" ]
report list-without-readers $? "$WORK/list.out"

# UTF-8 paths: every file the program opens, in a folder and under names the ANSI code page
# (1252 under wine) cannot spell. wine hands the arguments over from this locale's UTF-8.
utf8_dir="$WORK/utf8/Lesegerät 設定 Ридер"
mkdir -p "$utf8_dir"
utf8_script="$utf8_dir/スクリプト.cfg"
utf8_reader="$utf8_dir/模拟读卡器.json"
utf8_station="$utf8_dir/Станция.json"
utf8_log="$utf8_dir/記録 Журнал.jsonl"
cp "$ROOT/examples/basic.cfg" "$utf8_script"
printf '%s\n' '{"devices": [{"product": "Tolvo Reader", "path": "emu:0"}]}' >"$utf8_reader"
cp "$ROOT/examples/station.json" "$utf8_station"
utf8_win() { LC_ALL=C.UTF-8 win "$BUILD/src/cli/orvane-cli.exe" "$@"; }

status=0
utf8_win check "Z:$utf8_script" >"$WORK/utf8-check.out" 2>&1 || status=$?
[ "$status" -eq 0 ] && grep -q '4 SEND lines, 0 errors, 0 warnings' "$WORK/utf8-check.out"
report utf8-check $? "$WORK/utf8-check.out"

status=0
utf8_win "--simulate=Z:$utf8_reader" load "Z:$utf8_script" >"$WORK/utf8-load.out" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$WORK/utf8-load.out" | tail -n1)" = "Config Success!" ]
report utf8-load $? "$WORK/utf8-load.out"

# The station's two readers plugged in at 0.4 s, each configured and logged.
status=0
utf8_win "--simulate=Z:$utf8_station" watch --load "Z:$utf8_script" --count 2 \
  --log "Z:$utf8_log" >"$WORK/utf8-watch.out" 2>&1 || status=$?
{
  cat "$WORK/utf8-watch.out"
  echo "--- log"
  cat "$utf8_log" 2>&1
} >"$WORK/utf8-watch.log"
[ "$status" -eq 0 ] && [ "$(wc -l <"$utf8_log")" -eq 2 ] &&
  [ "$(grep -c '"outcome":"success"' "$utf8_log")" -eq 2 ]
report utf8-watch $? "$WORK/utf8-watch.log"

# The zip, unpacked anywhere.
zip=$(ls "$ROOT"/build/windows-package/orvane-*-win64.zip)
version=$(basename "$zip" -win64.zip)
version=${version#orvane-}
rm -rf "$WORK/unzipped"
(cd "$WORK" && mkdir unzipped && cd unzipped && unzip -q "$zip")
unzipped="$WORK/unzipped/orvane-$version-win64"
(
  win "$unzipped/bin/orvane-cli.exe" --version >"$WORK/zip.version" 2>&1 &&
    [ "$(tr -d '\r' <"$WORK/zip.version")" = "orvane-cli $version" ] &&
    win "$unzipped/bin/orvane.exe" --version >"$WORK/zip.window-version" 2>&1 &&
    [ "$(tr -d '\r' <"$WORK/zip.window-version")" = "orvane $version" ] &&
    for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
      # Every line ends in CR LF: no LF without its CR.
      { [ -s "$unzipped/$text" ] &&
          [ "$(grep -c $'\r$' "$unzipped/$text")" -eq "$(wc -l <"$unzipped/$text")" ]; } ||
        { echo "$text: missing, or not every line ends in CR LF"; exit 1; }
    done &&
    grep -q "CLI11" "$unzipped/THIRD-PARTY-NOTICES.txt" &&
    grep -q "winpthreads" "$unzipped/THIRD-PARTY-NOTICES.txt" &&
    grep -q "Orvane $version" "$unzipped/README.txt" &&
    for example in basic.cfg broken.cfg emulator.json station.json gone.json; do
      [ -f "$unzipped/examples/$example" ] || { echo "examples/$example missing"; exit 1; }
    done &&
    win "$unzipped/bin/orvane-cli.exe" --simulate="$unzipped/examples/emulator.json" list |
      tr -d '\r' | grep -q $'^0\tTolvo Reader\t'
) >"$WORK/zip.out" 2>&1
report zip $? "$WORK/zip.out"

# orvane.exe as shipped (CPack strips it): the window's options answered without a window, its
# size, and what it imports: DLLs every Windows has, nothing to deploy beside it.
system_dlls=" advapi32.dll comctl32.dll comdlg32.dll gdi32.dll hid.dll kernel32.dll msvcrt.dll \
setupapi.dll shell32.dll user32.dll "
(
  set -x
  window=$unzipped/bin/orvane.exe
  win "$window" --help >"$WORK/window-help.out" 2>"$WORK/window-help.err" &&
    [ "$(tr -d '\r' <"$WORK/window-help.out" | head -n1)" = "Usage: orvane [--simulate[=FILE]]" ] &&
    status=0 && { win "$window" --frobnicate >"$WORK/window-usage.out" 2>"$WORK/window-usage.err" ||
      status=$?; } &&
    [ "$status" -eq 2 ] && [ ! -s "$WORK/window-usage.out" ] &&
    grep -q '^orvane: unknown argument: --frobnicate' "$WORK/window-usage.err" &&
    size=$(stat -c %s "$window") && echo "orvane.exe: $size bytes" &&
    [ "$size" -le $((2 * 1024 * 1024)) ] &&
    x86_64-w64-mingw32-objdump -p "$window" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' |
      tee "$WORK/window-imports.txt" | while read -r dll; do
        case "$system_dlls" in *" $dll "*) ;; *) echo "imports $dll"; exit 1 ;; esac
      done &&
    [ -s "$WORK/window-imports.txt" ]
) >"$WORK/window-program.log" 2>&1
report window-program $? "$WORK/window-program.log"

# The installer, silently, into the 64-bit program folder; then its uninstaller.
installed="$PREFIX/drive_c/Program Files/Orvane"
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvane"
(
  set -x
  win "$ROOT/build/windows-package/orvane-$version-win64.exe" /S &&
    win "C:\\Program Files\\Orvane\\bin\\orvane-cli.exe" --simulate list | tr -d '\r' |
    grep -q $'^0\tTolvo Reader\t' &&
    win "C:\\Program Files\\Orvane\\bin\\orvane.exe" --version | tr -d '\r' |
    grep -qx "orvane $version" &&
    win reg query "$key" /v UninstallString /reg:64 &&
    win reg query "$key" /v DisplayIcon /reg:64 | grep -qi 'bin\\orvane\.exe' &&
    win "C:\\Program Files\\Orvane\\Uninstall.exe" /S &&
    # The uninstaller copies itself away and returns at once: wait for it to finish.
    for _ in $(seq 150); do [ -e "$installed" ] || break; sleep 0.2; done &&
    [ ! -e "$installed" ] &&
    ! win reg query "$key" /reg:64
) >"$WORK/installer.log" 2>&1
report installer $? "$WORK/installer.log"

# For the one user running it (as a user without administrator rights gets it).
user_programs=$(win cmd /c echo %LOCALAPPDATA% | tr -d '\r')\\Programs\\Orvane
user_key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvane"
(
  set -x
  start_menu=$(win cmd /c echo %APPDATA% | tr -d '\r')\\Microsoft\\Windows\\Start\ Menu\\Programs
  win "$ROOT/build/windows-package/orvane-$version-win64.exe" /CurrentUser /S &&
    win "$user_programs\\bin\\orvane-cli.exe" --version | tr -d '\r' | grep -qx "orvane-cli $version" &&
    win reg query "$user_key" /v UninstallString &&
    ! win reg query "$key" /reg:64 &&
    win cmd /c dir /s /b "$start_menu" | tr -d '\r' | grep -i orvane >"$WORK/startmenu.txt" &&
    grep -q "Uninstall.lnk" "$WORK/startmenu.txt" &&
    grep -q "Orvane command prompt.lnk" "$WORK/startmenu.txt" &&
    grep -q "Read me.lnk" "$WORK/startmenu.txt" &&
    # "Orvane" starts the window: the link names bin\orvane.exe.
    window_link=$(grep -i '\\Orvane\.lnk$' "$WORK/startmenu.txt") &&
    window_link=$(win winepath -u "$window_link" | tr -d '\r') &&
    strings -a "$window_link" | grep -qi 'bin\\orvane\.exe$' &&
    win reg query "$user_key" /v DisplayIcon | grep -qi 'bin\\orvane\.exe' &&
    win "$user_programs\\Uninstall.exe" /S &&
    for _ in $(seq 150); do win reg query "$user_key" >/dev/null 2>&1 || break; sleep 0.2; done &&
    ! win reg query "$user_key" &&
    [ ! -e "$window_link" ] &&
    ! win cmd /c dir /b "$user_programs\\bin\\orvane-cli.exe"
) >"$WORK/installer-per-user.log" 2>&1
report installer-per-user $? "$WORK/installer-per-user.log"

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
rm -f "$WORK/window.png"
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

set -e
if [ "$failures" -gt 0 ]; then
  echo "windows test: $failures check(s) failed (logs in $WORK)"
  exit 1
fi
echo "windows test: all checks passed"
