#!/usr/bin/env bash
# The main job: installs what is missing, builds firmlink and firmlink-image, makes a demo image
# of about 300 KB, and upgrades a simulated Norvane with it in the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

echo "== Building firmlink and firmlink-image"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target firmlink firmlink-image

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "== Making a demo image in $work"
"$root/build/default/tools/firmlink-image" --image-version 02.00.00 --random 300000 --seed 1 -o demo.bin

echo "== Upgrading a simulated Norvane: firmlink --headless --simulate --image demo.bin --upgrade"
"$root/build/default/app/firmlink" --headless --simulate --image demo.bin --upgrade
