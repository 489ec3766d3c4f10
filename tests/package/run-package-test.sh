#!/usr/bin/env bash
# The Debian package as a user gets it: builds it (scripts/build-deb.sh, as `make deb`), lints
# it, installs it with apt-get, runs both programs from /usr/bin, checks that the udev rule,
# desktop files, man pages and bash completion are where the system looks for them, that the man
# pages cover every option the programs' --help lists, and that completion offers subcommands and
# reader names that select the reader; then purges it and checks nothing of it is left. The
# same man page and completion checks then run on the release preset's tree, which builds them
# too.
# Installing needs root and apt-get; without them that part reports itself skipped.
set -uo pipefail
cd "$(dirname "$0")/../.."
src=$PWD

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
finish() {
  if [ "$failures" -eq 0 ]; then echo "PACKAGE TEST: PASS${skipped:+ ($skipped)}"; exit 0; fi
  echo "PACKAGE TEST: FAIL ($failures failures)"; exit 1
}
skipped=""
tmp=$(mktemp -d)
gui_pid=""
installed_by_us=false
cleanup() {
  [ -n "$gui_pid" ] && kill "$gui_pid" 2>/dev/null
  if $installed_by_us && dpkg -s orvane >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q orvane >/dev/null 2>&1
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# --- build --------------------------------------------------------------------------------------
if ! ./scripts/build-deb.sh > "$tmp/build.log" 2>&1; then
  tail -n 40 "$tmp/build.log" >&2
  fail "the package build failed"; finish
fi
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/deb-build/CMakeCache.txt)
deb=build/deb/orvane_${version}_${arch}.deb
if [ -z "$version" ] || [ ! -f "$deb" ]; then fail "no $deb after the build"; finish; fi
ok "built $deb"

# --- the package as a file ----------------------------------------------------------------------
[ "$(dpkg-deb -f "$deb" Package)" = orvane ] || fail "package name is not orvane"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "control Version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "control Architecture is not $arch"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libhidapi-hidraw0 libqt6core6 libqt6widgets6; do
  [[ ", $depends," == *", $lib "* ]] || fail "Depends lacks $lib (dpkg-shlibdeps): $depends"
done

if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" > "$tmp/lintian.log" 2>&1
  status=$?
  grep -E '^[EW]: ' "$tmp/lintian.log" >&2
  if [ $status -ne 0 ] || grep -qE '^[EW]: ' "$tmp/lintian.log"; then
    fail "lintian reports errors or warnings"
  else
    ok "lintian: no errors, no warnings"
  fi
else
  fail "lintian is not installed (scripts/setup.sh installs it)"
fi

# --- install ------------------------------------------------------------------------------------
# Without root the package's files are checked in an unpacked copy instead.
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  if dpkg -s orvane >/dev/null 2>&1; then
    echo "note: orvane was installed before this test; it is replaced and purged at the end"
  fi
  if DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$deb" > "$tmp/install.log" 2>&1; then
    installed_by_us=true
    ok "apt-get install ./$deb"
  else
    tail -n 30 "$tmp/install.log" >&2
    fail "apt-get install of the package failed"; finish
  fi
  root=""
  dpkg-query -W -f='${Status}' orvane | grep -q "install ok installed" || fail "dpkg: orvane not installed"
else
  skipped="install and purge skipped: needs root and apt-get"
  echo "skipped: $skipped; checking an unpacked copy"
  dpkg-deb -x "$deb" "$tmp/root"
  root=$tmp/root
fi
cli=$root/usr/bin/orvane-cli
gui=$root/usr/bin/orvane

# --- the programs -------------------------------------------------------------------------------
if out=$("$cli" --simulate list) && [[ $out == *$'\tTolvo Reader\t'* ]]; then
  ok "orvane-cli --simulate list"
else
  fail "orvane-cli --simulate list: $out"
fi
[ "$("$cli" --version)" = "orvane-cli $version" ] || fail "orvane-cli --version is not $version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$gui" --version)" = "orvane $version" ] ||
  fail "orvane --version is not $version"

# The window runs until closed: it must come up on the emulator and still be running 2 s later.
QT_QPA_PLATFORM=offscreen "$gui" --simulate > "$tmp/gui.log" 2>&1 &
gui_pid=$!
sleep 2
if kill -0 "$gui_pid" 2>/dev/null; then
  ok "orvane --simulate runs (offscreen)"
  kill "$gui_pid"; wait "$gui_pid" 2>/dev/null
else
  wait "$gui_pid"; fail "orvane --simulate ended with status $?: $(cat "$tmp/gui.log")"
fi
gui_pid=""

