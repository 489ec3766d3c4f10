# Entry points. `make run` and `make test` do all set-up on a fresh Debian 12 machine.
.PHONY: run test setup build release bench clean

JOBS ?= $(shell nproc)

setup:
	./scripts/setup.sh

# Builds the release binaries and starts Orvane (see scripts/run.sh for what it picks).
run: setup release
	./scripts/run.sh

release:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors,
# and runs every test.
test: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: setup release
	./build/release/bench/orvane_bench

clean:
	rm -rf build
