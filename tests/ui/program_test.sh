#!/bin/sh
# The orvane program as a shell starts it without a display: a wrong command line is a usage
# error (status 2) before anything looks for a display, --help and --version need none, and
# a right one says there is no display (status 1).
#   program_test.sh ORVANE
set -u
orvane=$1
failures=0
check() { # what, expected status, expected start of stderr, arguments...
  what=$1 want=$2 says=$3
  shift 3
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvane" "$@" 2>&1 >/dev/null)
  got=$?
  case "$err" in
    "$says"*) ;;
    *) echo "FAIL: $what: stderr [$err] does not start with [$says]"; failures=$((failures + 1)) ;;
  esac
  [ "$got" -eq "$want" ] || { echo "FAIL: $what: status $got, not $want"; failures=$((failures + 1)); }
}
check "an unknown option" 2 "orvane: unknown argument: --frob" --frob
check "an empty --simulate=" 2 "orvane: --simulate= needs a file name" --simulate=
check "Qt's own options are no usage error" 1 "orvane: no display found" -style fusion --simulate
check "no display" 1 "orvane: no display found" --simulate
check "--help needs no display" 0 "" --help
[ "$failures" -eq 0 ] && echo "orvane without a display: ok"
exit "$failures"
