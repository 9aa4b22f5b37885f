#!/usr/bin/env bash
# Builds the Debian packages as Debian's build machines do: a source package made from the working
# tree (dpkg-source), unpacked afresh and built with dpkg-buildpackage, which builds the release
# presets and runs the release suites. Everything lands in OUT_FOLDER, emptied first; the build's
# log is OUT_FOLDER/build.log. Installs the Build-Depends that are missing.
# Usage: scripts/build-deb.sh [OUT_FOLDER]   (default build/deb)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build/deb}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg-checkbuilddeps 2>/dev/null; then
  echo "Installing the Build-Depends"
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get build-dep -y -qq --no-install-recommends "$root" \
    >/dev/null
fi

version=$(dpkg-parsechangelog -SVersion)
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$out"
dpkg-source -q -b "$root" >/dev/null
dpkg-source -q -x "firmlink_$version.dsc" source >/dev/null
cd source
if ! dpkg-buildpackage -b -us -uc -j"$(nproc)" >"$out/build.log" 2>&1; then
  tail -n 150 "$out/build.log"
  echo "build-deb: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
fi
cd "$out"
rm -rf source
ls -1 "$out"
