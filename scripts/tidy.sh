#!/usr/bin/env bash
# clang-tidy over every source file under src/ that a configured build compiles (its
# compile_commands.json), with the checks in .clang-tidy. Fails on any warning.
#   scripts/tidy.sh [BUILD_DIR]     (default: build/asan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
db="$build/compile_commands.json"
if [ ! -f "$db" ]; then
  echo "tidy: $db is missing; configure a preset first (cmake --preset asan)" >&2
  exit 2
fi
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
  echo "tidy: clang-tidy is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
src="$(pwd)/src/"
mapfile -t files < <(grep -o '"file": *"[^"]*"' "$db" | sed 's/"file": *"\(.*\)"/\1/' |
                     grep -F "$src" | grep -v '_autogen/' | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no source under src/ in $db" >&2
  exit 2
fi
# Generated headers (moc, uic, version) must exist before their includers are checked.
cmake --build "$build" --target orvane_ui_autogen >/dev/null 2>&1 || true
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet >"$log" 2>/dev/null || true
if grep -qE '(warning|error):' "$log"; then
  grep -E -A3 '(warning|error):' "$log"
  echo "tidy: $(grep -cE '(warning|error):' "$log") finding(s) in ${#files[@]} files" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files under src/, no findings"
