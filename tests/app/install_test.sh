#!/bin/sh
# Installs a build with the /usr prefix into a temporary DESTDIR and checks that exactly the
# expected files land where a Debian system looks for them, that the desktop entry's program and
# icon are among them, and that each themed icon has the size its folder names.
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

sizes='16 24 32 48 64 128 256'
expected=$( {
  printf '%s\n' usr/bin/firmlink usr/bin/firmlink-image usr/lib/udev/rules.d/60-norvane.rules \
    usr/share/applications/firmlink.desktop usr/share/man/man1/firmlink.1 \
    usr/share/man/man1/firmlink-image.1 usr/share/metainfo/org.firmlink.Firmlink.metainfo.xml \
    usr/share/doc/firmlink/README.md
  for size in $sizes; do echo "usr/share/icons/hicolor/${size}x$size/apps/firmlink.png"; done
} | LC_ALL=C sort)
actual=$(cd "$dest" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$actual"

for program in firmlink firmlink-image; do
  [ -x "$dest/usr/bin/$program" ] || fail "$program is not executable"
done

# each page is headed by the version the programs tell and the date of the release it belongs to
changelog=$(dirname "$0")/../../debian/changelog
release=$(sed -n 's/^ -- .*  [A-Z][a-z][a-z], \([0-9]* [A-Z][a-z][a-z] [0-9]*\) .*/\1/p' "$changelog" |
  head -n 1)
release=$(LC_ALL=C date -d "$release" +%F) || fail "no date in $changelog"
version=$("$dest/usr/bin/firmlink" --version | head -n 1)
version=${version#firmlink }
for page in firmlink firmlink-image; do
  header=$(grep '^\.TH ' "$dest/usr/share/man/man1/$page.1")
  case $header in
    *" 1 \"$release\" \"Firmlink $version\" "*) ;;
    *) fail "$page.1 is headed '$header', not by the date $release and version $version" ;;
  esac
done

entry=$dest/usr/share/applications/firmlink.desktop
exec=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -x "$dest/usr/bin/$exec" ] || fail "Exec=$exec is not an installed program"

# a PNG whose header gives the width and height of its folder
for size in $sizes; do
  png=$dest/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
  [ -f "$png" ] || fail "Icon=$icon is not in the hicolor theme at $size pixels"
  hex=$(printf '%08x' "$size")
  header=$(od -An -tx1 -N24 "$png" | tr -d ' \n')
  [ "$header" = "89504e470d0a1a0a0000000d49484452$hex$hex" ] ||
    fail "$icon.png is not a $size x $size PNG: $header"
done
