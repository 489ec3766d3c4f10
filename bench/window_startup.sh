#!/usr/bin/env bash
# The window's start-up against a minimal Qt Widgets program built the same way (goal: within
# 1.2x). Both programs (bench/window_startup.cpp, bench/minimal_qt_window.cpp, release build)
# end on their own once their window is first exposed and painted, so whole runs compare:
#  1. instructions (valgrind --tool=callgrind) of one run each, on the offscreen platform and
#     on an X server (Xvfb, xcb platform);
#  2. wall time, process start to exit, RUNS runs of each alternating, on both; medians.
#   bench/window_startup.sh [build dir] [runs]
set -euo pipefail

BUILD=${1:-build/release}
RUNS=${2:-20}
REAL=$BUILD/bench/window_startup
MINIMAL=$BUILD/bench/minimal_qt_window
DIR=$(mktemp -d)
XVFB_PID=
cleanup() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$DIR"
}
trap cleanup EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if command -v Xvfb >/dev/null; then
  # A free display number, chosen by Xvfb and written once it accepts connections.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$DIR/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  for (( i = 0; i < 50; ++i )); do
    [ -s "$DIR/display" ] && break
    sleep 0.1
  done
  display=:$(head -n 1 "$DIR/display")
fi

# Whole run, and the part from the window's show (exec) to its first expose, which the
# programs dump as a callgrind part of its own.
instructions() {
  rm -f "$DIR"/cg.out*
  valgrind --tool=callgrind --callgrind-out-file="$DIR/cg.out" "$@" >/dev/null 2>"$DIR/cg.log"
  local whole=0 part
  for f in "$DIR"/cg.out*; do
    part=$(sed -n 's/^summary: //p; s/^totals: //p' "$f" | head -n 1)
    whole=$((whole + part))
  done
  part=$(grep -l 'Client Request: exec-to-mapped' "$DIR"/cg.out* | head -n 1)
  echo "$whole $(sed -n 's/^summary: //p; s/^totals: //p' "$part" | head -n 1)"
}

compare_instructions() {
  local label=$1 real minimal
  real=($(instructions "$REAL"))
  minimal=($(instructions "$MINIMAL"))
  printf 'instructions, %s (callgrind):\n' "$label"
  printf '  %-16s %14s %16s\n' "" "whole run" "exec to mapped"
  printf '  %-16s %14s %16s\n' window_startup "${real[0]}" "${real[1]}"
  printf '  %-16s %14s %16s\n' minimal_qt_window "${minimal[0]}" "${minimal[1]}"
  printf '  %-16s %14s %16s\n' ratio "$(ratio "${real[0]}" "${minimal[0]}")" \
    "$(ratio "${real[1]}" "${minimal[1]}")"
}

QT_QPA_PLATFORM=offscreen compare_instructions "offscreen platform"
if [ -n "$XVFB_PID" ]; then
  DISPLAY=$display QT_QPA_PLATFORM=xcb compare_instructions "Xvfb (xcb platform)"
fi

# Microseconds from process start to exit.
wall_us() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

wall() {
  local label=$1
  : >"$DIR/real" ; : >"$DIR/minimal"
  "$REAL" >/dev/null 2>&1; "$MINIMAL" >/dev/null 2>&1  # warm the page cache
  for (( i = 0; i < RUNS; ++i )); do
    wall_us "$REAL" >>"$DIR/real"
    wall_us "$MINIMAL" >>"$DIR/minimal"
  done
  local r m
  r=$(median <"$DIR/real"); m=$(median <"$DIR/minimal")
  printf '%s, median of %d alternating runs each:\n' "$label" "$RUNS"
  printf '  window_startup     %8.1f ms\n  minimal_qt_window  %8.1f ms\n  ratio              %8s\n' \
    "$(ratio "$r" 1000)" "$(ratio "$m" 1000)" "$(ratio "$r" "$m")"
}

QT_QPA_PLATFORM=offscreen wall "wall time, offscreen platform"

if [ -n "$XVFB_PID" ]; then
  DISPLAY=$display QT_QPA_PLATFORM=xcb wall "wall time, Xvfb (xcb platform)"
fi
