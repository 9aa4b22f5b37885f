#!/usr/bin/env bash
# Writes the seed corpus of every fuzz target into fuzz/corpus/ afresh. Images come from
# firmlink-image; the simulated Norvane's conversations from firmlink --simulate --report-log, the
# host's reports for the device's target and the device's replies for the program's; the kernel's
# texts (uevents, sysfs files, descriptors) are written here in the kernel's own formats.
# Usage: fuzz/make_corpus.sh [BUILD]   (BUILD: a build folder with both programs; build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
image_tool=$build/tools/firmlink-image
firmlink=$build/app/firmlink
corpus=fuzz/corpus
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

rm -rf "$corpus"
mkdir -p "$corpus"/{image_file,norvane,device_replies,recording,sim_options,command_line,script_lines,report_descriptor,uevent,hidraw_enumerate}

# -- images: a short last block, whole blocks, one word past a block, a second region, header only
out=$corpus/image_file
"$image_tool" --image-version 02.00.00 --random 2600 -o "$out/short_last_block.bin" >/dev/null
"$image_tool" --image-version 01.02.03 --random 2016 --seed 2 -o "$out/whole_blocks.bin" >/dev/null
"$image_tool" --image-version 02.00.00 --random 1012 --seed 3 --check-a 0011223344556677 \
  -o "$out/word_past_block.bin" >/dev/null
"$image_tool" --image-version 02.00.01 --random 3024 --seed 4 --second-region-offset 1008 \
  --check-b 8899aabbccddeeff --check-c 0123456789abcdef -o "$out/second_region.bin" >/dev/null
"$image_tool" --image-version 02.00.00 --random 0 -o "$out/header_only.bin" >/dev/null
head -c 40 "$out/short_last_block.bin" >"$out/short_header.bin"

# -- conversations with the simulated Norvane: OPTIONS and the image of each upgrade
conversations=(
  "plain|latency=none|short_last_block.bin"
  "second_region|latency=none,second-region-after=1|second_region.bin"
  "repeat|latency=none,repeat-at=2|short_last_block.bin"
  "fail|latency=none,fail-at=2|whole_blocks.bin"
  "refused|latency=none,verdict=refuse,relation=0|short_last_block.bin"
)
for conversation in "${conversations[@]}"; do
  IFS='|' read -r name options image <<<"$conversation"
  log=$scratch/$name.log
  (cd "$scratch" && "$OLDPWD/$firmlink" --headless --simulate="$options" \
    --image "$OLDPWD/$corpus/image_file/$image" --upgrade --report-log "$log" >/dev/null 2>&1) || true
  # a log line: milliseconds, '>' (host to device) or '<', the bytes in hex
  # the device's input: its options on the first line, then each host report as a two-byte
  # little-endian length and the bytes
  perl -ne 'BEGIN { print "'"$options"'\n" } next unless s/^\d+ > //;
            my $b = pack("H*", join("", split)); print pack("v", length $b), $b' \
    "$log" >"$corpus/norvane/$name"
  # the program's input: for each host report the reply that followed it, as a length byte and
  # the bytes; length 0 where none did
  perl -ne 'chomp; my ($ms, $dir, @hex) = split; my $b = pack("H*", join("", @hex));
            if ($dir eq ">") { print "\0" if $pending; $pending = 1 }
            elsif ($pending) { print pack("C", length $b), $b; $pending = 0 }
            END { print "\0" if $pending }' "$log" >"$corpus/device_replies/$name"
  # the log itself, as replay reads it
  cp "$log" "$corpus/recording/$name"
done

# a note line, an empty line and a CR, which replay reads too
printf '0 > 01 01\n1 # replay: a note\n2 < 08 4e\r\n\n' >"$corpus/recording/note_and_crlf"

# -- --simulate options, as the manual and --help give them
i=0
for options in "" "serial=NV12345678,version=01.00.00,pid=5750" "pid=0x5720,mode=normal" \
    "verdict=refuse,relation=older,description=fail" "verdict=0x11,relation=0x44" \
    "second-region-after=3,fail-at=5,repeat-at=2,drop-at=4,unplug-at=9" \
    "no-start,no-check,latency=usb-fs" "serial=,latency=none"; do
  printf '%s' "$options" >"$corpus/sim_options/options_$((i++))"
done

# -- command lines, as --help and the README give them; NUL separates the arguments
out=$corpus/command_line
printf -- '--simulate\0--image\0demo.bin\0--upgrade' >"$out/batch"
printf -- '--list\0--simulate=pid=df11' >"$out/list"
printf -- '--script\0-\0--report-log\0r.log' >"$out/script"
printf -- '--device\0serial=NV00000001\0--json\0--check-only' >"$out/device"
printf -- '--help' >"$out/help"
printf -- '--simulate=fail-at=3,latency=none\0--simulate\0--headless' >"$out/two_devices"

