#!/usr/bin/env bash
# Builds the Debian packages (scripts/build-deb.sh) and checks them as Debian does: lintian, the
# desktop entry's and the metainfo's validators, the maintainer scripts with and without a running
# udev; then installs each package with apt, runs firmlink from /usr/bin, checks that its files are
# where udev and the desktop look, purges it and checks that nothing is left.
# Usage: tests/package/check.sh [DEB_FOLDER]   (default build/deb; the packages are built there)
# As root, or with sudo: it installs and removes the packages on this machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build/deb}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
tools=(lintian desktop-file-utils appstream)
missing=()
for p in "${tools[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = "install ok installed" ] ||
    missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "package: $*" >&2
  failures=$((failures + 1))
}

FIRMLINK_WERROR=ON scripts/build-deb.sh "$out" >/dev/null
out=$(cd "$out" && pwd)  # apt takes a package file by a path with a slash in it
version=$(dpkg-parsechangelog -SVersion)
deb() { echo "$out/${1}_${version}_$(dpkg --print-architecture).deb"; }
for package in firmlink firmlink-headless; do
  [ -f "$(deb "$package")" ] || fail "$(deb "$package") was not built"
done
[ "$failures" -eq 0 ] || exit 1

echo "== lintian"
lintian --fail-on error,warning,info --display-info "$out"/*.changes "$out"/*.dsc || fail "lintian"

echo "== validators"
dpkg-deb -x "$(deb firmlink)" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/firmlink.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net --strict "$work/tree/usr/share/metainfo/"*.metainfo.xml ||
  fail "appstreamcli validate"
# the metainfo, the desktop entry it launches and the entry's icon, together as installed
appstreamcli validate-tree --no-net --strict "$work/tree" || fail "appstreamcli validate-tree"

echo "== maintainer scripts"
tests/package/udev_scripts.sh "$(deb firmlink)" || fail "maintainer scripts"

echo "== install and remove"
sizes=(16 24 32 48 64 128 256)
common_files=(/usr/bin/firmlink /usr/bin/firmlink-image /usr/lib/udev/rules.d/60-norvane.rules
              /usr/share/man/man1/firmlink.1.gz /usr/share/man/man1/firmlink-image.1.gz)
desktop_files=(/usr/share/applications/firmlink.desktop
               /usr/share/metainfo/org.firmlink.Firmlink.metainfo.xml)
for size in "${sizes[@]}"; do
  desktop_files+=("/usr/share/icons/hicolor/${size}x$size/apps/firmlink.png")
done

apt_get() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "$@" -y -qq -o Dpkg::Use-Pty=0 >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; return 1; }
}

for package in firmlink firmlink-headless; do
  echo "-- $package"
  $sudo dpkg --purge firmlink firmlink-headless >/dev/null 2>&1 || true
  apt_get install "$(deb "$package")" || { fail "$package does not install"; continue; }

  printed=$(/usr/bin/firmlink --version) || fail "$package: firmlink --version failed"
  [ "$(head -n 1 <<<"$printed")" = "firmlink $version" ] ||
    fail "$package: firmlink --version says '$printed', the package is $version"
  printed=$(/usr/bin/firmlink-image --version) || fail "$package: firmlink-image --version failed"
  [ "$printed" = "firmlink-image $version" ] ||
    fail "$package: firmlink-image --version says '$printed', the package is $version"
  # the pages name the package's version; the README they point to is in the package's own folder
  for page in firmlink firmlink-image; do
    zcat "/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH [^ ]* 1 \"[0-9-]*\" \"Firmlink $version\"" ||
      fail "$package: $page.1 does not name version $version in its header"
  done
  [ -f "/usr/share/doc/$package/README.md.gz" ] || fail "$package: its README is missing"
  listed=$(/usr/bin/firmlink --list --simulate) || fail "$package: firmlink --list --simulate failed"
  grep -qE " match .* opens( |$)" <<<"$listed" ||
    fail "$package: firmlink --list --simulate shows no Norvane that opens: $listed"

  for file in "${common_files[@]}"; do
    [ -f "$file" ] || fail "$package: $file is missing"
  done
  if [ "$package" = firmlink ]; then
    for file in "${desktop_files[@]}"; do
      [ -f "$file" ] || fail "$package: $file is missing"
    done
    exec=$(sed -n 's/^Exec=//p' /usr/share/applications/firmlink.desktop)
    [ "$(command -v "$exec")" = /usr/bin/firmlink ] || fail "$package: Exec=$exec is not firmlink"
  else
    for file in "${desktop_files[@]}"; do
      [ ! -e "$file" ] || fail "$package: $file is there, but the package has no window"
    done
    ! ldd /usr/bin/firmlink | grep -i -E "qt|libx|libgl" ||
      fail "$package: firmlink loads display libraries"
    # a user of this package learns from the program itself that it has no window
    grep -q "without its window" <<<"$(/usr/bin/firmlink --version)" ||
      fail "$package: firmlink --version does not say that it has no window"
    grep -q "This build has no window" <<<"$(/usr/bin/firmlink --help)" ||
      fail "$package: firmlink --help does not say that it has no window"
  fi

  dpkg-query -L "$package" >"$work/files"
  apt_get purge "$package" || { fail "$package does not purge"; continue; }
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
  [ -z "$status" ] || [ "$status" = "un " ] ||
    fail "$package: dpkg still knows the package after purge ($status)"
  # none of its files may stay; dpkg removes a folder of its own once it is empty, and one that
  # holds other files (/usr/bin) stays
  while read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      [ -n "$(ls -A "$path")" ] || dpkg-query -S "$path" >/dev/null 2>&1 ||
        fail "$package: the empty folder $path is left behind"
    elif [ -e "$path" ] || [ -L "$path" ]; then
      fail "$package: $path is left behind"
    fi
  done <"$work/files"
done

[ "$failures" -eq 0 ] || { echo "package: $failures check(s) failed" >&2; exit 1; }
echo "package: all checks passed"
