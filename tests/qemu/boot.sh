# Boots the kernel test's guest, sourced by tests/qemu/run.sh and tests/qemu/boot_test.sh.
# A readable /dev/kvm does not prove that KVM runs a guest (some machines hang it in early boot),
# so KVM is tried under a short watchdog and the same guest is booted again under TCG when no
# line of its init appears in time.
#
# Settings, from the environment:
#   QEMU                    the emulator (default qemu-system-x86_64)
#   FIRMLINK_QEMU_KVM       auto (default: KVM when /dev/kvm opens), off, or hang (the KVM try
#                           is a guest that never starts, to prove the fallback on any machine)
#   FIRMLINK_QEMU_WATCHDOG  seconds KVM has to show the guest's first line (default 30)
#   FIRMLINK_QEMU_LIMIT     seconds the guest has to finish (default 240: the guest takes about
#                           25 s under TCG on a 2-core machine, a few times that is a hang)

# The line the guest's init prints first: the kernel got as far as running our program.
guest_started_pattern='^== guest: '

# run_guest ACCEL WATCHDOG LIMIT LOG QEMU_ARGS...
# Runs the emulator with its console in LOG. Returns its exit status, 124 when LIMIT seconds
# passed, or 125 when WATCHDOG seconds (0: none) passed without the guest's first line.
run_guest() {
  local accel=$1 watchdog=$2 limit=$3 log=$4
  shift 4
  local extra=()
  if [ "$accel" = hang ]; then
    # a guest whose processor never runs: what a hanging KVM looks like from outside
    accel=tcg
    extra=(-S)
  fi
  : >"$log"
  "${QEMU:-qemu-system-x86_64}" -accel "$accel" "${extra[@]}" "$@" </dev/null >"$log" 2>&1 &
  local pid=$! start=$SECONDS
  while kill -0 "$pid" 2>/dev/null; do
    local elapsed=$((SECONDS - start))
    if [ "$elapsed" -ge "$limit" ] ||
       { [ "$watchdog" -gt 0 ] && [ "$elapsed" -ge "$watchdog" ] &&
         ! grep -q "$guest_started_pattern" "$log"; }; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      [ "$elapsed" -ge "$limit" ] && return 124
      return 125
    fi
    sleep 0.2
  done
  local status=0
  wait "$pid" || status=$?
  return "$status"
}

# print_tail LOG: the guest's last console lines
print_tail() {
  echo "--- the guest's last console lines:"
  tail -n 40 "$1" | tr -d '\r'
  echo "---"
}

# boot_guest LOG QEMU_ARGS...
# Boots under KVM when it works, otherwise under TCG, saying which and why; prints the console of
# the run that counted (a failed KVM try's last lines too). Returns that run's exit status, or 124
# for a guest that did not finish within its limit.
boot_guest() {
  local log=$1
  shift
  local watchdog=${FIRMLINK_QEMU_WATCHDOG:-30} limit=${FIRMLINK_QEMU_LIMIT:-240}
  local mode=${FIRMLINK_QEMU_KVM:-auto} kvm_try=""
  case "$mode" in
    hang) kvm_try=hang ;;
    off) echo "qemu: accelerator tcg (KVM switched off by FIRMLINK_QEMU_KVM=off)" ;;
    *)
      if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
        kvm_try=kvm
      else
        echo "qemu: accelerator tcg (/dev/kvm is missing or not open to this user)"
      fi
      ;;
  esac
  local status=0
  if [ -n "$kvm_try" ]; then
    echo "qemu: trying KVM, with ${watchdog} s for the guest's first line"
    run_guest "$kvm_try" "$watchdog" "$limit" "$log" "$@" || status=$?
    if [ "$status" -ne 125 ]; then
      echo "qemu: accelerator kvm (the guest started within ${watchdog} s)"
      tr -d '\r' <"$log"
      return "$status"
    fi
    echo "qemu: accelerator tcg (under KVM the guest showed no line within ${watchdog} s)"
    print_tail "$log"
    status=0
  fi
  run_guest tcg 0 "$limit" "$log" "$@" || status=$?
  tr -d '\r' <"$log"
  return "$status"
}
