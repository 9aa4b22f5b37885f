#!/usr/bin/env bash
# Runs a command on a virtual X server of 1280x800 (or the size given), once the server has shown
# that it starts: a server that cannot start (or hangs starting) is reported within seconds with
# its reason, not found out when the command's own time limit runs out.
# Usage: scripts/with-xvfb.sh [--screen WIDTHxHEIGHT] LIMIT_SECONDS COMMAND [ARGUMENT ...]
set -euo pipefail
size=1280x800
if [ "${1:-}" = --screen ]; then
  size=$2
  shift 2
fi
limit=$1
shift
screen=(-s "-screen 0 ${size}x24")

if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing: scripts/install-deps.sh installs it" >&2
  exit 1
fi
probe=$(mktemp)
trap 'rm -f "$probe"' EXIT
status=0
timeout 30 xvfb-run -a "${screen[@]}" true >"$probe" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$probe" >&2
  if [ "$status" -eq 124 ]; then
    echo "the virtual X server (Xvfb) did not start within 30 s" >&2
  else
    echo "the virtual X server (Xvfb) did not start (xvfb-run exited with $status)" >&2
  fi
  exit 1
fi
exec timeout "$limit" xvfb-run -a "${screen[@]}" "$@"
