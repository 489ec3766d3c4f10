#!/usr/bin/env bash
# Runs the orvane-cli examples of README.md and of every .md file under docs/, and compares
# what they print with what the document shows, so the examples stay true wherever they are.
# A transcript is a fenced block whose lines starting with "$ " are commands (a trailing "\"
# continues one, a "#" comment is dropped) and whose other lines are what the command before
# them prints, stdout and stderr together as a terminal shows them. Commands that need the
# emulator (--simulate), check, or "echo $?" after one of them are run; the others need real
# hardware or an operator and are skipped. In the expected text "…" stands for anything, and a
# time such as 2026-12-16T01:11:44.784+00:00 for any time. Each document's examples run in a
# folder of their own, so a file one of them writes (a --log) is not another document's.
# The counts are reported per document: one whose examples stopped running shows "0 run".
#   readme_examples_test.sh ORVANE_CLI SOURCE_DIR
set -uo pipefail
cli=$(realpath "$1")
source_dir=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
ln -s "$cli" "$work/bin/orvane-cli"
export PATH="$work/bin:$PATH"

failures=0

# The expected text as an extended regular expression matching the whole output.
pattern_of() {
    local text=$1
    # Escape what is special, then turn the placeholders into patterns.
    text=$(printf '%s' "$text" | sed -e 's/[][\.*^$+?(){}|/]/\\&/g')
    text=$(printf '%s' "$text" |
        sed -E -e 's/…/.*/g' \
            -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\\.[0-9]{3}\\\+[0-9]{2}:[0-9]{2}/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\\.[0-9]{3}[-+][0-9]{2}:[0-9]{2}/g')
    printf '%s' "$text"
}

# Runs one command in the work folder and compares its output with the expected text.
check() { # command, expected output
    local command=$1 expected=$2 actual
    actual=$(cd "$work/run" && bash -c "$command" 2>&1; echo "status:$?" >"$work/status")
    last_status=$(sed 's/status://' "$work/status")
    ran=$((ran + 1))
    # Everything but the line ends must match, each expected line one actual line.
    if ! printf '%s' "$actual" | tr '\n' '\001' |
        grep -qxE "$(pattern_of "$expected" | tr '\n' '\001')"; then
        failures=$((failures + 1))
        printf 'FAIL: %s: %s\n--- the document shows\n%s\n--- the program prints\n%s\n---\n' \
            "$document" "$command" "$expected" "$actual"
    fi
}

runnable() { # command
    case $1 in
        "echo \$?") [ "$previous_ran" = yes ] ;;
        orvane-cli*--simulate=*)
            # An emulator description that the examples folder holds.
            local file=${1#*--simulate=}
            file=${file%% *}
            [ -f "$work/run/$file" ]
            ;;
        orvane-cli*--simulate*) return 0 ;;
        "orvane-cli check "* | "orvane-cli --json check "*) return 0 ;;
        sed*station.log*) [ "$previous_ran" = yes ] ;;
        *) return 1 ;;
    esac
}

# Runs the transcript's commands collected so far.
flush() {
    [ -n "$command" ] || return
    # Blank lines between a transcript's commands are the document's layout.
    while [[ $expected == *$'\n' ]]; do expected=${expected%$'\n'}; done
    if runnable "$command"; then
        if [ "$command" = "echo \$?" ]; then
            ran=$((ran + 1))
            [ "$expected" = "$last_status" ] ||
                { failures=$((failures + 1)); echo "FAIL: $document: exit status $last_status, the document shows $expected after: $previous_command"; }
        else
            check "$command" "$expected"
        fi
        previous_ran=yes
    else
        skipped=$((skipped + 1))
        echo "skipped: $document: $command"
        previous_ran=no
    fi
    previous_command=$command
    command=
    expected=
}

# Runs the transcripts of one document, in a folder of its own.
run_document() { # path relative to the source tree
    document=$1
    rm -rf "$work/run"
    mkdir -p "$work/run"
    ln -s "$source_dir/examples" "$work/run/examples"
    ran=0
    skipped=0
    in_block=no
    command=
    expected=
    continued=no
    previous_ran=no
    previous_command=
    last_status=
    while IFS= read -r line; do
        if [[ $line == '```'* ]]; then
            flush
            [ "$in_block" = yes ] && in_block=no || in_block=yes
            continue
        fi
        [ "$in_block" = yes ] || continue
        if [ "$continued" = yes ]; then
            command+=" ${line#"${line%%[![:space:]]*}"}"
            command=${command%\\}
            [[ $line == *\\ ]] || continued=no
            command=${command% }
            continue
        fi
        if [[ $line == '$ '* ]]; then
            flush
            command=${line#\$ }
            # A comment after the command is the document's, not the shell's.
            command=$(sed -E 's/[[:space:]]+#[^"]*$//' <<<"$command")
            if [[ $command == *\\ ]]; then
                command=${command%\\}
                continued=yes
            fi
            continue
        fi
        [ -n "$command" ] && expected+=${expected:+$'\n'}$line
    done <"$source_dir/$document"
    flush
    summary+=$(printf '%-24s %3d run, %3d skipped' "$document:" "$ran" "$skipped")$'\n'
    total_ran=$((total_ran + ran))
}

summary=
total_ran=0
documents=(README.md)
while IFS= read -r file; do documents+=("${file#"$source_dir/"}"); done \
    < <(find "$source_dir/docs" -name '*.md' -type f | LC_ALL=C sort)
for document in "${documents[@]}"; do run_document "$document"; done

echo "Examples per document (the skipped ones need a reader or an operator):"
printf '%s' "$summary"
[ "$total_ran" -gt 0 ] || { echo "FAIL: no example ran"; exit 1; }
[ "$failures" -eq 0 ]
