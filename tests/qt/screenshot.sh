#!/usr/bin/env bash
# Runs the screenshot program under a virtual X server (Xvfb), so that the window is drawn by a
# real display server; the PNGs it writes are left for a person to look at.
# Usage: screenshot.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2

if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing: scripts/install-deps.sh installs it" >&2
  exit 1
fi
mkdir -p "$out"
rm -f "$out"/*.png
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$out"
