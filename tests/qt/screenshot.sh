#!/usr/bin/env bash
# Runs the screenshot program under a virtual X server (Xvfb) of 1280x800, so that the window is
# drawn by a real display server, once at the usual font resolution and once at 144 dpi, where Qt
# scales the window by half again; the PNGs it writes are left for a person to look at.
# Usage: screenshot.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2

mkdir -p "$out"
rm -f "$out"/*.png
xvfb=$(dirname "$0")/../../scripts/with-xvfb.sh
QT_QPA_PLATFORM=xcb "$xvfb" 300 "$program" "$out" firmlink
QT_QPA_PLATFORM=xcb QT_FONT_DPI=144 "$xvfb" 300 "$program" "$out" firmlink-144dpi
