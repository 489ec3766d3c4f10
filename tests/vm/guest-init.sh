#!/bin/busybox sh
# /init of the VM test's initramfs. Loads the HID modules, creates the virtual reader (and two
# keyboards) through uhid, and drives orvane-cli against them through hidapi and hidraw.
# Every check prints one line on the console:  VMTEST <name> ok|FAIL <detail>
# and the run ends with "VMTEST-DONE". The guest's exit status never reaches the host, so
# these lines are the result.
/bin/busybox --install -s /bin
export PATH=/bin:/opt/orvane
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /tmp
mount -t tmpfs tmpfs /tmp
# Sanitizer settings of the host's test run, if any.
[ -f /test/env ] && . /test/env
echo  # the firmware leaves the console mid-line

result() { echo "VMTEST $1 $2${3:+ $3}"; }
finish() { echo "VMTEST-DONE"; sync; poweroff -f; sleep 10; }

# hidraw lives in hid; hid-generic binds the devices (no hidraw node without it); uhid last.
for m in hid hid-generic uhid; do
    if ! insmod "/modules/$m.ko"; then
        result modules FAIL "insmod $m failed"
        finish
    fi
done
result modules ok

READER_PID=
READER_LOG=

hidraw_count() { ls /dev/hidraw* 2>/dev/null | wc -l; }

# Waits (up to ~10 s) until /dev holds exactly $1 hidraw nodes.
wait_hidraw() {
    i=0
    while [ "$(hidraw_count)" -ne "$1" ]; do
        i=$((i + 1))
        [ $i -gt 100 ] && return 1
        usleep 100000
    done
    return 0
}

# start_reader LOGNAME [reader options]: three devices: the reader and two keyboards, one with
# the reader's own product ID (a reader's key-stroke interface looks like that).
start_reader() {
    READER_LOG=/tmp/$1.state
    shift
    orvane-uhid-reader --keyboard 100a --keyboard 1009 "$@" >"$READER_LOG" 2>>/tmp/reader.err &
    READER_PID=$!
    wait_hidraw 3
}

stop_reader() {
    kill -TERM "$READER_PID" 2>/dev/null
    wait "$READER_PID" 2>/dev/null
    READER_PID=
    wait_hidraw 0
}

# Waits (up to ~10 s) until process $1 holds a flock: orvane-cli holds one on the reader's node
# from selecting the reader until it lets go of it. (/proc/locks: "N: FLOCK ADVISORY WRITE PID
# ..."; orvane-cli takes the lock without waiting, so its lines never have the "->" of waiters.)
wait_flock() {
    i=0
    until awk -v pid="$1" '$2 == "FLOCK" && $5 == pid { held = 1 } END { exit !held }' /proc/locks; do
        i=$((i + 1))
        [ $i -gt 100 ] && return 1
        kill -0 "$1" 2>/dev/null || return 1
        usleep 100000
    done
}

# Waits (up to ~10 s) until process $1 is blocked in poll(2) or ppoll(2), x86-64 system calls 7
# and 271. orvane-cli watch polls only to wait for hot-plug events, which it first does after
# its initial look at the attached readers: a reader created from then on is a new attachment.
# (Its event socket is open before that look, so an open socket alone is not enough.)
wait_polling() {
    i=0
    while :; do
        call=
        read -r call rest </proc/"$1"/syscall 2>/dev/null
        case "$call" in 7|271) return 0 ;; esac
        i=$((i + 1))
        [ $i -gt 100 ] && return 1
        kill -0 "$1" 2>/dev/null || return 1
        usleep 100000
    done
}

# The reader prints what it holds on SIGUSR1, closed by an "end" line.
reader_state() {
    before=$(grep -c '^end$' "$READER_LOG")
    kill -USR1 "$READER_PID"
    i=0
    while [ "$(grep -c '^end$' "$READER_LOG")" -le "$before" ]; do
        i=$((i + 1))
        [ $i -gt 50 ] && return 1
        usleep 100000
    done
    # The latest dump only, without the request count (discovery traffic varies).
    awk -v n="$before" '/^interval /{k++} k>n' "$READER_LOG" | grep -v '^requests '
}

