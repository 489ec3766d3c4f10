#!/usr/bin/env bash
# The Windows test (`make windows-test`, part of `make test`), its one entry: cross-builds the
# `windows` preset and its packages (scripts/build-windows.sh), runs clang-tidy over
# src/platform/windows and src/ui_win32, the OS-free suites, orvane-cli's process tests, the
# Windows backends' tests and the programs' resources under wine (ctest --preset windows), then
# the checks below, each printing "WINTEST <name> ok|FAIL":
#   orvane-cli.exe end to end on the Windows backends (tests/platform/windows/end-to-end.sh):
#     serial-set-interval, serial-load, serial-port-colon, list-without-readers, utf8-check,
#     utf8-load, utf8-watch
#   the packages (here):
#     zip                 the unpacked zip's programs run; it holds the readme, the licence and
#                         the third-party notices with CR LF line ends, and the examples the
#                         README uses
#     window-program      the zip's orvane.exe (the native window): --version and --help on
#                         standard output, a wrong argument on standard error with status 2; at
#                         most 2 MB, importing system DLLs only
#     installer           silent install, the installed programs run, the uninstall entry is in
#                         the 64-bit registry view with the window's icon, silent uninstall
#                         removes files and entry
#     installer-per-user  /CurrentUser: into the user's program folder, the entry in HKCU,
#                         Start-menu links ("Orvane" starting the window) beside "Uninstall", all
#                         gone after
#   the native window on a virtual display (tests/ui_win32/run-window-tests.sh): window,
#     window-screenshot, test-read-screenshot
# Without mingw-w64, wine, NSIS or Xvfb (scripts/setup.sh installs them) it says so and exits 0
# having run nothing.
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

set +e

# orvane-cli.exe on the Windows backends: a serial reader, wine's own HID devices, UTF-8 paths.
source "$ROOT/tests/platform/windows/end-to-end.sh"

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

# The native window's tests on a virtual display, and its screenshot.
source "$ROOT/tests/ui_win32/run-window-tests.sh"

set -e
if [ "$failures" -gt 0 ]; then
  echo "windows test: $failures check(s) failed (logs in $WORK)"
  exit 1
fi
echo "windows test: all checks passed"
