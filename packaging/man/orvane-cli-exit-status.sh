#!/bin/sh
# orvane-cli(1)'s EXIT STATUS section, as a help2man include file, from the program's own table
# (orvane-cli --exit-status-data: one "STATUS<TAB>meaning" line per status), so the page says
# what the help's footers say.
#   orvane-cli-exit-status.sh ORVANE_CLI OUTPUT
set -eu
[ $# -eq 2 ] || { echo "usage: $0 ORVANE_CLI OUTPUT" >&2; exit 2; }
data=$("$1" --exit-status-data)
[ -n "$data" ] || { echo "$0: $1 --exit-status-data printed nothing" >&2; exit 1; }
tab=$(printf '\t')
{
  echo "[EXIT STATUS]"
  printf '%s\n' "$data" | while IFS="$tab" read -r status meaning; do
    echo ".TP"
    echo ".B $status"
    # roff: a backslash is \e, a minus \- (no hyphen), and a line may not start with a control
    # character.
    printf '%s\n' "$meaning" | sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\\&&/"
  done
} >"$2.tmp"
mv "$2.tmp" "$2"
