#!/bin/sh
# The text help2man turns into orvane-cli(1): the program's own --help followed by the help of
# every subcommand that --help lists, so the page follows the program as options and
# subcommands are added. help2man runs this with --help or --version; ORVANE_CLI names the
# program to ask.
set -eu
cli=${ORVANE_CLI:?ORVANE_CLI must name the orvane-cli binary}

case "${1:-}" in
  --version) exec "$cli" --version ;;
  --help) ;;
  *) echo "usage: ORVANE_CLI=path $0 --help|--version" >&2; exit 2 ;;
esac

# The main help, without its closing exit status lines (the page has a section of its own).
"$cli" --help | sed '/^Exit status:/,$d'

# Subcommand names: the first word of each line of the "Subcommands:" block.
subcommands=$("$cli" --help | sed -n '/^Subcommands:/,/^$/{/^  [a-z]/s/^  \([a-z][a-z0-9-]*\).*/\1/p}')
[ -n "$subcommands" ] || { echo "$0: no subcommands found in $cli --help" >&2; exit 1; }

for sub in $subcommands; do
  # A heading per subcommand, its usage line and summary, then its arguments and any options of
  # its own (the -h,--help and exit status lines repeat the main help and are dropped).
  echo "Subcommand $sub:"
  "$cli" "$sub" --help | sed -e '/^Exit status:/,$d' -e '/^Options:$/d' -e '/^Positionals:$/d' \
    -e '/^  -h,--help /d' -e '/^$/d' -e 's/^Usage: \(.*\)$/  \1/' |
    awk 'NR == 1 { summary = $0; next } NR == 2 { print; print "      " summary; next } { print }'
  echo
done
