#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine: wine-run.sh PREFIX PROGRAM [ARGS...].
# The toolchain file (cmake/mingw-w64-x86_64.cmake) makes this the emulator ctest and
# gtest_discover_tests start .exe files with, PREFIX being build/windows/wineprefix.
#
# The prefix lives in the build tree (it is ~700 MB and made on first use, ~20 s). Mono and
# Gecko are never offered, wine's own messages are off, and the exit status is the program's.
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

# wine's own services (services.exe, winedevice.exe, explorer.exe...) outlive the program that
# started them and keep its standard output and error open: a caller that reads them to the end
# (ctest, gtest_discover_tests) would wait for the server to go. So a fresh server is started
# here, persistent between programs, and its services (and on first use the prefix) with a
# throwaway program whose standard streams are /dev/null. `wineserver -p` exits 0 when it
# started a server and non-zero when one runs already. Serialised: parallel tests start one.
mkdir -p "$prefix"
(
  flock 9
  # 9>&-: the server and the services must not inherit the lock either.
  if wineserver -p120 </dev/null >/dev/null 2>&1 9>&- || [ ! -f "$prefix/system.reg" ]; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"

exec wine "$@"
