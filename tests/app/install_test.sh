#!/bin/sh
# Installs a build with the /usr prefix into a temporary DESTDIR and checks that exactly the
# expected files land where a Debian system looks for them, and that the desktop entry's program
# and icon are among them.
# Usage: install_test.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

DESTDIR=$dest "$cmake" --install "$build" --prefix /usr >/dev/null

fail() {
  echo "install: $*" >&2
  exit 1
}

expected='usr/bin/firmlink
usr/bin/firmlink-image
usr/lib/udev/rules.d/60-norvane.rules
usr/share/applications/firmlink.desktop
usr/share/pixmaps/firmlink.png'
actual=$(cd "$dest" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$actual"

for program in firmlink firmlink-image; do
  [ -x "$dest/usr/bin/$program" ] || fail "$program is not executable"
done

entry=$dest/usr/share/applications/firmlink.desktop
exec=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -x "$dest/usr/bin/$exec" ] || fail "Exec=$exec is not an installed program"
[ -f "$dest/usr/share/pixmaps/$icon.png" ] || fail "Icon=$icon is not an installed icon"

# a PNG whose header gives 35 x 32 pixels
header=$(od -An -tx1 -N24 "$dest/usr/share/pixmaps/firmlink.png" | tr -d ' \n')
[ "$header" = "89504e470d0a1a0a0000000d494844520000002300000020" ] ||
  fail "firmlink.png is not a 35 x 32 PNG: $header"
