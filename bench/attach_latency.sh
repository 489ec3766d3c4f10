#!/usr/bin/env bash
# How soon `orvane-cli watch` reaches a plugged-in reader, as users run it: the Release build
# (`make release`) in the VM test's guest, against the floor program (the kernel's event, open,
# write) in the same boot. The VM test measures the same with the build it tests (the asan one in
# `make test`); this runs it with the Release orvane-cli instead and prints only the figures:
# five rounds, each program started afresh in turns, four readers each; a run's first reader is
# its cold one. Goal: within 1.5x the floor, warm and cold.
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
tests/vm/run-vm-test.sh --cli "$cli" --reader "$reader" --floor "$floor" --work "$WORK" \
  --timeout 300 >"$WORK/run.out" 2>&1 || status=$?
grep -aE '^VMTEST(-INFO)? (attach|one exchange|exchange-cost)' "$WORK/run.out" |
  cut -c1-600 || true
[ $status -eq 0 ] || { echo "attach_latency: the VM run failed (status $status)" >&2; tail -20 "$WORK/run.out" >&2; }
exit $status