# --- listing: the reader, neither keyboard -------------------------------------------------
if ! start_reader normal; then
    result reader-start FAIL "hidraw nodes: $(hidraw_count); $(cat /tmp/reader.err)"
    finish
fi
result reader-start ok "$(hidraw_count) hidraw nodes"

out=$(orvane-cli list 2>&1); status=$?
lines=$(printf '%s\n' "$out" | grep -c .)
if [ $status -eq 0 ] && [ "$lines" -eq 1 ] &&
   printf '%s\n' "$out" | grep -q "Tolvo Virtual Reader" &&
   printf '%s\n' "$out" | grep -q "0x1009" &&
   ! printf '%s\n' "$out" | grep -qi "keyboard\|0x100a"; then
    result list ok "$out"
else
    result list FAIL "status $status: $(printf '%s' "$out" | tr '\n' '|')"
fi

# --- set-interval and load of a script whose writes span several reports -----------------
out=$(orvane-cli set-interval 25 2>&1); status=$?
if [ $status -eq 0 ]; then
    result set-interval ok
else
    result set-interval FAIL "status $status: $(printf '%s' "$out" | tr '\n' '|')"
fi

out=$(orvane-cli load /test/multi.cfg 2>&1); status=$?
if [ $status -eq 0 ]; then
    result load ok
else
    result load FAIL "status $status: $(printf '%s' "$out" | tr '\n' '|')"
fi

if reader_state >/tmp/state.now && cmp -s /tmp/state.now /test/expected.state; then
    result reader-holds ok "$(grep -c '^write ' /tmp/state.now) writes, $(grep '^interval' /tmp/state.now)"
else
    result reader-holds FAIL "reader holds: $(tr '\n' '|' </tmp/state.now)"
    echo "VMTEST-INFO expected: $(tr '\n' '|' </test/expected.state)"
fi

# --- a reader without access: the udev hint ------------------------------------------------
chmod 600 /dev/hidraw*
out=$(su -s /bin/sh user -c "/opt/orvane/orvane-cli list" 2>&1); status=$?
if [ $status -eq 3 ] && printf '%s\n' "$out" | grep -q "Not find any device!" &&
   printf '%s\n' "$out" | grep -q "This user may not open it" &&
   printf '%s\n' "$out" | grep -q "70-orvane.rules"; then
    result permission-hint ok
else
    result permission-hint FAIL "status $status: $(printf '%s' "$out" | tr '\n' '|')"
fi
stop_reader

# --- a reader that stops answering in the middle of a script ------------------------------
# It answers three requests (enough to get into the script), then leaves the rest unanswered.
if ! start_reader silent --stop-after 3; then
    result silent-start FAIL "hidraw nodes: $(hidraw_count)"
    finish
fi
t0=$(date +%s)
out=$(timeout 90 orvane-cli load /test/multi.cfg 2>&1); status=$?
t1=$(date +%s)
# The failure must come from the silence: the reader answered exactly its three requests.
reader_state >/dev/null
handled=$(awk '/^requests /{n=$2} END{print n}' "$READER_LOG")
if [ $status -eq 1 ] && printf '%s\n' "$out" | grep -q "Config Failure!" &&
   [ "$handled" = 3 ] && [ $((t1 - t0)) -le 60 ]; then
    result silent-reader ok "exit 1 after $((t1 - t0)) s, $handled requests answered"
else
    result silent-reader FAIL "status $status after $((t1 - t0)) s, $handled requests answered: $(printf '%s' "$out" | tr '\n' '|')"
fi
stop_reader

