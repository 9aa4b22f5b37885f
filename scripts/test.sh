#!/usr/bin/env bash
# Builds and runs every test suite in the default, ASan+UBSan and TSan builds, runs each fuzz target
# for 20 seconds in the fuzz build (scripts/fuzz.sh runs them longer), then the kernel test
# under QEMU, the Windows build's tests under Wine, and last the Debian packages, whose build is
# the release build with its suites, checked and installed on this machine.
# Usage: scripts/test.sh [preset ...]   (given presets: those builds only, no kernel, Windows or
# package test)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default asan tsan fuzz)

jobs=$(nproc)
for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

[ $# -eq 0 ] || exit 0
echo "== kernel test"
tests/qemu/run.sh
echo "== Windows build"
scripts/test-windows.sh
echo "== Debian packages"
tests/package/check.sh
