#!/usr/bin/env bash
# The VM test: the real hidapi backend and orvane-cli against a virtual reader in a real Linux
# kernel. Fetches Debian's kernel package, builds an initramfs (busybox, the binaries under
# test and their shared libraries, the modules hid, hid-generic and uhid), boots it under QEMU
# (software emulation is enough) and reads the guest's result lines from the serial console.
#
#   run-vm-test.sh --cli PATH --reader PATH --floor PATH --work DIR [--timeout SECONDS]
#                  [--attach-rounds N] [--instruction-clock]
#
# --instruction-clock runs the guest on QEMU's instruction counter (-icount shift=0): its clock
# advances one nanosecond per instruction it executes, whatever the host does meanwhile, so
# timings count the guest's own work only, not the host's scheduling of QEMU nor QEMU's
# translation of code the guest runs for the first time.
#
# --floor is orvane-hidraw-floor (tests/vm/hidraw_floor.cpp), the yardstick orvane-cli's
# figures are compared with. The figures are those of the binaries given: the README's come
# from a Release build of orvane-cli (see docs/performance.md).
#
# Exit status: 0 every check passed; 1 a check failed or a result line is missing;
# 77 skipped (no QEMU, busybox or cpio, or the kernel package cannot be fetched).
set -euo pipefail

SKIP=77
here=$(cd "$(dirname "$0")" && pwd)
cli= reader= floor= work= limit=240 rounds= clock=()

while [ $# -gt 0 ]; do
  case "$1" in
    --cli) cli=$2; shift 2 ;;
    --reader) reader=$2; shift 2 ;;
    --floor) floor=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --timeout) limit=$2; shift 2 ;;
    --attach-rounds) rounds=$2; shift 2 ;;
    --instruction-clock) clock=(-icount shift=0); shift ;;
    *) echo "usage: $0 --cli PATH --reader PATH --floor PATH --work DIR [--timeout SECONDS] [--attach-rounds N] [--instruction-clock]" >&2; exit 2 ;;
  esac
done
if [ -z "$cli" ] || [ -z "$reader" ] || [ -z "$floor" ] || [ -z "$work" ]; then
  echo "usage: $0 --cli PATH --reader PATH --floor PATH --work DIR [--timeout SECONDS] [--attach-rounds N] [--instruction-clock]" >&2
  exit 2
fi
if [ -n "$rounds" ] && ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
  echo "$0: --attach-rounds takes a whole number from 1 on" >&2
  exit 2
fi

mkdir -p "$work"
work=$(cd "$work" && pwd)

skip() {
  echo "VM test skipped: $*"
  exit "$SKIP"
}
fail() {
  echo "VM test FAILED: $*"
  exit 1
}

# --- tools ---------------------------------------------------------------------------------
for tool in qemu-system-x86_64 cpio dpkg-deb; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/setup.sh installs it)"
done
busybox=$(command -v busybox || true)
[ -n "$busybox" ] || skip "busybox is not installed (package busybox-static)"
if ldd "$busybox" >/dev/null 2>&1; then
  skip "$busybox is not statically linked (package busybox-static)"
fi
[ -x "$cli" ] || fail "orvane-cli not found at $cli"
[ -x "$reader" ] || fail "orvane-uhid-reader not found at $reader"
[ -x "$floor" ] || fail "orvane-hidraw-floor not found at $floor"

# --- kernel package (cached under the build tree) ------------------------------------------
cache="$work/cache"
mkdir -p "$cache"
pkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
      awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }' || true)
deb=
if [ -n "$pkg" ]; then
  deb=$(ls -t "$cache/${pkg}"_*.deb 2>/dev/null | head -n 1 || true)
  if [ -z "$deb" ]; then
    echo "VM test: fetching $pkg"
    (cd "$cache" && apt-get download -q "$pkg" >"$cache/download.log" 2>&1) || true
    deb=$(ls -t "$cache/${pkg}"_*.deb 2>/dev/null | head -n 1 || true)
  fi
fi
if [ -z "$deb" ]; then
  # Offline: any kernel package fetched before will do.
  deb=$(ls -t "$cache"/linux-image-*.deb 2>/dev/null | head -n 1 || true)
fi
[ -n "$deb" ] || skip "the kernel package (${pkg:-linux-image-amd64}) cannot be fetched"
echo "VM test: kernel package $(basename "$deb")"

