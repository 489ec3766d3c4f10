# Entry points. `make run` and `make test` do all set-up on a fresh Debian 12 machine.
.PHONY: run test check setup release bench fuzz-long tidy clean deb package-test windows windows-test

JOBS ?= $(shell nproc)

setup:
	./scripts/setup.sh

# Builds the release binaries and starts Orvane (see scripts/run.sh for what it picks).
run: setup release
	./scripts/run.sh

release:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# The whole check, and what CI runs: docs/testing.md says what it runs.
test: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	./scripts/tidy.sh build/asan
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz -j $(JOBS)
	$(MAKE) package-test
	./tests/vm/release-figures.sh
	$(MAKE) windows-test

# The quick check for the inner loop (docs/testing.md): the asan build's suites, without the VM
# test, the fuzzers, the packages and wine.
check: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset check -j $(JOBS)

# A long fuzz run of every target (FUZZ_RUNS executions each), corpora kept under build/fuzz.
FUZZ_RUNS ?= 10000000
fuzz-long: setup
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	for t in script hid_response serial_response device_name key_events; do \
	  ./build/fuzz/fuzz/fuzz_$$t -runs=$(FUZZ_RUNS) -print_final_stats=1 \
	    build/fuzz/fuzz/corpus-$$t fuzz/corpus/$$t || exit 1; done

tidy: setup
	cmake --preset asan
	./scripts/tidy.sh build/asan

# The Debian package build/deb/orvane_<version>_<arch>.deb (hardened Release build of its own in
# build/deb-build; see scripts/build-deb.sh and cmake/packaging.cmake).
deb: setup
	JOBS=$(JOBS) ./scripts/build-deb.sh

# Builds the package, lints it, installs it, runs it, removes it (tests/package).
package-test: setup
	JOBS=$(JOBS) ./tests/package/run-package-test.sh

# orvane.exe (the window) and orvane-cli for 64-bit Windows, cross-built with mingw-w64
# (build/windows), and their zip and installer in build/windows-package (scripts/build-windows.sh).
windows: setup
	JOBS=$(JOBS) ./scripts/build-windows.sh

# Builds that, runs the tests under wine, a serial reader end to end, install and uninstall
# (tests/windows-package/run-windows-tests.sh).
windows-test: setup
	JOBS=$(JOBS) ./tests/windows-package/run-windows-tests.sh

bench: setup release
	./build/release/bench/orvane_bench

clean:
	rm -rf build
