#!/bin/sh
# Checks the Windows installer under Wine: installed quietly over an older version it replaces it
# in place (one uninstall entry, of this version); it puts the four files and the Start-menu entry
# where the user's programs go; the installed programs run: firmlink.exe tells its version and
# shows a missing --image file's reason in a message box, and firmlink-image.exe writes an image
# that takes a simulated Norvane to a successful upgrade; removed, it leaves nothing behind.
# Runs in the Wine prefix that scripts/test-windows.sh makes.
# Usage: msi_test.sh WIXL WXS STAGE_FOLDER ICON MSI VERSION WINDOW_PROBE
set -eu
wixl=$1
wxs=$2
stage=$3
icon=$4
msi=$5
version=$6
probe=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "windows installer: $*" >&2
  exit 1
}
# A folder of the user's, as Wine's Windows sees it, in Linux terms.
user_folder() {
  winepath -u "$(wine cmd /c echo "%$1%" | tr -d '\r')"
}
# The uninstall entries named Firmlink, each as its version. Wine keeps a per-user install's
# entry where a per-machine one's goes; Windows under the user's key.
installed_versions() {
  for root in HKCU HKLM; do
    wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null ||
      true  # a key that is not there
  done | tr -d '\r' | awk '/^HKEY/ { name = "" } $1 == "DisplayName" { name = $3 }
                          $1 == "DisplayVersion" && name == "Firmlink" { print $3 }'
}

programs=$(user_folder LOCALAPPDATA)/Programs/Firmlink
entry="$(user_folder APPDATA)/Microsoft/Windows/Start Menu/Programs/Firmlink.lnk"
[ -z "$(installed_versions)" ] || fail "Firmlink is installed before the test: $(installed_versions)"

echo "== an older version, then this one over it"
# another product of the same upgrade code, as an older release is
(cd "$stage" && "$wixl" --arch x64 --output "$work/older.msi" -D Version=0.9.0 \
  -D ProductCode="$(cat /proc/sys/kernel/random/uuid)" \
  -D Icon="$(realpath --relative-to=. "$icon")" "$wxs") || fail "cannot build an older installer"
wine msiexec /i "$(winepath -w "$work/older.msi")" /qn || fail "the older installer failed"
[ "$(installed_versions)" = 0.9.0 ] || fail "the older installer left: $(installed_versions)"
wine msiexec /i "$(winepath -w "$msi")" /qn || fail "msiexec /i exited with $?"
[ "$(installed_versions)" = "$version" ] ||
  fail "installed over 0.9.0, the uninstall entries are: $(installed_versions)"

files=$(cd "$programs" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$files" = "LICENSE.txt README.txt firmlink-image.exe firmlink.exe " ] ||
  fail "$programs holds $files"
[ -f "$entry" ] || fail "no Start-menu entry $entry"

echo "== the installed programs"
cd "$work"
said=$(wine "$programs/firmlink.exe" --version | tr -d '\r')
[ "$said" = "firmlink $version" ] || fail "firmlink.exe --version says '$said'"

status=0
wine "$programs/firmlink.exe" --image missing.bin >missing.log 2>&1 &
app=$!
# the box is captioned with the program's name, and OK or its close box ends it
wine "$probe" firmlink --seconds 60 --until "missing.bin: No such file or directory" --close \
  >box.txt 2>&1 || { cat box.txt missing.log; fail "no message box told why missing.bin is refused"; }
wait "$app" || status=$?
[ "$status" -eq 66 ] || fail "firmlink.exe --image missing.bin exited with $status, not 66"

wine "$programs/firmlink-image.exe" --image-version 02.00.00 --random 30000 -o demo.bin \
  >image.log 2>&1 || { cat image.log; fail "firmlink-image.exe could not write demo.bin"; }
wine "$programs/firmlink-image.exe" --info demo.bin | tr -d '\r' | grep -q "02.00.00" ||
  fail "firmlink-image.exe --info does not describe demo.bin"
status=0
wine "$programs/firmlink.exe" --simulate --image demo.bin --upgrade >upgrade.log 2>&1 ||
  status=$?
[ "$status" -eq 0 ] || { cat upgrade.log; fail "the simulated upgrade exited with $status"; }

echo "== removed"
cd /
wine msiexec /x "$(winepath -w "$msi")" /qn || fail "msiexec /x exited with $?"
[ -z "$(installed_versions)" ] || fail "an uninstall entry is left: $(installed_versions)"
[ ! -e "$programs" ] || fail "$programs is left: $(ls -A "$programs")"
[ ! -e "$entry" ] || fail "the Start-menu entry is left"
! wine reg query 'HKCU\Software\Firmlink developers' >/dev/null 2>&1 ||
  fail "the registry key HKCU\\Software\\Firmlink developers is left"
echo "windows installer: installed over an older one, run, and removed without a trace"
