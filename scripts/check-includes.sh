#!/usr/bin/env bash
# Checks every #include under src/ against the include table of CONTRIBUTING.md ("What each
# folder may include"), the one home of the layering: which of the project's folders a folder's
# files may name, which system headers they may use, and the few files allowed one folder more.
#
#   scripts/check-includes.sh [ROOT]      the tree at ROOT (default: this script's tree)
#   scripts/check-includes.sh --self-test the checker itself, on a scratch tree with the table
#                                         and includes it must refuse and ones it must allow
#
# Prints each include the table does not allow as "src/FILE:LINE: ...", and exits 1 when there
# is one (or the table is unreadable, or a folder has no line). CTest runs both forms
# (include_layering, include_layering_self_test), so `make check` and `make test` fail on a
# forbidden include.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)

# The table: the lines of the first ``` block after the "include table" marker.
read_table() {
  local contributing=$1
  sed -n '/^<!-- include table/,/^<!-- end of the include table/p' "$contributing" |
    sed -n '/^```/,/^```/p' | grep -v '^```' || true
}

# The system-header kind of an angled include: c++ (the standard library), Qt, CLI (CLI11),
# nlohmann (nlohmann-json), or else the header's own name (which a line may name).
header_kind() {
  local name=$1
  if [[ $name =~ ^[a-z0-9_]+$ ]]; then echo c++
  elif [[ $name =~ ^Q[A-Za-z0-9_]*$ || $name =~ ^Qt[A-Za-z]*/ ]]; then echo Qt
  elif [[ $name == CLI/* ]]; then echo CLI
  elif [[ $name == nlohmann/* ]]; then echo nlohmann
  else echo "$name"
  fi
}

# The folder a path under src/ belongs to: an OS's own platform folder, else its first folder.
folder_of() {
  local path=$1
  case $path in
    platform/*/*) local rest=${path#platform/}; echo "platform/${rest%%/*}" ;;
    */*) echo "${path%%/*}" ;;
    *) echo "" ;;
  esac
}

check() {
  local root=$1
  local contributing=$root/CONTRIBUTING.md
  declare -A may=() headers=() extra=()
  local table line name rest folders kinds
  table=$(read_table "$contributing")
  if [ -z "$table" ]; then
    echo "check-includes: no include table in $contributing" >&2
    return 1
  fi
  while IFS= read -r line; do
    [[ -z ${line// /} ]] && continue
    if [[ $line =~ ^exception[[:space:]]+([^[:space:]]+)[[:space:]]+may[[:space:]]+include[[:space:]]+([^:]+): ]]; then
      extra[${BASH_REMATCH[1]}]="${BASH_REMATCH[2]}"
      continue
    fi
    name=$(echo "${line%%:*}" | xargs)
    rest=${line#*:}
    folders=$(echo "${rest%%:*}" | xargs)
    kinds=$(echo "${rest#*:}" | xargs)
    may[$name]=$folders
    headers[$name]=$kinds
  done <<<"$table"

  local failures=0 file rel folder number include target kind allowed
  while IFS= read -r -d '' file; do
    rel=${file#"$root/src/"}
    folder=$(folder_of "$rel")
    if [ -z "$folder" ]; then continue; fi
    if [ -z "${may[$folder]+set}" ]; then
      echo "src/$rel: src/$folder has no line in CONTRIBUTING.md's include table"
      failures=$((failures + 1))
      continue
    fi
    while IFS= read -r line; do
      number=${line%%:*}
      include=${line#*:}
      if [[ $include =~ \"([^\"]+)\" ]]; then
        target=${BASH_REMATCH[1]}
        # A name without a folder is the file's own folder's (or generated beside it).
        [[ $target == */* ]] || continue
        kind=$(folder_of "$target")
        allowed=" ${may[$folder]} ${extra[$rel]:-} "
        if [[ $allowed != *" $kind "* ]]; then
          echo "src/$rel:$number: \"$target\": src/$folder may include only ${may[$folder]}"
          failures=$((failures + 1))
        fi
      elif [[ $include =~ \<([^\>]+)\> ]]; then
        target=${BASH_REMATCH[1]}
        kind=$(header_kind "$target")
        allowed=" ${headers[$folder]} "
        if [[ $allowed != *" any "* && $allowed != *" $kind "* ]]; then
          echo "src/$rel:$number: <$target>: src/$folder may include system headers of kinds" \
               "${headers[$folder]} only"
          failures=$((failures + 1))
        fi
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
  done < <(find "$root/src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0 |
           sort -z)
  if [ "$failures" -gt 0 ]; then
    echo "check-includes: $failures include(s) against CONTRIBUTING.md's include table"
    return 1
  fi
  echo "check-includes: every include under src/ is one CONTRIBUTING.md's include table allows"
}

# The checker on a scratch tree: each forbidden include alone must fail the check, each allowed
# one must pass it.
self_test() {
  local scratch
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  cp "$here/CONTRIBUTING.md" "$scratch/"
  local refused=(
    "window/w.h:#include <QtWidgets>"
    "window/w.h:#include <windows.h>"
    "window/w.h:#include <unistd.h>"
    "ui/u.cpp:#include <unistd.h>"
    "link/l.cpp:#include <sys/stat.h>"
    "config/c.h:#include \"ui/main_dialog.h\""
    "cli/run_list.cpp:#include \"emulator/emulated_bus.h\""
    "link/l.cpp:#include \"platform/linux/hidapi_support.h\""
    "platform/p.cpp:#include \"platform/windows/win32_text.h\""
    "newfolder/n.cpp:#include <vector>"
  )
  local allowed=(
    "window/w.h:#include <vector>"
    "window/w.h:#include \"config/reporter.h\""
    "link/l.cpp:#include \"platform/hid_bus.h\""
    "cli/watch.cpp:#include \"emulator/emulated_bus.h\""
    "ui/u.cpp:#include <QComboBox>"
    "ui/u.cpp:#include <windows.h>"
    "platform/linux/x.cpp:#include <unistd.h>"
    "ui/u.cpp:#include \"ui_main_dialog.h\""
  )
  local failures=0 entry file text output
  for entry in "${refused[@]}" "${allowed[@]}"; do
    file=${entry%%:*}
    text=${entry#*:}
    rm -rf "$scratch/src"
    mkdir -p "$scratch/src/$(dirname "$file")"
    printf '// a scratch file\n%s\n' "$text" >"$scratch/src/$file"
    if output=$(check "$scratch" 2>&1); then
      if printf '%s\n' "${refused[@]}" | grep -qxF -- "$entry"; then
        echo "self-test: allowed, but must be refused: src/$file: $text"
        failures=$((failures + 1))
      fi
    else
      if printf '%s\n' "${allowed[@]}" | grep -qxF -- "$entry"; then
        echo "self-test: refused, but must be allowed: src/$file: $text"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
      fi
    fi
  done
  if [ "$failures" -gt 0 ]; then
    echo "check-includes: self-test: $failures case(s) wrong"
    return 1
  fi
  echo "check-includes: self-test: ${#refused[@]} forbidden includes refused," \
       "${#allowed[@]} allowed ones let through"
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
else
  check "${1:-$here}"
fi
