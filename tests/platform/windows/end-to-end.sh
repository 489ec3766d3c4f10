# orvane-cli.exe end to end on the Windows backends, under wine. Sourced by
# tests/windows-package/run-windows-tests.sh (`make windows-test`), which sets ROOT, BUILD,
# PREFIX, WORK, HOST, win() and report(); each check prints "WINTEST <name> ok|FAIL":
#   serial-set-interval, serial-load  orvane-cli.exe --serial COMn against orvane-serial-peer
#                                     (serial_peer.cpp), a reader on a pseudo-terminal behind
#                                     wine's COMn; every request and response frame is compared
#   serial-port-colon                 the same with the port written "COM7:"
#   list-without-readers              wine's own HID mouse and keyboard are no readers: exit 3
#   utf8-check, utf8-load, utf8-watch check, load and watch --log with --simulate=, every file
#                                     in a folder and under names no ANSI code page spells
#                                     (Latin-1, Cyrillic, CJK)

# The peer runs on this machine: built here, from the emulator's reader and the serial codec.
g++ -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -I"$ROOT/src" \
  "$ROOT/tests/platform/windows/serial_peer.cpp" "$ROOT/src/emulator/virtual_reader.cpp" \
  "$ROOT/src/link/serial_frame.cpp" -o "$HOST/orvane-serial-peer"

# A request frame: length byte (n + 1), the n payload bytes, XOR of everything before.
frame() {
  local length=$(($# + 1)) sum byte out
  sum=$length
  out=$(printf '%02X' "$length")
  for byte in "$@"; do
    sum=$((sum ^ 0x$byte))
    out+=" $byte"
  done
  printf '> %s %02X\n' "$out" "$sum"
}
# A response frame: length byte (payload + 2), the reserved byte 00, the payload.
answer() { printf '< %02X 00 %s\n' $(($# + 2)) "$*"; }
text_hex() { printf '%s' "$1" | od -An -tx1 | tr 'a-f' 'A-F' | xargs; }

# serial_check NAME PORT EXPECTED_STDOUT EXPECTED_FRAMES_FILE REQUESTS CLI_ARGS...
serial_check() {
  local name=$1 port=$2 stdout=$3 expected=$4 requests=$5
  shift 5
  local port_lower
  port_lower=$(printf '%s' "${port%:}" | tr 'A-Z' 'a-z')
  local log=$WORK/$name.log
  "$HOST/orvane-serial-peer" --link "$PREFIX/dosdevices/$port_lower" \
    --record "$WORK/$name.frames" --requests "$requests" --timeout 60 2>"$WORK/$name.peer" &
  local peer=$!
  for _ in $(seq 100); do [ -L "$PREFIX/dosdevices/$port_lower" ] && break; sleep 0.05; done
  local status=0
  win "$BUILD/src/cli/orvane-cli.exe" --serial "$port" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" ||
    status=$?
  local peer_status=0
  wait "$peer" || peer_status=$?
  {
    echo "orvane-cli exit $status, peer exit $peer_status"
    echo "--- stdout"; cat "$WORK/$name.out"
    echo "--- stderr"; cat "$WORK/$name.err"
    echo "--- peer"; cat "$WORK/$name.peer"
    echo "--- frames (expected, then recorded)"; cat "$expected"; echo "..."; cat "$WORK/$name.frames"
  } >"$log"
  [ "$status" -eq 0 ] && [ "$peer_status" -eq 0 ] &&
    [ "$(tr -d '\r' <"$WORK/$name.out")" = "$stdout" ] &&
    cmp -s "$expected" "$WORK/$name.frames"
  report "$name" $? "$log"
}

{
  frame E2 14 00 00
  answer E2 00
} >"$WORK/set-interval.expected"
serial_check serial-set-interval COM5 "Set Time Success!" "$WORK/set-interval.expected" 1 \
  set-interval 20
# The trailing colon the mode command writes ("COM7:") names the same port.
serial_check serial-port-colon COM7: "Set Time Success!" "$WORK/set-interval.expected" 1 \
  set-interval 20

# examples/basic.cfg: four SEND lines among comments, a RECV line and a blank line. COM12: a
# port above COM9 opens only in the \\.\ form, which the backend adds.
ident=$(text_hex "TOLVO-EMU V2.0")
{
  frame F1;          answer 00 $ident 00
  frame E3 A5 01;    answer E3 00
  frame E4 01 02 A0; answer E4 00
  frame E4 10 01;    answer E4 00
  frame E4 20 0D;    answer E4 00
  frame E4 E4 00;    answer E4 00
  frame E5 A5 01;    answer E5 00
} >"$WORK/load.expected"
load_out=$(printf 'TOLVO-EMU V2.0\nMessage: Config Success!\nTOLVO-EMU V2.0\nConfig Success!')
serial_check serial-load COM12 "$load_out" "$WORK/load.expected" 7 \
  load "Z:$ROOT/examples/basic.cfg"

status=0
win "$BUILD/src/cli/orvane-cli.exe" list >"$WORK/list.out" 2>&1 || status=$?
[ "$status" -eq 3 ] && [ "$(tr -d '\r' <"$WORK/list.out")" = "Not find any device!" ]
report list-without-readers $? "$WORK/list.out"

# UTF-8 paths: every file the program opens, in a folder and under names the ANSI code page
# (1252 under wine) cannot spell. wine hands the arguments over from this locale's UTF-8.
utf8_dir="$WORK/utf8/Lesegerät 設定 Ридер"
mkdir -p "$utf8_dir"
utf8_script="$utf8_dir/スクリプト.cfg"
utf8_reader="$utf8_dir/模拟读卡器.json"
utf8_station="$utf8_dir/Станция.json"
utf8_log="$utf8_dir/記録 Журнал.jsonl"
cp "$ROOT/examples/basic.cfg" "$utf8_script"
printf '%s\n' '{"devices": [{"product": "Tolvo Reader", "path": "emu:0"}]}' >"$utf8_reader"
cp "$ROOT/examples/station.json" "$utf8_station"
utf8_win() { LC_ALL=C.UTF-8 win "$BUILD/src/cli/orvane-cli.exe" "$@"; }

status=0
utf8_win check "Z:$utf8_script" >"$WORK/utf8-check.out" 2>&1 || status=$?
[ "$status" -eq 0 ] && grep -q '4 SEND lines, 0 errors, 0 warnings' "$WORK/utf8-check.out"
report utf8-check $? "$WORK/utf8-check.out"

status=0
utf8_win "--simulate=Z:$utf8_reader" load "Z:$utf8_script" >"$WORK/utf8-load.out" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$WORK/utf8-load.out" | tail -n1)" = "Config Success!" ]
report utf8-load $? "$WORK/utf8-load.out"

# The station's two readers plugged in at 0.4 s, each configured and logged.
status=0
utf8_win "--simulate=Z:$utf8_station" watch --load "Z:$utf8_script" --count 2 \
  --log "Z:$utf8_log" >"$WORK/utf8-watch.out" 2>&1 || status=$?
{
  cat "$WORK/utf8-watch.out"
  echo "--- log"
  cat "$utf8_log" 2>&1
} >"$WORK/utf8-watch.log"
[ "$status" -eq 0 ] && [ "$(wc -l <"$utf8_log")" -eq 2 ] &&
  [ "$(grep -c '"outcome":"success"' "$utf8_log")" -eq 2 ]
report utf8-watch $? "$WORK/utf8-watch.log"
