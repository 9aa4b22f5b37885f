#!/usr/bin/env bash
# Checks the kernel test's choice of accelerator against a stand-in emulator, in seconds and on any
# machine: a KVM that never starts the guest falls back to TCG, and a guest that hangs under TCG
# fails at its limit with its last console lines shown.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in: paused (-S) it prints nothing and waits, as the hanging KVM guest does; otherwise
# it prints the guest's lines and ends as the debug-exit port makes qemu end (result in the status).
cat >"$work/qemu" <<'EOF'
#!/usr/bin/env bash
for argument in "$@"; do
  [ "$argument" = -S ] && exec sleep 600
done
echo "early boot"
echo "== guest: loading hid, uhid and hid-generic"
if [ "${FAKE_GUEST:-pass}" = hang ]; then
  echo "the guest's last words"
  exec sleep 600
fi
echo "guest: result 0"
exit 1
EOF
chmod +x "$work/qemu"

failures=0
check() {
  local name=$1 expected_status=$2
  shift 2
  local status=0
  (source "$here/boot.sh" && boot_guest "$work/console.log" -nographic) >"$work/out" 2>&1 ||
    status=$?
  local missing=""
  for text in "$@"; do
    grep -qF -- "$text" "$work/out" || missing+=" [$text]"
  done
  if [ "$status" -ne "$expected_status" ] || [ -n "$missing" ]; then
    echo "FAIL: $name: status $status (expected $expected_status), missing:$missing"
    cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

export QEMU=$work/qemu FIRMLINK_QEMU_WATCHDOG=1 FIRMLINK_QEMU_LIMIT=3

FIRMLINK_QEMU_KVM=hang check "a KVM that hangs falls back to TCG" 1 \
  "under KVM the guest showed no line within 1 s" "accelerator tcg" "guest: result 0"
FIRMLINK_QEMU_KVM=off check "KVM switched off boots TCG at once" 1 \
  "accelerator tcg (KVM switched off" "guest: result 0"
FIRMLINK_QEMU_KVM=off FAKE_GUEST=hang check "a guest that hangs under TCG ends at its limit" 124 \
  "the guest's last words"

[ "$failures" -eq 0 ]