# --- two loads of different scripts at once, several times -------------------------------
# Each command holds the reader's lock from selection to release, so the second waits: both
# succeed, one after the other, and the reader ends holding one script whole.
if start_reader concurrent; then
    detail=
    for round in 1 2 3; do
        orvane-cli --busy-wait 120 load /test/a.cfg >/tmp/a.out 2>&1 &
        a=$!
        orvane-cli --busy-wait 120 load /test/b.cfg >/tmp/b.out 2>&1 &
        b=$!
        wait $a; sa=$?
        wait $b; sb=$?
        reader_state >/tmp/state.now
        if [ $sa -ne 0 ] || [ $sb -ne 0 ]; then
            detail="$detail round $round: status $sa/$sb: $(tr '\n' '|' </tmp/a.out) $(tr '\n' '|' </tmp/b.out)"
        elif ! cmp -s /tmp/state.now /test/a.state && ! cmp -s /tmp/state.now /test/b.state; then
            detail="$detail round $round: the reader holds neither script whole ($(grep -c '^write' /tmp/state.now) writes)"
        fi
    done
    if [ -z "$detail" ]; then result two-loads ok "3 rounds"; else result two-loads FAIL "$detail"; fi
    stop_reader
else
    result two-loads FAIL "reader did not start"
fi

# --- a reader in use, and a command that will not wait -------------------------------------
if start_reader busy --delay 20; then
    orvane-cli load /test/a.cfg >/tmp/a.out 2>&1 &
    a=$!
    # 200 writes answered 20 ms late each: the first load holds the reader for seconds.
    held=yes
    wait_flock $a || held="no: the first load never held the reader"
    out=$(orvane-cli --busy-wait 0 set-interval 40 2>&1); status=$?
    wait $a; sa=$?
    if [ "$held" = yes ] && [ $status -eq 1 ] && printf '%s\n' "$out" | grep -q "^reason: reader busy" &&
       printf '%s\n' "$out" | grep -q "held by pid $a" && [ $sa -eq 0 ]; then
        result busy-at-once ok "$(printf '%s' "$out" | grep '^reason')"
    else
        result busy-at-once FAIL "held $held, status $status/$sa: $(printf '%s' "$out" | tr '\n' '|')"
    fi
    stop_reader
else
    result busy-at-once FAIL "reader did not start"
fi

# --- a reader pulled out in mid-load --------------------------------------------------------
if start_reader vanish --vanish-at 10; then
    out=$(timeout 60 orvane-cli load /test/a.cfg 2>&1); status=$?
    ended=$(cut -d' ' -f1 /proc/uptime)
    # How long orvane-cli took to give up after the reader went, on the clock of /proc/uptime.
    pulled=$(sed -n 's/.*vanishing at request [0-9]*, uptime //p' /tmp/reader.err | tail -n 1)
    took=$(awk -v a="$ended" -v b="$pulled" 'BEGIN { if (b == "") print 999; else printf "%.2f", a - b }')
    if [ $status -eq 1 ] && printf '%s\n' "$out" | grep -q "^reason: reader gone" &&
       ! printf '%s\n' "$out" | grep -q "Config Success" &&
       awk -v t="$took" 'BEGIN { exit !(t <= 2) }'; then
        result vanished-reader ok "exit 1 ${took} s after the reader went: $(printf '%s' "$out" | grep '^reason')"
    else
        result vanished-reader FAIL "status $status ${took} s after the reader went: $(printf '%s' "$out" | tr '\n' '|')"
    fi
    kill -TERM "$READER_PID" 2>/dev/null
    wait "$READER_PID" 2>/dev/null
    READER_PID=
    wait_hidraw 0
else
    result vanished-reader FAIL "reader did not start"
fi

# --- a reader that answers half a second late -----------------------------------------------
if start_reader slow --delay 500; then
    out=$(orvane-cli load /test/multi.cfg 2>&1); status=$?
    if [ $status -eq 0 ] && printf '%s\n' "$out" | grep -q "Config Success!"; then
        result slow-reader ok
    else
        result slow-reader FAIL "status $status: $(printf '%s' "$out" | tr '\n' '|')"
    fi
    stop_reader
else
    result slow-reader FAIL "reader did not start"
fi

