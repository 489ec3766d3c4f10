#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine: wine-run.sh PREFIX PROGRAM [ARGS...].
# The toolchain file (cmake/mingw-w64-x86_64.cmake) makes this the emulator ctest and
# gtest_discover_tests start .exe files with, PREFIX being build/windows/wineprefix.
#
# The prefix lives in the build tree (it is ~700 MB and made on first use, ~20 s); its first
# creation is serialised, so parallel tests do not race to make it. Mono and Gecko are never
# offered, wine's own messages are off, and the exit status is the program's.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PREFIX PROGRAM [ARGS...]" >&2
  exit 2
fi
prefix=$1
shift

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
# A machine without wine64 in PATH still has Debian's loader here.
export PATH="$PATH:/usr/lib/wine"

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      wine cmd /c exit >/dev/null 2>&1 || true
    fi
  ) 9>"$prefix.lock"
fi
# Keep the server up between programs: a test run starts hundreds of them.
wineserver -p60 >/dev/null 2>&1 || true

exec wine "$@"
