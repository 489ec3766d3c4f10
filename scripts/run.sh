#!/usr/bin/env bash
# Starts Orvane from the release build (make run builds it first).
# - With a display: the window, on the real HID backend when a reader is attached, otherwise on
#   the built-in reader emulator (it says so).
# - Without a display: says how to start the window, and runs a short command-line demo against
#   the emulator instead.
set -uo pipefail
cd "$(dirname "$0")/.."
bin=build/release/src
gui="$bin/ui/orvane"
cli="$bin/cli/orvane-cli"

if [ ! -x "$cli" ]; then
  echo "run: $cli is missing; build it with: make release" >&2
  exit 1
fi

simulate=()
"$cli" list >/dev/null 2>&1
case $? in
  0) echo "run: reader attached; using it." ;;
  *) echo "run: no reader attached (or none can be opened); using the built-in reader emulator (--simulate)."
     simulate=(--simulate) ;;
esac

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$gui" ]; then
  exec "$gui" "${simulate[@]}" "$@"
fi

if [ -x "$gui" ]; then
  echo "run: no display found. To see the window, run it on a desktop: $gui ${simulate[*]}"
  echo "     or under a virtual display: xvfb-run -a $gui ${simulate[*]}"
fi
echo "run: command-line demo against the emulator:"
set -x
"$cli" --simulate list
"$cli" --simulate --trace set-interval 20
"$cli" --simulate load examples/basic.cfg