# --- files where the system looks for them ------------------------------------------------------
cmp -s "$root/usr/lib/udev/rules.d/70-orvane.rules" res/70-orvane.rules ||
  fail "udev rule missing or different in /usr/lib/udev/rules.d"
# The rule opens readers' hidraw nodes and their own keyboards' event devices to the logged-in
# user, each matched by the reader's USB product ID, and nothing else.
grep -qx 'SUBSYSTEM=="hidraw", ATTRS{idProduct}=="1009", TAG+="uaccess"' res/70-orvane.rules ||
  fail "udev rule: no access line for the readers' hidraw nodes"
grep -qx 'SUBSYSTEM=="input", KERNEL=="event\*", ATTRS{idProduct}=="1009", TAG+="uaccess"' \
  res/70-orvane.rules || fail "udev rule: no access line for the readers' keyboards"
if grep -v '^#' res/70-orvane.rules | grep -v 'ATTRS{idProduct}=="1009"' | grep -q .; then
  fail "udev rule: a line that does not match the reader's product ID"
fi
for f in /usr/share/applications/org.orvane.Orvane.desktop \
         /usr/share/metainfo/org.orvane.Orvane.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/org.orvane.Orvane.svg \
         /usr/share/icons/hicolor/48x48/apps/org.orvane.Orvane.png \
         /usr/share/bash-completion/completions/orvane-cli \
         /usr/share/doc/orvane/copyright /usr/share/doc/orvane/changelog.Debian.gz; do
  [ -f "$root$f" ] || fail "$f is missing"
done
grep -q '^License: MIT' "$root/usr/share/doc/orvane/copyright" || fail "copyright: no MIT licence"
grep -q '<project_license>MIT</project_license>' \
  "$root/usr/share/metainfo/org.orvane.Orvane.metainfo.xml" || fail "metainfo: no MIT licence"
[ "$(zcat "$root/usr/share/doc/orvane/changelog.Debian.gz" | sed -n 1p)" = \
  "orvane ($version) unstable; urgency=medium" ] || fail "changelog.Debian: no $version entry"

