#!/usr/bin/env bash
# The window smoke test: firmlink.exe in its real Win32 dialog under Wine's X11 driver, on a
# virtual X server. With no Norvane (Wine's own virtual HID devices are of another vendor) the
# dialog must say the device is not connected; with a simulated one, batch mode must upgrade it
# and exit 0, and Enter in the path field must run the upgrade with the path typed there, and in
# the last-status field another, without hanging the window. At 96, 120, 144 and 192 DPI the
# controls must lie side by side inside the window with room for their labels' texts. The probe's
# control dumps and BMP screenshots are left in OUTPUT_FOLDER.
# Run by scripts/test-windows.sh under xvfb-run, in its Wine prefix.
# Usage: smoke.sh BUILD_FOLDER IMAGE_TOOL OUTPUT_FOLDER
set -euo pipefail
build=$(realpath "$1")
image_tool=$(realpath "$2")
out=$(realpath -m "$3")
caption="Norvane Upgrade Utility (v1.1.13)"
firmlink=$build/app/firmlink.exe
probe=$build/tests/win32/window_probe.exe

fail() {
  echo "window smoke test FAILED: $*"
  exit 1
}
# Every text the probe printed must be one of the dialog's controls.
expect() {
  grep -qF -- "$2" "$1" || { cat "$1"; fail "$(basename "$1"): no control shows \"$2\""; }
}

# the dialogs need a display: the X11 driver, which reads DISPLAY when the services start
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1
wineserver -k || true
wineserver -w
wineserver -p >/dev/null 2>&1  # it outlives the script: no output of ours may stay open in it
timeout 120 wine cmd /c exit >/dev/null 2>&1 ||
  fail "Wine did not start with its X11 driver on the virtual display (exit status $?)"

rm -rf "$out"
mkdir -p "$out/run"
"$image_tool" --image-version 02.00.00 --random 300000 --seed 7 -o "$out/run/demo.bin" >/dev/null

echo "== firmlink.exe refuses the Linux program's options"
for option in --headless --list; do
  status=0
  timeout 120 wine "$firmlink" "$option" >"$out/refused.log" 2>&1 || status=$?
  [ "$status" -eq 64 ] || { cat "$out/refused.log"; fail "$option gave $status, not 64"; }
done

echo "== window: no device"
timeout 180 wine "$firmlink" >"$out/no-device.log" 2>&1 &
app=$!
timeout 180 wine "$probe" "$caption" --until "Device is not connected" \
  --shot "$(winepath -w "$out/no-device.bmp")" --close >"$out/no-device.txt" 2>&1 || {
  cat "$out/no-device.txt"
  fail "the dialog did not show that no device is connected"
}
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "firmlink.exe with no device exited with $status, not 0"
expect "$out/no-device.txt" $'1072\tEdit\tNot connected'
expect "$out/no-device.txt" "Device is not connected.Connect device to PC using mini USB."
cat "$out/no-device.txt"

echo "== window: laid out at 96, 120, 144 and 192 DPI"
# Wine takes the screen's DPI from this value when a program starts; it is taken out again after
dpi_key='HKCU\Control Panel\Desktop'
reset_dpi() { wine reg delete "$dpi_key" /v LogPixels /f >/dev/null 2>&1 || true; }
trap reset_dpi EXIT
for dpi in 96 120 144 192; do
  wine reg add "$dpi_key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  timeout 180 wine "$firmlink" >"$out/dpi-$dpi.log" 2>&1 &
  app=$!
  # the template itself puts the unused group box (1007) below the window
  timeout 180 wine "$probe" "$caption" --until "Device is not connected" --layout 1007 \
    --shot "$(winepath -w "$out/dpi-$dpi.bmp")" --close >"$out/dpi-$dpi.txt" 2>&1 || {
    cat "$out/dpi-$dpi.txt"
    fail "at $dpi DPI a control leaves the window, covers another or cuts its label"
  }
  wait "$app" || fail "firmlink.exe at $dpi DPI did not exit with 0"
  expect "$out/dpi-$dpi.txt" "dpi $dpi,"
  grep "^dpi" "$out/dpi-$dpi.txt"
done
reset_dpi

echo "== window: batch upgrade of a simulated Norvane"
cd "$out/run"
timeout 300 wine "$firmlink" --simulate --image demo.bin --upgrade >"$out/upgrade.log" 2>&1 &
app=$!
timeout 300 wine "$probe" "$caption" --until "Upgrading..." \
  --shot "$(winepath -w "$out/upgrade.bmp")" >"$out/upgrade.txt" 2>&1 || {
  cat "$out/upgrade.txt"
  fail "the dialog did not show the transfer"
}
status=0
wait "$app" || status=$?
cat "$out/upgrade.log"
[ "$status" -eq 0 ] || fail "the batch upgrade exited with $status, not 0"
expect "$out/upgrade.txt" $'1072\tEdit\tNorvane is connected'
expect "$out/upgrade.txt" $'1070\tEdit\tNV00000001'
expect "$out/upgrade.txt" $'1071\tEdit\t02.00.00'
cat "$out/upgrade.txt"

echo "== window: Enter in the path field, then in the last-status field"
# no image in the working folder: the user types its path, and Enter runs the upgrade with it;
# the focus then lands in the last-status field, where Enter must not hang the window
rm -f demo.bin
"$image_tool" --image-version 02.00.00 --random 100000 --seed 8 -o "$out/typed.bin" >/dev/null
timeout 300 wine "$firmlink" --simulate >"$out/enter.log" 2>&1 &
app=$!
timeout 300 wine "$probe" "$caption" --until NV00000001 --click 1 \
  --type "$(winepath -w "$out/typed.bin")" --key enter --until "Device upgrade has been completed." \
  --shot "$(winepath -w "$out/enter.bmp")" --key enter --until "Upgrading..." --key esc \
  --gone >"$out/enter.txt" 2>&1 || {
  cat "$out/enter.txt"
  fail "Enter in the path field or the last-status field did not run the upgrade, or hung"
}
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "firmlink.exe closed by Esc exited with $status, not 0"
expect "$out/enter.txt" 'Device "NV00000001" was successfully upgraded'
cat "$out/enter.txt"
echo "== window: the Browse file dialog holds the window"
# an image in the folder, so that "&Upgrade" is enabled when Browse opens its file dialog; the
# dialog owns the file dialog and is disabled under it, so Upgrade and Enter pressed meanwhile
# start nothing
cp "$out/typed.bin" browse.bin
timeout 300 wine "$firmlink" --simulate >"$out/browse.log" 2>&1 &
app=$!
timeout 300 wine "$probe" "$caption" --until 'If yes, then press "Upgrade" button.' --click 1019 \
  --owned --shot "$(winepath -w "$out/browse.bmp")" --click 1020 --key enter --key esc \
  --until 'If yes, then press "Upgrade" button.' --close --gone >"$out/browse.txt" 2>&1 || {
  cat "$out/browse.txt"
  fail "the file dialog of Browse left the window live, or the window did not answer after it"
}
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "firmlink.exe after the file dialog exited with $status, not 0"
expect "$out/browse.txt" "No last status."
if grep -q "Upgrading\|successfully upgraded" "$out/browse.txt"; then
  cat "$out/browse.txt"
  fail "an upgrade ran while the file dialog was open"
fi
cat "$out/browse.txt"
cd "$out"
rm -rf "$out/run" "$out/typed.bin"
echo "window smoke test passed; screenshots in $out"
