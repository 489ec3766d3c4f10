#!/usr/bin/env bash
# How soon `orvane-cli watch` reaches a plugged-in reader, as users run it: the Release build
# (`make release`) in the VM test's guest, against the floor program (the kernel's event, open,
# write) in the same boot. The VM test measures the same with the build it tests (the asan one in
# `make test`); this runs it with the Release orvane-cli instead and prints only the figures:
# eleven rounds (ROUNDS=N for another number), each program started afresh in turns, four
# readers each; a run's first reader is its cold one. Goal: within 1.5x the floor, warm and cold.
#
# Two boots, one per clock:
#   instructions  the guest's clock counts the instructions it executes (QEMU -icount): the
#                 programs' own work and the kernel's, and nothing else. This is the figure
#                 the goal is judged by: it is the same from run to run.
#   host          the guest's clock is the host's: QEMU's translation of code on its first run
#                 in each process counts too (a cold reader pays most of it), and so does every
#                 moment the host gives QEMU's thread to something else, which now and then
#                 delays a reader by tens of milliseconds whichever program it waits for.
#   bench/attach_latency.sh [release build dir] [test build dir]
# The test build (default build/asan) provides the virtual reader and the floor program.
set -euo pipefail
cd "$(dirname "$0")/.."
RELEASE=$(cd "${1:-build/release}" && pwd)
TESTS=$(cd "${2:-build/asan}" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

cli=$RELEASE/src/cli/orvane-cli
reader=$TESTS/tools/uhid_reader/orvane-uhid-reader
floor=$TESTS/tests/vm/orvane-hidraw-floor
for program in "$cli" "$reader" "$floor"; do
  [ -x "$program" ] || { echo "attach_latency: $program is not built" >&2; exit 1; }
done
status=0
for clock in instructions host; do
  options=(--attach-rounds "${ROUNDS:-11}" --timeout 600)
  [ "$clock" = instructions ] && options+=(--instruction-clock)
  run=0
  # The kernel package is fetched once, into the first boot's work folder, and kept for both.
  tests/vm/run-vm-test.sh --cli "$cli" --reader "$reader" --floor "$floor" --work "$WORK" \
    "${options[@]}" >"$WORK/$clock.out" 2>&1 || run=$?
  echo "== clock: $clock"
  grep -aE '^VMTEST(-INFO)? (attach|one exchange|exchange-cost|test-read-latency)' "$WORK/$clock.out" |
    cut -c1-600 || true
  if [ $run -ne 0 ]; then
    echo "attach_latency: the VM run on the $clock clock failed (status $run)" >&2
    tail -20 "$WORK/$clock.out" >&2
    status=$run
  fi
done
exit $status
