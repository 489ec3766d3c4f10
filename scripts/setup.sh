#!/usr/bin/env bash
# Installs every Debian 12 package that Orvane's build, tests, benchmarks and front ends need.
# Idempotent: packages already present are left alone. Run as root (CI does), or as a user with
# sudo; otherwise it prints the exact apt-get line to run and exits with status 1.
set -euo pipefail

PACKAGES=(
  # toolchain and build
  g++ clang libclang-rt-14-dev cmake ninja-build make pkg-config git
  # clang-tidy over src/ in the test command, clang-format for the house style
  clang-tidy clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # instruction counts for the bench scripts
  valgrind
  # HID access (hidraw backend of hidapi), hot-plug events (libudev's monitor)
  libhidapi-dev libudev-dev
  # test-read: keymaps of keyboard layouts, the X server's keymap, the layouts' data, and the
  # locales' Compose tables that compose dead keys as desktops do
  libxkbcommon-dev libxkbcommon-x11-dev xkb-data libx11-data
  # Qt 6 window, Qt Test, and OpenGL headers that Qt's CMake files look for
  qt6-base-dev libgl-dev
  # command-line parsing, JSON (emulator descriptions, --json output)
  libcli11-dev nlohmann-json3-dev
  # a display for screenshots and desktop-file / AppStream checks
  xvfb xauth fonts-dejavu-core desktop-file-utils appstream
  # the Debian package (make deb) and its test: man pages, lint, completion
  dpkg-dev fakeroot help2man lintian bash-completion gzip
  # the Windows build (make windows) and its test under wine: mingw-w64 with posix threads,
  # 64-bit wine, NSIS for the installer, unzip for the zip, wine's own fonts for the native
  # window on Xvfb
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 nsis unzip fonts-wine
)

# The end-to-end test in a virtual machine (tests/vm) needs these; without them it reports
# itself skipped, so a machine that cannot install them can still build and test the rest.
VM_PACKAGES=(qemu-system-x86 busybox-static cpio xz-utils zstd)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
missing_vm=()
for p in "${VM_PACKAGES[@]}"; do
  installed "$p" || missing_vm+=("$p")
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_vm[@]} -eq 0 ]; then
  echo "setup: all $(( ${#PACKAGES[@]} + ${#VM_PACKAGES[@]} )) packages already installed."
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO=(sudo)
else
  all=("${missing[@]}" "${missing_vm[@]}")
  echo "setup: these packages are missing and installing them needs root. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${all[*]}" >&2
  [ ${#missing[@]} -eq 0 ] || exit 1
  echo "setup: going on without them; the VM test will report itself skipped." >&2
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing: ${missing[*]}"
  "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_vm[@]} -gt 0 ]; then
  echo "setup: installing (for the VM test): ${missing_vm[*]}"
  "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing_vm[@]}" ||
    echo "setup: could not install ${missing_vm[*]}; the VM test will report itself skipped." >&2
fi
echo "setup: done."
