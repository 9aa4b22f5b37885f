#!/usr/bin/env bash
# Cross-builds the Windows program and its core test suites with MinGW-w64, runs the suites under
# Wine in a fresh Wine prefix of their own, then the window smoke test on a virtual X server
# (tests/win32/smoke.sh; its screenshots stay in build/windows/window-smoke). Exits 0 with a
# "skipped:" line when the cross-compilers or Wine cannot be installed here.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libcli11-dev
          googletest wine wine64 xvfb xauth wixl)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  if ! { $sudo apt-get update -qq >/dev/null &&
         DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
           "${missing[@]}" >/dev/null; }; then
    echo "skipped: the Windows build needs ${missing[*]}, which could not be installed"
    exit 0
  fi
fi

echo "== windows"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"

# A prefix of its own, without Mono and Gecko, whose windows need no display and whose sounds
# need no sound card: the suites make real windows, and the null graphics driver gives them
# everything but pixels; with no sound driver a beep returns at once.
prefix=$(mktemp -d /tmp/firmlink-wine.XXXXXX)
start_log=$(mktemp /tmp/firmlink-wine-start.XXXXXX)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix" "$start_log"
}
trap cleanup EXIT

# Wine makes the prefix and starts its services at the first program. The drivers are read when
# the services start, so they are started again once they are set. Done here, under a time limit,
# they are up before ctest, which would otherwise wait on the output they inherit, or hang.
if ! { wineserver -p &&
       timeout 300 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f &&
       timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f &&
       wineserver -k && wineserver -w && wineserver -p &&
       timeout 120 wine cmd /c exit; } >"$start_log" 2>&1; then
  cat "$start_log"
  echo "Wine did not start"
  exit 1
fi

ctest --preset windows -j "$(nproc)"

echo "== windows: window smoke test"
# the demo image is written by the Linux image tool
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target firmlink-image
# a screen as large as those that run at 200 %, where the window at 192 DPI fits whole
scripts/with-xvfb.sh --screen 2560x1600 900 \
  tests/win32/smoke.sh build/windows build/default/tools/firmlink-image build/windows/window-smoke
