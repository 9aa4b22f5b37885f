#!/usr/bin/env bash
# Runs a package's postinst and postrm as dpkg would, where udev runs, where none runs and inside a
# chroot, with stand-ins for udevadm (which records its calls and fails) and ischroot. Each case
# runs in a mount namespace of its own with an empty /run, where a udev control socket is made
# when the case has udev running: the machine's own udev is never asked.
# Usage: tests/package/udev_scripts.sh PACKAGE.deb
# Prints "skipped: <reason>" and passes where no mount namespace can be made.
set -euo pipefail
deb=$1

namespace=(unshare --mount)
[ "$(id -u)" -eq 0 ] || namespace+=(--map-root-user)
if ! "${namespace[@]}" true 2>/dev/null; then
  echo "skipped: no mount namespace can be made here"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -e "$deb" "$work/control"
mkdir "$work/bin"
cat >"$work/bin/udevadm" <<'STUB'
#!/bin/sh
echo "udevadm $*" >>"$CALLS"
exit 1
STUB
# as debianutils' ischroot answers: 0 in a chroot, 1 outside, and when it cannot tell, 2 or what
# --default-true or --default-false ask for
cat >"$work/bin/ischroot" <<'STUB'
#!/bin/sh
case $CHROOT in yes) exit 0 ;; no) exit 1 ;; esac
case ${1-} in -t | --default-true) exit 0 ;; -f | --default-false) exit 1 ;; esac
exit 2
STUB
chmod +x "$work/bin/udevadm" "$work/bin/ischroot"

# script and argument, whether udev runs, whether this is a chroot, the udevadm calls expected
cases=(
  "postinst configure|yes|no|udevadm control --reload-rules;udevadm trigger --subsystem-match=hidraw --action=change"
  "postinst configure|no|no|"
  "postinst configure|yes|yes|"
  "postinst configure|yes|unknown|"
  "postrm remove|yes|no|udevadm control --reload-rules"
  "postrm remove|no|no|"
  "postrm remove|yes|yes|"
  "postrm purge|yes|no|"
)
failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r script udev chroot expected <<<"$c"
  calls=$work/calls
  : >"$calls"
  # shellcheck disable=SC2016
  if ! CALLS=$calls CHROOT=$chroot PATH="$work/bin:$PATH" UDEV=$udev \
       "${namespace[@]}" sh -c '
         mount -t tmpfs none /run
         if [ "$UDEV" = yes ]; then
           mkdir /run/udev
           perl -MIO::Socket::UNIX -e "IO::Socket::UNIX->new(Type => SOCK_STREAM(),
             Local => \"/run/udev/control\", Listen => 1) or die \"socket: \$!\""
         fi
         exec sh "$0" "$@"' "$work/control/${script% *}" "${script#* }"; then
    echo "udev scripts: $script (udev $udev, chroot $chroot) failed" >&2
    failures=$((failures + 1))
    continue
  fi
  actual=$(paste -sd ';' "$calls")
  if [ "$actual" != "$expected" ]; then
    echo "udev scripts: $script (udev $udev, chroot $chroot) called '$actual', not '$expected'" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
