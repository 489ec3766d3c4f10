#!/usr/bin/env bash
# The bash completion of orvane-cli against the built program, as bash runs it on TAB: every
# command offers the options its --help lists (and the program's own), option values complete by
# what they take, and the command is found past option values.
#   completion_test.sh ORVANE_CLI COMPLETION_FILE SOURCE_DIR
set -uo pipefail
cli=$1
completion=$2
source_dir=$3
[ -f /usr/share/bash-completion/bash_completion ] || { echo "bash-completion is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
ln -s "$cli" "$work/bin/orvane-cli"
export PATH="$work/bin:$PATH"
export ORVANE_COMPLETION=$completion
cd "$source_dir" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The candidates bash would offer for a line, one per line, sorted.
candidates() {
    bash -c 'source tests/package/complete.sh; complete_line "$1"; printf "%s\n" "${COMPREPLY[@]}"' _ "$1" |
        sed '/^$/d' | sort -u
}
expect() { # line, expected candidates (one per line)
    local got want
    got=$(candidates "$1")
    want=$(sed '/^$/d' <<<"$2" | sort -u)
    [ "$got" = "$want" ] || fail "'$1': got [$(tr '\n' ' ' <<<"$got")], expected [$(tr '\n' ' ' <<<"$want")]"
}

# The long options a --help lists, one per line ("--simulate" also as "--simulate=").
help_options() {
    orvane-cli "$@" --help | grep -oE '^  (-[a-z],)?--[a-z][a-z-]*(\[=)?' |
        sed -E -e 's/^  (-[a-z],)?//' -e 's/^(.*)\[=$/\1\n\1=/'
}

program_options=$(help_options)
commands=$(orvane-cli --help | sed -n '/^Subcommands:/,/^$/{s/^  \([a-z][a-z-]*\).*/\1/p}')
[ -n "$commands" ] || fail "no commands in orvane-cli --help"
expect "orvane-cli " "$commands"
# Each command offers the program's options but those it refuses (the parser's own table, held
# to the parser by command_line_test.cpp), and its own.
for command in $commands; do
    refused=$(orvane-cli --completion-data | awk -F'\t' -v c="$command" '$1 == "refuses" && $2 == c { print $3 }')
    expect "orvane-cli $command --" "$(grep -vxF -e "${refused:-//}" <<<"$program_options")
$(help_options "$command")"
done
expect "orvane-cli watch --d" ""
expect "orvane-cli test-read --a" ""

# The command is found past option values, which are not commands.
expect "orvane-cli --busy-wait 5 " "$commands"
expect "orvane-cli --device list " "$commands"
expect "orvane-cli --busy-wait 5 wa" "watch"

# Values complete by what the option takes.
emu=examples/emulator.json
names=$(orvane-cli --simulate=$emu list | cut -f2 | while IFS= read -r n; do printf '%q\n' "$n"; done)
expect "orvane-cli --simulate=$emu --device " "$names"
expect "orvane-cli --simulate $emu --device " "$names"
expect "orvane-cli --simulate $emu load --path emu:f" "flaky"
expect "orvane-cli watch --load examples/b" $'examples/basic.cfg\nexamples/broken.cfg'
expect "orvane-cli --load examples/b" $'examples/basic.cfg\nexamples/broken.cfg'
expect "orvane-cli watch --log examples/st" "examples/station.json"
expect "orvane-cli load examples/b" $'examples/basic.cfg\nexamples/broken.cfg'
expect "orvane-cli load examples/basic.cfg examples/b" ""
expect "orvane-cli set-interval " ""
# Only serial ports that exist: never the terminals and consoles that share /dev/tty.
ports=$(candidates "orvane-cli --serial /dev/tty")
grep -qxE '/dev/tty([0-9]+)?' <<<"$ports" && fail "--serial offers a terminal: $(tr '\n' ' ' <<<"$ports")"
while IFS= read -r port; do
    [ -z "$port" ] || [ -e "$port" ] || fail "--serial offers $port, which does not exist"
done <<<"$ports"
# Keyboard layouts and their variants, from the XKB rules.
if [ -r /usr/share/X11/xkb/rules/evdev.lst ]; then
    expect "orvane-cli test-read --layout fr" "$(sed -n '/^! layout/,/^$/{s/^  \(fr[^ ]*\) .*/\1/p}' /usr/share/X11/xkb/rules/evdev.lst)"
    candidates "orvane-cli test-read --layout de:nodead" | grep -qx 'nodeadkeys' ||
        fail "--layout de:nodead does not complete to de:nodeadkeys"
fi
expect "orvane-cli watch --count " ""

if [ "$failures" -gt 0 ]; then
    echo "$failures completion check(s) failed"
    exit 1
fi
echo "completion: every command's options and every value kind complete"
