#!/bin/busybox sh
# The guest's side of the kernel test, run as /init of the initramfs: loads the HID modules, puts
# firmlink-uhid's Norvane on the kernel and drives firmlink against its hidraw node. The result
# leaves through the debug-exit port: qemu exits with (code << 1) | 1.

/bin/busybox --install -s /bin
echo  # the firmware's screen codes leave the cursor mid-line
export PATH=/bin:/usr/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp

finish() {
  echo "guest: result $1"
  # one byte, the code, written as an octal escape
  printf "\\$(printf %03o "$1")" | dd of=/dev/port bs=1 seek=244 count=1 2>/dev/null
  # without the debug-exit device the host sees an exit with no result
  poweroff -f
}
fail() {
  echo "guest: FAIL: $*"
  for log in /tmp/*.log; do
    [ -e "$log" ] && { echo "--- $log"; cat "$log"; }
  done
  finish 1
}
step() { echo "== guest: $*"; }

# Polls CONDITION (a command) every 0.1 s, at most TENTHS times; the emulated machine's pace
# varies, so the bounds are wide.
wait_for() {
  tenths=$1
  shift
  while ! "$@"; do
    tenths=$((tenths - 1))
    [ "$tenths" -gt 0 ] || return 1
    sleep 0.1
  done
}
no_node() { ! [ -e /dev/hidraw0 ]; }

step "loading hid, uhid and hid-generic"
for module in hid uhid hid-generic; do
  insmod "/lib/modules/$module.ko" || fail "insmod $module"
done
wait_for 100 test -c /dev/uhid || fail "no /dev/uhid"

step "plugging in a Norvane through uhid"
firmlink-uhid >/tmp/uhid-1.log 2>&1 &
uhid=$!
wait_for 300 test -c /dev/hidraw0 || fail "no /dev/hidraw0 appeared"
grep -E '^HID_(ID|NAME|PHYS|UNIQ)=' /sys/class/hidraw/hidraw0/device/uevent

step "firmlink --list"
firmlink --list || fail "firmlink --list exited with $?, not 0 (one Norvane that opens)"
dmesg | grep 'hidraw0:'

step "firmlink --headless --image /demo.bin --upgrade"
# into a file, not the console: on a terminal the progress is one line redrawn in place
timeout 300 firmlink --headless --image /demo.bin --upgrade >/tmp/upgrade.log 2>&1
status=$?
cat /tmp/upgrade.log
[ "$status" -eq 0 ] || fail "the upgrade exited with $status"

step "removing the device (SIGTERM) and checking its payload"
kill -TERM "$uhid"
wait "$uhid" || fail "firmlink-uhid exited with $?"
cat /tmp/uhid-1.log
wait_for 300 no_node || fail "/dev/hidraw0 stayed after the device was removed"
expected=$(tail -c +65 /demo.bin | sha256sum | cut -d ' ' -f 1)
echo "image payload sha256: $expected"
summary=$(grep '^uhid: removed ' /tmp/uhid-1.log | tail -n 1)
case "$summary" in
  *" version=02.00.00 "*" completed=1 "*" payload_sha256=$expected") echo "payload check: the device holds the image's payload" ;;
  *) fail "the device does not hold the image's payload" ;;
esac

step "hotplug: a scripted firmlink while the device is swapped for product 5720"
firmlink-uhid --then pid=5720,serial=NV00005720 >/tmp/uhid-2.log 2>&1 &
uhid=$!
wait_for 300 test -c /dev/hidraw0 || fail "no /dev/hidraw0 appeared"
mkfifo /tmp/script
# From a folder without an image: with none found no check runs, so the swap cannot land in the
# middle of one and the rescans are the only exchanges.
mkdir /tmp/empty
(cd /tmp/empty && exec timeout 300 firmlink --headless --real --script - </tmp/script \
  >/tmp/script.log 2>&1) &
scripted=$!
exec 3>/tmp/script
wait_for 1200 grep -q '^Device Serial Number: NV00000001$' /tmp/script.log ||
  fail "the scripted firmlink did not identify the first device"
kill -USR1 "$uhid"
wait_for 1200 grep -q '^Device Serial Number: NV00005720$' /tmp/script.log ||
  fail "the scripted firmlink did not rescan and identify the device with product 5720"
echo state >&3
wait_for 600 grep -q '^{"open"' /tmp/script.log || fail "no answer to state"
exec 3>&-
wait "$scripted" || fail "the scripted firmlink exited with $?"
cat /tmp/script.log
state=$(grep '^{"open"' /tmp/script.log)
for part in '"DeviceStatusEdit":{"text":"Norvane is connected"' \
  '"SerialNumberEdit":{"text":"NV00005720"' '"DeviceCount":1'; do
  case "$state" in
    *"$part"*) ;;
    *) fail "state lacks $part" ;;
  esac
done
kill -TERM "$uhid"
wait "$uhid" || fail "firmlink-uhid exited with $?"
cat /tmp/uhid-2.log
grep -q '^uhid: removed serial=NV00005720 pid=5720 .* identify=[1-9]' /tmp/uhid-2.log ||
  fail "the device with product 5720 was never identified"
echo "hotplug check: the dialog rescanned and identified the device with product 5720"

step "two Norvanes flashed side by side, one run bound to each by --device"
wait_for 300 no_node || fail "/dev/hidraw0 stayed after the device was removed"
firmlink-uhid serial=NVA >/tmp/uhid-a.log 2>&1 &
uhid_a=$!
firmlink-uhid serial=NVB >/tmp/uhid-b.log 2>&1 &
uhid_b=$!
wait_for 300 test -c /dev/hidraw1 || fail "the second node did not appear"
firmlink --list
timeout 300 firmlink --headless --device serial=NVA --image /demo.bin --upgrade \
  >/tmp/upgrade-a.log 2>&1 &
run_a=$!
timeout 300 firmlink --headless --device serial=NVB --image /demo.bin --upgrade \
  >/tmp/upgrade-b.log 2>&1 &
run_b=$!
# the run on NVA holds its device's marker once it shows the device
wait_for 1200 grep -q '^Device Serial Number: NVA$' /tmp/upgrade-a.log ||
  fail "the run on NVA did not identify its device"
timeout 300 firmlink --headless --device serial=NVA --image /demo.bin --upgrade \
  >/tmp/upgrade-again.log 2>&1
again=$?
cat /tmp/upgrade-again.log
[ "$again" -eq 1 ] || fail "a second run on NVA exited with $again, not 1"
grep -q 'another firmlink is running' /tmp/upgrade-again.log ||
  fail "a second run on NVA was not refused"
wait "$run_a" || fail "the run on NVA exited with $?"
wait "$run_b" || fail "the run on NVB exited with $?"
cat /tmp/upgrade-a.log /tmp/upgrade-b.log
kill -TERM "$uhid_a" "$uhid_b"
wait "$uhid_a" || fail "firmlink-uhid for NVA exited with $?"
wait "$uhid_b" || fail "firmlink-uhid for NVB exited with $?"
for device in a b; do
  cat "/tmp/uhid-$device.log"
  grep -q " completed=1 .*payload_sha256=$expected\$" "/tmp/uhid-$device.log" ||
    fail "device $device does not hold the image's payload"
done
echo "side-by-side check: each run flashed its own device, and a second run on one was refused"

step "one Norvane, two runs: a plain run leaves alone the device a run by its node holds"
wait_for 300 no_node || fail "/dev/hidraw0 stayed after the devices were removed"
firmlink-uhid serial=NVL >/tmp/uhid-l.log 2>&1 &
uhid=$!
wait_for 300 test -c /dev/hidraw0 || fail "no /dev/hidraw0 appeared"
rm -f /tmp/script
mkfifo /tmp/script
# a scripted run holds its device until its script ends
(cd /tmp/empty && exec timeout 300 firmlink --headless --real --device /dev/hidraw0 \
  --script - </tmp/script >/tmp/holder.log 2>&1) &
holder=$!
exec 3>/tmp/script
wait_for 1200 grep -q '^Device Serial Number: NVL$' /tmp/holder.log ||
  fail "the run by the node did not identify the device"
holder_pid=$(pidof firmlink)
timeout 300 firmlink --headless --image /demo.bin --upgrade >/tmp/plain.log 2>&1
plain=$?
cat /tmp/plain.log
[ "$plain" -eq 75 ] || fail "the plain run exited with $plain, not 75"
grep -q "^firmlink: /dev/hidraw0 (serial NVL) is being upgraded by another run (process $holder_pid)\$" \
  /tmp/plain.log || fail "the plain run did not name the device and the run that holds it"
firmlink --list >/tmp/list.log 2>&1
listed=$?
cat /tmp/list.log
[ "$listed" -eq 4 ] || fail "--list of the held device exited with $listed, not 4"
exec 3>&-
wait "$holder" || fail "the run by the node exited with $?"
firmlink --list || fail "--list once the holder ended exited with $?, not 0"
kill -TERM "$uhid"
wait "$uhid" || fail "firmlink-uhid exited with $?"
cat /tmp/uhid-l.log
grep -q '^uhid: removed serial=NVL .* identify=1 checks=0 starts=0 data_reports=0 ' /tmp/uhid-l.log ||
  fail "the held device heard from the plain run"
echo "device lock check: the plain run was refused with 75 and sent the held device nothing"

finish 0
