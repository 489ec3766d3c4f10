#!/usr/bin/env bash
# Instruction counts (valgrind --tool=callgrind, repeatable on a busy machine) of
# `orvane-cli check FILE` and `orvane-cli --json check FILE` from the release build, on
# generated scripts: every line an error (odd digit count) at 16 KiB and 65535 bytes, every
# line a warning (a non-hex character) at 65535 bytes, and an empty script for the fixed cost
# of starting the program. The check path must grow with the number of lines only: all-errors
# within 1.5x of warnings-only, and 64 KiB about four times 16 KiB.
#   bench/check_callgrind.sh [path/to/orvane-cli]
set -euo pipefail

CLI=${1:-build/release/src/cli/orvane-cli}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT

# $1 line (8 bytes, so both problem scripts have the same number of lines), $2 size in bytes:
# the line repeated, then a comment line filling the rest exactly.
make_script() {
  local line=$1 size=$2 count
  count=$(( (size - 2) / ${#line} ))
  {
    for (( i = 0; i < count; ++i )); do printf '%s' "$line"; done
    printf '//'
    head -c $(( size - 2 - count * ${#line} )) /dev/zero | tr '\0' x
  } >"$3"
}

make_script $'SEND:1\r\n' 16384 "$DIR/errors-16k.cfg"
make_script $'SEND:1\r\n' 65535 "$DIR/errors-64k.cfg"
make_script $'SEND:0G\n' 65535 "$DIR/warnings-64k.cfg"
: >"$DIR/empty.cfg"

instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$DIR/cg.out" "$@" >/dev/null 2>"$DIR/cg.log" || true
  sed -n 's/^summary: //p' "$DIR/cg.out"
}

printf '%-10s %-22s %8s %16s\n' output script bytes instructions
for json in "" --json; do
  for name in empty errors-16k errors-64k warnings-64k; do
    file="$DIR/$name.cfg"
    # shellcheck disable=SC2086
    printf '%-10s %-22s %8s %16s\n' "${json:-text}" "$name" "$(stat -c %s "$file")" \
      "$(instructions "$CLI" $json check "$file")"
  done
done
