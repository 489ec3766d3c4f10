#!/usr/bin/env bash
# The VM test once more, with the Release orvane-cli the Debian package is built from, on the
# guest's instruction clock (run-vm-test.sh --instruction-clock). `make test` runs it after the
# package test: every check again with the build users run, and the figures the goals are set
# for (how soon `watch` reaches a plugged-in reader against the floor program, one exchange
# against a bare loop, a test read's last key to its line), which on this clock depend on what
# the guest executes only, not on how busy the host is.
#   tests/vm/release-figures.sh [orvane-cli] [test build dir]
# The test build (default build/asan) provides the virtual reader, the floor program and the
# VM test's work folder, whose kernel package it reuses. A skipped VM test (no QEMU) is no
# failure here either.
set -euo pipefail
cd "$(dirname "$0")/../.."
cli=${1:-build/deb-build/src/cli/orvane-cli}
tests=${2:-build/asan}
status=0
tests/vm/run-vm-test.sh --cli "$cli" --reader "$tests/tools/uhid_reader/orvane-uhid-reader" \
  --floor "$tests/tests/vm/orvane-hidraw-floor" --work "$tests/tests/vm/work" \
  --instruction-clock --timeout 600 || status=$?
[ $status -eq 77 ] && exit 0
exit $status
