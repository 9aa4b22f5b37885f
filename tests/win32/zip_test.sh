#!/bin/sh
# Checks the Windows download: it holds exactly firmlink.exe, firmlink-image.exe, README.txt,
# LICENSE.txt and SHA256SUMS; the sums match the other files; the README and the licence are
# written for Windows (CRLF lines) and the README names the version; the programs are Windows
# programs without their symbols.
# Usage: zip_test.sh CMAKE OBJDUMP ZIP VERSION
set -eu
cmake=$1
objdump=$2
zip=$3
version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "windows zip: $*" >&2
  exit 1
}

[ "$(basename "$zip")" = "firmlink-$version-windows-x64.zip" ] || fail "named $(basename "$zip")"
(cd "$work" && "$cmake" -E tar xf "$zip") || fail "cannot unpack $zip"
files=$(cd "$work" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$files" = "LICENSE.txt README.txt SHA256SUMS firmlink-image.exe firmlink.exe " ] ||
  fail "holds $files"

(cd "$work" && sha256sum --quiet --strict -c SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(cut -d' ' -f3 "$work/SHA256SUMS" | tr '\n' ' ')" = \
  "firmlink.exe firmlink-image.exe README.txt LICENSE.txt " ] ||
  fail "SHA256SUMS does not list firmlink.exe, firmlink-image.exe, README.txt and LICENSE.txt"

head -n 1 "$work/README.txt" | grep -q "^Firmlink $version for Windows" ||
  fail "README.txt does not name version $version"
for text in README.txt LICENSE.txt; do
  [ "$(grep -c "$(printf '\r')\$" "$work/$text")" -eq "$(wc -l <"$work/$text")" ] ||
    fail "$text has lines without CRLF"
done
grep -q "^MIT License" "$work/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"

for program in firmlink.exe firmlink-image.exe; do
  "$objdump" -f "$work/$program" | grep -q "file format pei-x86-64" ||
    fail "$program is no 64-bit Windows program"
  ! "$objdump" -h "$work/$program" | grep -q "\.debug_" || fail "$program keeps debug sections"
done