# --- the provisioning station: three readers plugged in one after another ------------------
# No udev daemon here: watch follows the kernel's own events. Each reader is a new device
# (removed, then created again on the same hidraw node); each must end holding the script, and
# the log must have one line per attachment.
log_lines() { if [ -f /tmp/station.log ]; then grep -c . /tmp/station.log; else echo 0; fi; }
wait_log() {
    i=0
    while [ "$(log_lines)" -lt "$1" ]; do
        i=$((i + 1))
        [ $i -gt 300 ] && return 1
        usleep 100000
    done
}
orvane-cli watch --load /test/multi.cfg --count 3 --log /tmp/station.log >/tmp/watch.out 2>/tmp/watch.err &
WATCH=$!
detail=
# A reader attached before the watch is waiting would be left alone.
wait_polling $WATCH || detail=" the watch never came to wait for readers;"
for n in 1 2 3; do
    READER_LOG=/tmp/station$n.state
    orvane-uhid-reader --keyboard 100a >"$READER_LOG" 2>>/tmp/reader.err &
    READER_PID=$!
    if ! wait_log $n; then
        detail="$detail reader $n was not configured;"
    elif ! reader_state >/tmp/state.now || ! cmp -s /tmp/state.now /test/station.state; then
        detail="$detail reader $n holds: $(tr '\n' '|' </tmp/state.now);"
    fi
    stop_reader
done
wait $WATCH; status=$?
ok=$(grep -c '"outcome":"success"' /tmp/station.log)
paths=$(sed 's/.*"path":"\([^"]*\)".*/\1/' /tmp/station.log | tr '\n' ' ')
if [ -z "$detail" ] && [ $status -eq 0 ] && [ "$(log_lines)" -eq 3 ] && [ "$ok" -eq 3 ] &&
   [ "$(grep -c 'Config Success!' /tmp/watch.out)" -eq 3 ]; then
    result watch-station ok "3 attachments on $paths"
else
    result watch-station FAIL "status $status, $(log_lines) log lines, $ok successes:$detail $(tr '\n' '|' </tmp/watch.out) $(tr '\n' '|' </tmp/watch.err)"
fi

# --- how soon a plugged-in reader is reached: watch against the floor ------------------------
# In each round `orvane-cli watch --set-interval 5` and the floor (orvane-hidraw-floor
# attach: the kernel's "add" event, open, write the same request) are started afresh, in
# turns, and given four readers, plugged in one after another, each with a keyboard beside it.
# Each reader runs at real-time priority and logs the kernel starting it and its first request
# (orvane-uhid-reader --timing), so a series is the time from the kernel starting a reader to
# the program's first request. A run's first reader is its cold one, the others warm.
PER_RUN=4

# Waits (up to ~30 s) until file $1 has $2 lines.
wait_lines() {
    i=0
    while :; do
        lines=$(grep -c . "$1" 2>/dev/null)
        [ "${lines:-0}" -ge "$2" ] && return 0
        i=$((i + 1))
        [ $i -gt 300 ] && return 1
        usleep 100000
    done
}

# plug_readers OUTPUT SERIES: plugs PER_RUN readers in turn, each once the program has taken the
# one before it (a line more in OUTPUT), and appends "cold MS" or "warm MS" per reader to
# /tmp/latency.SERIES.
plug_readers() {
    n=0
    while [ $n -lt $PER_RUN ]; do
        n=$((n + 1))
        orvane-uhid-reader --timing --keyboard 100a >/dev/null 2>/tmp/timing.one &
        READER_PID=$!
        wait_lines "$1" $n || return 1
        stop_reader
        ms=$(awk '/timing start/ {s = $4} /timing first-request/ && s {printf "%.2f", ($4 - s) * 1000; exit}' /tmp/timing.one)
        [ -n "$ms" ] || return 1
        echo "$([ $n -eq 1 ] && echo cold || echo warm) $ms" >>/tmp/latency.$2
    done
}

# run_series SERIES: one run of that program with PER_RUN readers; 0 when every reader was
# reached.
run_series() {
    : >/tmp/series.out
    if [ "$1" = watch ]; then
        orvane-cli watch --set-interval 5 --count $PER_RUN >/tmp/series.out 2>/tmp/series.err &
    else
        orvane-hidraw-floor attach $PER_RUN >/tmp/series.out 2>/tmp/series.err &
    fi
    pid=$!
    wait_polling $pid || { kill $pid; wait $pid; return 1; }
    plug_readers /tmp/series.out "$1"; plugged=$?
    [ $plugged -eq 0 ] || kill $pid 2>/dev/null
    wait $pid; ended=$?
    [ $plugged -eq 0 ] && [ $ended -eq 0 ]
}

