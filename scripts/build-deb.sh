#!/usr/bin/env bash
# Builds the Debian package build/deb/orvane_<version>_<arch>.deb: a Release build of its own
# (build/deb-build, separate from the test builds) compiled with Debian's hardening flags, packed
# by CPack's DEB generator (configuration in cmake/packaging.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
BUILD_DIR=build/deb-build
OUT_DIR=build/deb

# CMake takes CFLAGS/CXXFLAGS/LDFLAGS from the environment on the first configure only and
# ignores CPPFLAGS, so the preprocessor flags (_FORTIFY_SOURCE) go into CXXFLAGS, and a build
# tree configured with other flags is started afresh.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Dates inside the package (man pages, changelog.Debian) are those of the last commit.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$epoch
fi
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $CPPFLAGS"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
export LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
stamp="$CXXFLAGS|$LDFLAGS"
if [ -f "$BUILD_DIR/CMakeCache.txt" ] && [ "$(cat "$BUILD_DIR/.orvane-flags" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$BUILD_DIR"
fi

cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_PACKAGE=ON
printf '%s' "$stamp" > "$BUILD_DIR/.orvane-flags"
cmake --build "$BUILD_DIR" -j "$JOBS"

mkdir -p "$OUT_DIR"
rm -f "$OUT_DIR"/orvane_*.deb
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$PWD/$OUT_DIR"
rm -rf "$OUT_DIR/_CPack_Packages"
ls "$OUT_DIR"/orvane_*.deb
