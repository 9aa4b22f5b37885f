#!/usr/bin/env bash
# The hidraw backend against the kernel's own HID stack: boots Debian's kernel under QEMU into an
# initramfs with firmlink and firmlink-uhid, upgrades the uhid Norvane through its hidraw node and
# has a scripted firmlink rescan while the device is swapped for another (tests/qemu/init.sh).
# Usage: tests/qemu/run.sh [WORK_FOLDER]   (default: build/qemu; the kernel package is cached there)
# Exits 0 after "qemu test skipped: <reason>" when the packages it needs cannot be had.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
work=$(realpath -m "${1:-build/qemu}")
started=$SECONDS

skip() {
  echo "qemu test skipped: $*"
  exit 0
}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
updated=false
update_lists() {
  $updated || $sudo apt-get update -qq >/dev/null 2>&1 || return 1
  updated=true
}

echo "== qemu: packages"
packages=(qemu-system-x86 busybox-static cpio)
missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = "install ok installed" ] ||
    missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  update_lists || skip "apt-get update failed"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null 2>&1 || skip "cannot install ${missing[*]}"
fi

# The kernel that linux-image-amd64 points at now, downloaded, not installed.
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }'
}
package=$(kernel_package || true)
if [ -z "$package" ]; then
  update_lists || skip "apt-get update failed"
  package=$(kernel_package || true)
fi
[ -n "$package" ] || skip "no kernel package behind linux-image-amd64"
version=${package#linux-image-}
cache=$work/cache
kernel=$cache/$version
if [ ! -d "$kernel" ]; then
  echo "== qemu: downloading $package"
  mkdir -p "$cache"
  rm -f "$cache"/*.deb
  (cd "$cache" && apt-get download -qq "$package" >/dev/null 2>&1) ||
    { update_lists && (cd "$cache" && apt-get download -qq "$package" >/dev/null 2>&1); } ||
    skip "cannot download $package"
  dpkg-deb -x "$cache/${package}"_*.deb "$kernel.partial"
  rm -f "$cache"/*.deb
  mv "$kernel.partial" "$kernel"
fi
vmlinuz=$kernel/boot/vmlinuz-$version
modules=$kernel/lib/modules/$version/kernel/drivers/hid
[ -f "$vmlinuz" ] || { echo "qemu: no kernel image in $package" >&2; exit 1; }

echo "== qemu: building firmlink, firmlink-uhid and firmlink-image without Qt"
build=$work/build
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFIRMLINK_QT=OFF \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target firmlink firmlink-uhid firmlink-image
programs=("$build/app/firmlink" "$build/sim/uhid/firmlink-uhid")

echo "== qemu: initramfs"
tree=$work/initramfs
rm -rf "$tree"
mkdir -p "$tree"/{bin,usr/bin,lib/modules,proc,sys,dev,tmp}
cp /bin/busybox "$tree/bin/busybox"
install -m 755 tests/qemu/init.sh "$tree/init"
for module in hid uhid hid-generic; do
  if [ -f "$modules/$module.ko" ]; then
    cp "$modules/$module.ko" "$tree/lib/modules/"
  elif [ -f "$modules/$module.ko.xz" ]; then
    xz -dc "$modules/$module.ko.xz" >"$tree/lib/modules/$module.ko"
  else
    echo "qemu: $package has no $module module" >&2
    exit 1
  fi
done
for program in "${programs[@]}"; do
  strip -o "$tree/usr/bin/$(basename "$program")" "$program"
  # every library at the path the loader looks for it, and the loader itself
  ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' |
    while read -r library; do
      [ -e "$tree$library" ] || cp -L --parents "$library" "$tree"
    done
done
"$build/tools/firmlink-image" --image-version 02.00.00 --random 300000 --seed 1 -o "$tree/demo.bin" \
  >/dev/null
(cd "$tree" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$work/initramfs.cpio"

source tests/qemu/boot.sh
echo "== qemu: booting $version, $(du -h "$work/initramfs.cpio" | cut -f1) initramfs"
booted=$SECONDS
status=0
boot_guest "$work/console.log" -m 512 -smp 1 -nographic -no-reboot -nic none \
  -kernel "$vmlinuz" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 quiet panic=-1" \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 || status=$?

timing="guest $((SECONDS - booted)) s, whole test $((SECONDS - started)) s"
if [ "$status" -eq 124 ]; then
  echo "qemu test FAILED: the guest did not finish within ${FIRMLINK_QEMU_LIMIT:-240} s ($timing)"
  exit 1
elif [ $((status % 2)) -eq 0 ]; then
  echo "qemu test FAILED: the guest ended without a result (qemu exit status $status)"
  exit 1
elif [ $((status >> 1)) -ne 0 ]; then
  echo "qemu test FAILED: guest result $((status >> 1)) ($timing)"
  exit 1
fi
echo "qemu test passed ($timing)"
