#!/usr/bin/env bash
# Installs every Debian 12 package that Orvane's build, tests, benchmarks and front ends need.
# Idempotent: packages already present are left alone. Run as root (CI does), or as a user with
# sudo; otherwise it prints the exact apt-get line to run and exits with status 1.
set -euo pipefail

PACKAGES=(
  # toolchain and build
  g++ clang libclang-rt-14-dev cmake ninja-build make pkg-config git
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # HID access (hidraw backend of hidapi)
  libhidapi-dev
  # Qt 6 window, Qt Test, and OpenGL headers that Qt's CMake files look for
  qt6-base-dev libgl-dev
  # command-line parsing, JSON (emulator descriptions, --json output)
  libcli11-dev nlohmann-json3-dev
  # a display for screenshots and desktop-file / AppStream checks
  xvfb xauth fonts-dejavu-core desktop-file-utils appstream
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages already installed."
  exit 0
fi

echo "setup: installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO=(sudo)
else
  echo "setup: these packages are missing and installing them needs root. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "setup: done."