# --- man pages and completion, in the package and in the release preset's tree ---------------
# check_manuals WHERE MANDIR COMPLETION CLI GUI: every section of both pages, every option and
# subcommand the programs' --help lists, every exit status, the watch example, and the bash
# completion as bash runs it on TAB.
man_text() { zcat "$1" | sed -e 's/\\-/-/g' -e 's/\\f[A-Z]//g' -e 's/\\f(..//g' -e 's/\\[,\/]//g'; }
options_of() { grep -E '^ +-' | grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[ ,]//' | sort -u; }
check_manuals() {
  local where=$1 mandir=$2 completion=$3 cli=$4 gui=$5 failed_before=$failures
  check_page() { # name, help text, sections...
    local name=$1 help=$2 page=$mandir/$1.1.gz text opt section
    shift 2
    [ -f "$page" ] || { fail "$where: man page $name(1) missing"; return; }
    text=$(man_text "$page")
    for section in NAME SYNOPSIS DESCRIPTION '"EXIT STATUS"' FILES EXAMPLES '"SEE ALSO"' "$@"; do
      grep -qx ".SH $section" <<<"$text" || fail "$where: $name(1) has no section $section"
    done
    for opt in $(options_of <<<"$help"); do
      grep -qE -- "(^|[^A-Za-z0-9-])$opt([^A-Za-z0-9-]|\$)" <<<"$text" ||
        fail "$where: $name(1) does not mention $opt, which $name --help lists"
    done
  }
  local cli_help subcommands all_help cli_page sub exit_section status examples
  cli_help=$("$cli" --help)
  subcommands=$(sed -n '/^Subcommands:/,/^$/{s/^  \([a-z][a-z0-9-]*\).*/\1/p}' <<<"$cli_help")
  [ -n "$subcommands" ] || fail "$where: no subcommands in orvane-cli --help"
  all_help=$cli_help
  cli_page=$(man_text "$mandir/orvane-cli.1.gz")
  for sub in $subcommands; do
    all_help+=$'\n'$("$cli" "$sub" --help)
    grep -q "^\.SS \"Subcommand $sub:\"" <<<"$cli_page" ||
      fail "$where: orvane-cli(1) does not describe the subcommand $sub"
  done
  check_page orvane-cli "$all_help" OPTIONS
  # Every exit status the program's help names is explained in the page's EXIT STATUS.
  exit_section=$(sed -n '/^\.SH "EXIT STATUS"/,/^\.SH /p' <<<"$cli_page")
  for status in $(grep -oE '\b(0|1|2|3|129|130|143)\b' <<<"$(sed -n '/^Exit status/,$p' <<<"$cli_help")" | sort -u); do
    grep -qx "\.B $status" <<<"$exit_section" || fail "$where: orvane-cli(1) EXIT STATUS does not explain $status"
  done
  # The watch example: an output line as it comes, its fields separated by TABs, with a path
  # as the README shows one.
  examples=$(sed -n '/^\.SH EXAMPLES/,/^\.SH /p' <<<"$cli_page")
  grep -q 'watch' <<<"$examples" || fail "$where: orvane-cli(1) has no watch example"
  grep -qP '^\S+\t/dev/hidraw[0-9]+\tTolvo Reader\t[^\t]+\tConfig Success!\t$' <<<"$examples" ||
    fail "$where: orvane-cli(1)'s watch example is no TAB-separated line on a /dev/hidraw path"
  check_page orvane "$(env -u DISPLAY -u WAYLAND_DISPLAY "$gui" --help)"
  for what in 'Test read' 'About Orvane'; do
    grep -q "$what" <<<"$(man_text "$mandir/orvane.1.gz")" || fail "$where: orvane(1) does not mention $what"
  done
  [ "$failures" -eq "$failed_before" ] && ok "$where: man pages orvane(1) and orvane-cli(1)"

  completion_test() {
    PATH=$(dirname "$cli"):$PATH ORVANE_COMPLETION=$completion \
      bash -c 'source tests/package/complete.sh; complete_line "$1"; printf "%s\n" "${COMPREPLY[@]}"' _ "$1"
  }
  expect_completion() { # line, expected candidates (one per line, sorted)
    local got
    got=$(completion_test "$1" | sort)
    [ "$got" = "$(sort <<<"$2")" ] || fail "$where: completion of '$1': got [$got], expected [$2]"
  }
  [ -f "$completion" ] || fail "$where: no bash completion at $completion"
  expect_completion "orvane-cli " "$subcommands"
  expect_completion "orvane-cli --ser" "--serial"
  local emu=examples/emulator.json names expected reply words out
  names=$("$cli" --simulate=$emu list | cut -f2)
  expected=$(while IFS= read -r n; do printf '%q\n' "$n"; done <<<"$names")
  expect_completion "orvane-cli --simulate=$emu --device " "$expected"
  expect_completion "orvane-cli --simulate=$emu --device Tolvo\\ Reader\\ \\(" \
    "$(printf '%q' 'Tolvo Reader (flaky cable)')"
  expect_completion "orvane-cli --simulate=$emu --path emu:f" "flaky"
  expect_completion "orvane-cli --simulate=examples/emu" "$emu"
  expect_completion "orvane-cli load examples/b" $'examples/basic.cfg\nexamples/broken.cfg'
  # A completed name, given back to the shell, selects its reader: a name with blanks and a \xNN.
  reply=$(completion_test "orvane-cli --simulate=$emu --device Tolvo\\ Leseger")
  eval "words=($reply)"
  if [ "${#words[@]}" -eq 1 ] && out=$("$cli" --simulate=$emu --device "${words[0]}" set-interval 3); then
    ok "$where: bash completion (device name '${words[0]}' selects its reader)"
  else
    fail "$where: completed device name [$reply] does not select a reader: ${out-}"
  fi
}
check_manuals "package" "$root/usr/share/man/man1" \
  "$root/usr/share/bash-completion/completions/orvane-cli" "$cli" "$gui"

# A source build has them too: the release preset builds both pages and puts the completion
# beside them (man -l build/release/packaging/orvane-cli.1.gz).
if cmake --preset release > "$tmp/release.log" 2>&1 &&
   cmake --build --preset release -j "${JOBS:-3}" --target orvane_manuals >> "$tmp/release.log" 2>&1; then
  check_manuals "release tree" build/release/packaging build/release/packaging/bash-completion/orvane-cli \
    build/release/src/cli/orvane-cli build/release/src/ui/orvane
else
  tail -n 30 "$tmp/release.log" >&2
  fail "the release preset did not build the man pages"
fi

# --- purge --------------------------------------------------------------------------------------
if $installed_by_us; then
  files=()
  while IFS= read -r f; do [ -f "$f" ] && files+=("$f"); done < <(dpkg -L orvane)
  [ ${#files[@]} -gt 10 ] || fail "dpkg -L orvane lists only ${#files[@]} files"
  if DEBIAN_FRONTEND=noninteractive apt-get purge -y -q orvane > "$tmp/purge.log" 2>&1; then
    ok "apt-get purge orvane"
  else
    tail -n 20 "$tmp/purge.log" >&2; fail "apt-get purge orvane failed"
  fi
  dpkg -s orvane >/dev/null 2>&1 && fail "dpkg still knows orvane after purge"
  for f in "${files[@]}"; do [ -e "$f" ] && fail "$f is left after purge"; done
  installed_by_us=false
  ok "nothing of the package is left"
fi

finish
