#!/usr/bin/env bash
# Makes every release artifact into one folder: the Debian packages firmlink and firmlink-headless
# (scripts/build-deb.sh, which also runs the release suites), the Windows downloads
# firmlink-<version>-windows-x64.zip and .msi (the windows preset's build), and SHA256SUMS of them
# all.
# Dates inside the artifacts are those of debian/changelog's latest entry, not the time of the
# build. Installs the cross-compilers when they are missing.
# Usage: scripts/release.sh [FOLDER]   (default out/firmlink-<version>; emptied first)
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(dpkg-parsechangelog -SVersion)
project=$(sed -n 's/^project(firmlink VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
if [ "$version" != "$project" ]; then
  echo "release: debian/changelog is at $version, CMakeLists.txt at $project" >&2
  exit 1
fi
folder=${1:-out/firmlink-$version}
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -STimestamp)

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libcli11-dev
          googletest wixl)
missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = "install ok installed" ] ||
    missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

echo "== Debian packages"
scripts/build-deb.sh build/deb >/dev/null
echo "== Windows downloads"
cmake --preset windows >/dev/null
zip=build/windows/dist/windows/firmlink-$version-windows-x64.zip
msi=${zip%.zip}.msi
rm -f "$zip" "$msi"  # made again, the zip dated by SOURCE_DATE_EPOCH
cmake --build --preset windows --target windows_msi >/dev/null

arch=$(dpkg --print-architecture)
rm -rf "$folder"
mkdir -p "$folder"
cp "build/deb/firmlink_${version}_$arch.deb" "build/deb/firmlink-headless_${version}_$arch.deb" \
   "$zip" "$msi" "$folder/"
(cd "$folder" && sha256sum -- *.deb *.zip *.msi >SHA256SUMS)
echo "release: $folder"
ls -l "$folder"