# -- automation scripts, as the README gives their commands
out=$corpus/script_lines
printf '# an upgrade\nattach serial=NV00000001,latency=none\nchoose demo.bin\nclick Browse\nstate\nclick Upgrade\nsim\n' >"$out/upgrade"
printf 'attach\non report 2 click 1021\n  enter\t\nwait 10\r\ntype  a path \nchoose-cancel\nesc\ndetach 0\nclose\n' >"$out/cancel_and_keys"
printf 'on report 1 attach pid=5720\non report 3 detach\nclick cancel\nwait 9223372036854775808\n' >"$out/triggers"

# -- report descriptors: the simulated Norvane's, a keyboard's, and a mouse's (nested collections)
out=$corpus/report_descriptor
printf '\x06\x00\xff\x09\x01\xa1\x01\x15\x00\x26\xff\x00\x75\x08\x85\x08\x09\x01\x95\x3f\x81\x02\x85\x03\x09\x02\x95\x3f\x81\x02\x85\x01\x09\x03\x96\xff\x03\x91\x02\x85\x02\x09\x04\x96\xff\x03\x91\x02\xc0' >"$out/norvane"
printf '\x05\x01\x09\x06\xa1\x01\x05\x07\x19\xe0\x29\xe7\x15\x00\x25\x01\x75\x01\x95\x08\x81\x02\x95\x01\x75\x08\x81\x01\x95\x05\x75\x01\x05\x08\x19\x01\x29\x05\x91\x02\x95\x01\x75\x03\x91\x01\x95\x06\x75\x08\x15\x00\x25\x65\x05\x07\x19\x00\x29\x65\x81\x00\xc0' >"$out/keyboard"
printf '\x05\x01\x09\x02\xa1\x01\x09\x01\xa1\x00\x05\x09\x19\x01\x29\x03\x15\x00\x25\x01\x95\x03\x75\x01\x81\x02\x95\x01\x75\x05\x81\x01\x05\x01\x09\x30\x09\x31\x15\x81\x25\x7f\x75\x08\x95\x02\x81\x06\xa4\x75\x10\xb4\xc0\xc0' >"$out/mouse_push_pop"

# -- netlink datagrams: the kernel's, and udev's with its header (sizes in host byte order)
out=$corpus/uevent
devpath=/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:0483:5750.0007/hidraw/hidraw3
printf 'add@%s\0ACTION=add\0DEVPATH=%s\0SUBSYSTEM=hidraw\0MAJOR=241\0MINOR=3\0DEVNAME=hidraw3\0SEQNUM=4711\0' "$devpath" "$devpath" >"$out/kernel_add"
printf 'remove@%s\0ACTION=remove\0DEVPATH=%s\0SUBSYSTEM=hidraw\0DEVNAME=hidraw3\0SEQNUM=4712\0' "$devpath" "$devpath" >"$out/kernel_remove"
printf 'bind@/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0\0ACTION=bind\0SUBSYSTEM=usb\0DRIVER=usbhid\0' >"$out/kernel_bind"
properties="ACTION=add\0DEVPATH=$devpath\0SUBSYSTEM=hidraw\0DEVNAME=/dev/hidraw3\0SEQNUM=4711\0USEC_INITIALIZED=1234\0"
length=$(printf "$properties" | wc -c)
{
  printf 'libudev\0\xfe\xed\xca\xfe'
  perl -e 'print pack("V4", 40, 40, '"$length"', 0), pack("V3", 0, 0, 0)'  # to the properties
  printf "$properties"
} >"$out/udev_add"

# -- sysfs device uevent files of hidraw nodes; NUL separates the nodes
out=$corpus/hidraw_enumerate
printf 'DRIVER=hid-generic\nHID_ID=0003:00000483:00005750\nHID_NAME=Norvane Upgrade\nHID_PHYS=usb-0000:00:14.0-2/input0\nHID_UNIQ=NV00000001\nMODALIAS=hid:b0003g0001v00000483p00005750\n' >"$out/norvane"
{ cat "$out/norvane"; printf '\0DRIVER=hid-generic\nHID_ID=0003:0000046D:0000C52B\nHID_NAME=Logitech USB Receiver\nHID_PHYS=usb-0000:00:14.0-1/input2\nHID_UNIQ=\n\0HID_ID=0005:0000054C:000009CC\nHID_NAME=Wireless Controller\nHID_PHYS=a4:5e:60:00:00:01\nHID_UNIQ=#vid_0483&pid_5750#\n'; } >"$out/three_nodes"
printf 'DRIVER=hid-generic\nHID_ID=0003:00000483\nHID_NAME=\n' >"$out/bad_id"