# The median of the numbers on standard input ("none" without any).
median() {
    sort -n | awk '{ v[NR] = $1 }
        END { if (NR == 0) print "none"; else if (NR % 2) print v[(NR + 1) / 2];
              else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# series_median SERIES cold|warm
series_median() { awk -v k="$2" '$1 == k { print $2 }' /tmp/latency.$1 | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "none" }'; }

: >/tmp/latency.watch
: >/tmp/latency.floor
detail=
# Five rounds unless the host asked for more (run-vm-test.sh --attach-rounds).
ROUNDS=$(cat /test/attach-rounds 2>/dev/null || echo 5)
round=0
while [ $round -lt "$ROUNDS" ]; do
    round=$((round + 1))
    if [ $((round % 2)) -eq 1 ]; then order="watch floor"; else order="floor watch"; fi
    for series in $order; do
        run_series $series || detail="$detail a $series run did not reach its readers: $(tr '\n' '|' </tmp/series.err);"
    done
done
wc=$(series_median watch cold) ww=$(series_median watch warm)
fc=$(series_median floor cold) fw=$(series_median floor warm)
rc=$(ratio "$wc" "$fc") rw=$(ratio "$ww" "$fw")
verdict=$(awk -v a="$rc" -v b="$rw" 'BEGIN { print (a + 0 > 0 && a <= 1.5 && b + 0 > 0 && b <= 1.5) ? "within" : "over" }')
echo "VMTEST-INFO attach latency, ms, orvane-cli watch: $(tr '\n' ' ' </tmp/latency.watch)"
echo "VMTEST-INFO attach latency, ms, floor: $(tr '\n' ' ' </tmp/latency.floor)"
summary="start to first request, medians: watch warm $ww ms, cold $wc ms; floor warm $fw ms, cold $fc ms; watch/floor warm ${rw}x, cold ${rc}x ($verdict 1.5x, the goal for the Release build)"
if [ -z "$detail" ] && [ "$rw" != none ] && [ "$rc" != none ]; then
    result attach-latency ok "$summary"
else
    result attach-latency FAIL "$summary;$detail"
fi

# --- what one exchange costs: orvane-cli against a bare write + HIDIOCGINPUT loop -------------
# 2000 one-report script writes each way, three times, timed by the reader from its first to
# its last request.
: >/tmp/exchange.cli
: >/tmp/exchange.bare
reader_node() {
    for d in /sys/class/hidraw/*; do
        grep -q '^HID_ID=.*:00001009$' "$d/device/uevent" && echo "/dev/${d##*/}" && return 0
    done
    return 1
}
per_exchange() {
    awk '/timing first-request/ {f = $4} /timing last-request/ {l = $4; n = $5}
         END { if (n > 1) printf "%.1f\n", (l - f) * 1e6 / (n - 1) }' /tmp/timing.one
}
detail=
for round in 1 2 3; do
    for way in cli bare; do
        orvane-uhid-reader --timing --keyboard 100a >/dev/null 2>/tmp/timing.one &
        READER_PID=$!
        wait_hidraw 2
        if [ $way = cli ]; then
            orvane-cli load /test/long.cfg >/tmp/exchange.out 2>&1
        else
            orvane-hidraw-floor exchange "$(reader_node)" 2000 >/tmp/exchange.out 2>&1
        fi || detail="$detail $way: $(tr '\n' '|' </tmp/exchange.out);"
        stop_reader
        per_exchange >>/tmp/exchange.$way
    done
done
ec=$(median </tmp/exchange.cli) eb=$(median </tmp/exchange.bare)
re=$(ratio "$ec" "$eb")
echo "VMTEST-INFO one exchange, us, orvane-cli load: $(tr '\n' ' ' </tmp/exchange.cli); bare loop: $(tr '\n' ' ' </tmp/exchange.bare)"
if [ -z "$detail" ] && [ "$re" != none ]; then
    result exchange-cost ok "one exchange, medians: orvane-cli $ec us, bare loop $eb us: ${re}x"
else
    result exchange-cost FAIL "orvane-cli $ec us, bare loop $eb us;$detail"
fi

# --- what waiting costs: CPU time of 10 idle seconds ----------------------------------------
orvane-cli watch --load-default >/dev/null 2>&1 &
WATCH=$!
# Counted from its first wait on: the CPU time is that of waiting, not of starting up.
waiting=yes
wait_polling $WATCH || waiting=no
ticks() { awk '{print $14 + $15}' /proc/$WATCH/stat; }
t0=$(ticks)
usleep 10000000
t1=$(ticks)
kill -INT $WATCH
wait $WATCH; status=$?
hz=100
if [ "$waiting" = yes ] && [ $status -eq 130 ]; then
    result watch-idle ok "$(( (t1 - t0) * 1000 / hz )) ms CPU in 10 idle seconds; SIGINT: exit 130"
else
    result watch-idle FAIL "waiting $waiting; SIGINT while waiting: exit $status"
fi

# --- a test read: the reader types a card on its own keyboard ------------------------------
# The reader holds key interval 5 (50 ms) and types 0013748911 and Enter on its keyboard
# interface. test-read takes that keyboard (EVIOCGRAB), so a second listener that shares it
# (--no-grab) hears nothing: a grab keeps the key strokes from every other reader of the
# device, the console's keyboard handler included. A keyboard with the reader's IDs that is
# another device types nothing here and must not be taken for the reader's.
# wait_text FILE TEXT: waits (up to ~20 s) until FILE holds TEXT.
wait_text() {
    i=0
    until grep -q "$2" "$1" 2>/dev/null; do
        i=$((i + 1))
        [ $i -gt 200 ] && return 1
        usleep 100000
    done
}
test_read() {
    if ! insmod /modules/evdev.ko; then
        result test-read FAIL "insmod evdev failed"
        return
    fi
    READER_LOG=/tmp/typing.state
    orvane-uhid-reader --keyboard 1009 --type '0013748911\n' >"$READER_LOG" 2>>/tmp/reader.err &
    READER_PID=$!
    if ! wait_hidraw 3; then
        result test-read FAIL "the typing reader did not start: $(hidraw_count) hidraw nodes"
        return
    fi
    orvane-cli set-interval 5 >/dev/null 2>&1 || result test-read FAIL "set-interval 5 failed"

    orvane-cli test-read --no-grab --timeout 15 --layout us >/tmp/shared.out 2>/tmp/shared.err &
    shared=$!
    orvane-cli test-read --layout fr --timeout 60 >/tmp/read.out 2>/tmp/read.err &
    reading=$!
    listening=yes
    wait_text /tmp/shared.err "Tap a card" && wait_text /tmp/read.err "Tap a card" || listening=no
    kill -USR2 "$READER_PID"
    wait $reading; status=$?
    wait $shared; shared_status=$?
    fr=$(printf '\303\240\303\240&"\303\250'"'"'_\303\247&&')
    if [ "$listening" = yes ] && [ $status -eq 0 ] &&
       grep -q "^card 1: 10 keys, ended by Enter" /tmp/read.out &&
       grep -q "^  us        0013748911\$" /tmp/read.out &&
       grep -qF "  fr        $fr    (layout from --layout)" /tmp/read.out &&
       grep -q "^warning: on the fr layout this reader's keys type" /tmp/read.err; then
        result test-read ok "$(grep -c . /tmp/read.out) lines: us 0013748911, fr $fr, with the warning"
    else
        result test-read FAIL "listening $listening, status $status: $(tr '\n' '|' </tmp/read.out) $(tr '\n' '|' </tmp/read.err)"
    fi
    if [ $shared_status -eq 1 ] && grep -q "no card was tapped" /tmp/shared.err &&
       ! grep -q "^card" /tmp/shared.out; then
        result test-read-grab ok "a listener sharing the keyboard got no key stroke while it was taken"
    else
        result test-read-grab FAIL "status $shared_status: $(tr '\n' '|' </tmp/shared.out) $(tr '\n' '|' </tmp/shared.err)"
    fi

    # The figures, from --json: the kernel's timestamps against the interval typed with.
    # Files of its own: the first round's "Tap a card" must not stand for this one's.
    orvane-cli --json test-read --layout fr --timeout 60 >/tmp/read.json 2>/tmp/read-json.err &
    reading=$!
    wait_text /tmp/read-json.err "Tap a card" || true
    kill -USR2 "$READER_PID"
    wait $reading; status=$?
    median=$(sed -n 's/.*"intervalMs":{"min":[0-9.]*,"median":\([0-9.]*\).*/\1/p' /tmp/read.json)
    spread=$(sed -n 's/.*"intervalMs":{"min":\([0-9.]*\),"median":[0-9.]*,"max":\([0-9.]*\).*/\1-\2/p' /tmp/read.json)
    after=$(sed -n 's/.*"reportedAfterMs":\([0-9.]*\).*/\1/p' /tmp/read.json)
    # The lock keys from the keyboard's LEDs (EVIOCGLED): the kernel keeps them off here.
    if [ $status -eq 0 ] && grep -q '"usText":"0013748911"' /tmp/read.json &&
       grep -q '"keyInterval":5' /tmp/read.json &&
       grep -q '"capsLock":false,"numLock":false' /tmp/read.json &&
       awk -v m="${median:-0}" 'BEGIN { d = m - 50; if (d < 0) d = -d; exit !(d <= 2) }'; then
        result test-read-interval ok "typed at 50 ms: median ${median} ms (min-max ${spread} ms), key interval 5, lock keys read off"
    else
        result test-read-interval FAIL "status $status: $(cat /tmp/read.json) $(tr '\n' '|' </tmp/read-json.err)"
    fi
    # A figure, not a bound: under software emulation with sanitizers every step is tens of
    # times slower than on a desk (bench/ measures the program's own part natively).
    if [ -n "$after" ]; then
        result test-read-latency ok "last key event (kernel time) to the card's line: ${after} ms"
    else
        result test-read-latency FAIL "no reportedAfterMs in: $(cat /tmp/read.json)"
    fi
    stop_reader

    # Overlapping key strokes: a reader that lets go of each key only right after the next one
    # is pressed (each report holds both keys, then the new one alone), which some remote
    # desktops lose or double: 8 of the 11 (the same key twice, 00 and 11, is let go between). The kernel's events say so; the rounds above, whose keys are let
    # go before the next, said nothing of it.
    orvane-uhid-reader --keyboard 1009 --type '0013748911\n' --overlap \
        >"$READER_LOG" 2>>/tmp/reader.err &
    READER_PID=$!
    if ! wait_hidraw 3; then
        result test-read-overlap FAIL "the overlapping reader did not start"
        return
    fi
    orvane-cli test-read --layout us --timeout 60 >/tmp/overlap.out 2>/tmp/overlap.err &
    reading=$!
    wait_text /tmp/overlap.err "Tap a card" || true
    kill -USR2 "$READER_PID"
    wait $reading; status=$?
    if [ $status -eq 0 ] && grep -q "^  us        0013748911\$" /tmp/overlap.out &&
       grep -q "; overlaps 8\$" /tmp/overlap.out &&
       grep -q "^warning: keys overlap: some remote desktops and virtual machines" /tmp/overlap.err &&
       ! grep -q "keys overlap" /tmp/read.err &&
       grep -q "; overlaps 0\$" /tmp/read.out; then
        result test-read-overlap ok "$(grep '^  held' /tmp/overlap.out | sed 's/^ *//'), with the warning"
    else
        result test-read-overlap FAIL "status $status: $(tr '\n' '|' </tmp/overlap.out) $(tr '\n' '|' </tmp/overlap.err)"
    fi
    stop_reader
}
test_read

# Whatever the reader complained about (reports it dropped, frames it could not use).
[ -s /tmp/reader.err ] && sed 's/^/VMTEST-INFO /' /tmp/reader.err
finish
