#!/usr/bin/env bash
# Runs the screenshot program under a virtual X server (Xvfb), so that the window is drawn by a
# real display server; the PNGs it writes are left for a person to look at.
# Usage: screenshot.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2

mkdir -p "$out"
rm -f "$out"/*.png
QT_QPA_PLATFORM=xcb "$(dirname "$0")/../../scripts/with-xvfb.sh" 300 "$program" "$out"