kdir="$work/kernel/$(basename "$deb" .deb)"
# (A tree extracted before evdev was among the modules is extracted again.)
if [ ! -f "$kdir/.extracted" ] || [ ! -f "$kdir/modules/evdev.ko" ]; then
  rm -rf "$kdir"
  mkdir -p "$kdir"
  dpkg-deb --fsys-tarfile "$deb" |
    tar -x -C "$kdir" --wildcards './boot/vmlinuz-*' \
      './lib/modules/*/kernel/drivers/hid/hid.ko*' \
      './lib/modules/*/kernel/drivers/hid/hid-generic.ko*' \
      './lib/modules/*/kernel/drivers/hid/uhid.ko*' \
      './lib/modules/*/kernel/drivers/input/evdev.ko*'
  vmlinuz=$(ls "$kdir"/boot/vmlinuz-* | head -n 1)

  # The uncompressed kernel boots through PVH, skipping the decompressor (a few seconds under
  # emulation). It is the compressed payload inside vmlinuz; keep it only if it is an ELF
  # image with the PVH entry note (Xen note type 0x12).
  for magic in 'fd377a585a00:xz -dc' '28b52ffd:zstd -dc' '1f8b0800:gzip -dc'; do
    hex=${magic%%:*}
    tool=${magic#*:}
    command -v "${tool%% *}" >/dev/null 2>&1 || continue
    for offset in $(LC_ALL=C grep -obUaP "$(echo "$hex" | sed 's/../\\x&/g')" "$vmlinuz" |
                    cut -d: -f1 | head -n 3); do
      tail -c +$((offset + 1)) "$vmlinuz" | $tool >"$kdir/vmlinux" 2>/dev/null || true
      if [ "$(head -c 4 "$kdir/vmlinux" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
        break 2
      fi
    done
  done
  if [ -s "$kdir/vmlinux" ] && command -v readelf >/dev/null 2>&1 &&
     readelf -n "$kdir/vmlinux" 2>/dev/null | grep -A0 '^ *Xen' | grep -q '(0x00000012)'; then
    :
  else
    rm -f "$kdir/vmlinux"
  fi

  # Modules by path: the package has no modules.dep. Compressed ones are unpacked here, so
  # the guest's insmod only ever sees plain .ko files.
  mkdir -p "$kdir/modules"
  for m in hid hid-generic uhid evdev; do
    src=$( (ls "$kdir"/lib/modules/*/kernel/drivers/{hid,input}/"$m".ko* 2>/dev/null || true) |
          head -n 1)
    case "$src" in
      *.ko) cp "$src" "$kdir/modules/$m.ko" ;;
      *.ko.xz) xz -dc "$src" >"$kdir/modules/$m.ko" ;;
      *.ko.zst) zstd -qdc "$src" >"$kdir/modules/$m.ko" ;;
      *.ko.gz) gzip -dc "$src" >"$kdir/modules/$m.ko" ;;
      *) fail "module $m not found in $(basename "$deb")" ;;
    esac
  done
  touch "$kdir/.extracted"
fi
if [ -f "$kdir/vmlinux" ]; then
  kernel="$kdir/vmlinux"
else
  kernel=$(ls "$kdir"/boot/vmlinuz-* | head -n 1)
fi
echo "VM test: booting $(basename "$kernel")"

# --- initramfs -----------------------------------------------------------------------------
root="$work/root"
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc,modules,test,opt/orvane}
cp "$busybox" "$root/bin/busybox"
cp "$here/guest-init.sh" "$root/init"
chmod 755 "$root/init"
cp "$kdir"/modules/*.ko "$root/modules/"
cp "$cli" "$root/opt/orvane/orvane-cli"
cp "$reader" "$root/opt/orvane/orvane-uhid-reader"
# The XKB data test-read compiles layouts from (package xkb-data).
if [ -d /usr/share/X11/xkb ]; then
  mkdir -p "$root/usr/share/X11"
  cp -r /usr/share/X11/xkb "$root/usr/share/X11/xkb"
fi
cp "$floor" "$root/opt/orvane/orvane-hidraw-floor"
printf 'root:x:0:0:root:/:/bin/sh\nuser:x:1000:1000:user:/tmp:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nuser:x:1000:\n' >"$root/etc/group"
# Shared libraries at the paths the binaries look for them (the loader included).
for lib in $( { ldd "$cli"; ldd "$reader"; ldd "$floor"; } | awk '/=> \// { print $3 } /^\t\// { print $1 }' |
              sort -u); do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done
# Sanitized builds run in the guest with the host's sanitizer settings.
for var in ASAN_OPTIONS UBSAN_OPTIONS; do
  if [ -n "${!var:-}" ]; then printf 'export %s=%q\n' "$var" "${!var}"; fi
done >"$root/test/env"
# How many rounds the attach-latency check runs (the guest's default is five).
if [ -n "$rounds" ]; then echo "$rounds" >"$root/test/attach-rounds"; fi

# A script with writes of 100, 3 and 200 data bytes: 2, 1 and 4 output reports.
bytes() { # COUNT START -> hex text of COUNT bytes counting up from START
  local i out=
  for ((i = 0; i < $1; i++)); do out+=$(printf '%02X' $((($2 + i) % 256))); done
  echo "$out"
}
w1=$(bytes 100 0) w2=0102A0 w3=$(bytes 200 56)
{
  echo "// written by the VM test"
  echo "SEND:$w1"
  echo "send: ${w2:0:2} ${w2:2}"
  echo "RECV:00"
  echo "SEND:$w3"
} >"$root/test/multi.cfg"
{
  echo "interval 25"
  echo "stored 3"
  for w in "$w1" "$w2" "$w3"; do echo "write ${w,,}"; done
  echo "pending 0"
  echo "end"
} >"$root/test/expected.state"

# What a reader holds after the provisioning station loaded multi.cfg (no interval set).
sed 's/^interval .*/interval none/' "$root/test/expected.state" >"$root/test/station.state"

# 2000 one-report writes: what one exchange costs.
awk 'BEGIN { print "// 2000 writes"
             for (i = 0; i < 2000; i++) {
               line = "SEND:"
               for (j = 0; j < 8; j++) line = line sprintf("%02X", (i + j) % 256)
               print line } }' >"$root/test/long.cfg"

# Two scripts of 200 one-report writes each, for two loads started together. Each expected
# state is the reader holding that script whole.
for name in a b; do
  seed=$([ "$name" = a ] && echo 16 || echo 144)
  {
    echo "// $name: 200 writes"
    for ((i = 0; i < 200; i++)); do echo "SEND:$(bytes 8 $((seed + i)))"; done
  } >"$root/test/$name.cfg"
  {
    echo "interval none"
    echo "stored 200"
    for ((i = 0; i < 200; i++)); do echo "write $(bytes 8 $((seed + i)) | tr 'A-F' 'a-f')"; done
    echo "pending 0"
    echo "end"
  } >"$root/test/$name.state"
done

initrd="$work/initramfs.cpio"
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet -R 0:0) >"$initrd"

# --- boot ----------------------------------------------------------------------------------
log="$work/console.log"
echo "VM test: console log in $log"
if [ ${#clock[@]} -gt 0 ]; then
  echo "VM test: the guest's clock counts its instructions (${clock[*]})"
fi
start=$(date +%s)
status=0
timeout --kill-after=10 "$limit" qemu-system-x86_64 \
  -accel tcg "${clock[@]}" -m 512 -smp 1 -nographic -no-reboot -nic none \
  -kernel "$kernel" -initrd "$initrd" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off" \
  </dev/null >"$log" 2>&1 || status=$?
echo "VM test: QEMU ended with status $status after $(($(date +%s) - start)) s"

# --- results -------------------------------------------------------------------------------
# The console log is cleaned of CRs once, into a file the checks read. (Piping `tr` into
# `grep -q` per check fails under pipefail once the log outgrows the pipe buffer: grep -q
# exits at the first match and tr dies of SIGPIPE, so a passing check would read as failed.)
clean="$work/console.clean.log"
tr -d '\r' <"$log" >"$clean"
grep -E '^VMTEST' "$clean" | cut -c1-400 || true
expected="modules reader-start list set-interval load reader-holds permission-hint silent-reader
          two-loads busy-at-once vanished-reader slow-reader watch-station attach-latency
          exchange-cost watch-idle test-read test-read-grab test-read-interval test-read-latency
          test-read-overlap"
failed=0
for check in $expected; do
  if ! grep -qE "^VMTEST $check ok( |\$)" "$clean"; then
    echo "VM test: check \"$check\" did not pass"
    failed=1
  fi
done
if grep -qE '^VMTEST [^ ]+ FAIL' "$clean"; then
  failed=1
fi
if ! grep -q '^VMTEST-DONE' "$clean"; then
  echo "VM test: the guest did not finish (status $status); last console lines:"
  tail -n 20 "$clean"
  failed=1
fi
if [ $failed -ne 0 ]; then
  fail "see the lines above and $log"
fi
echo "VM test passed."
