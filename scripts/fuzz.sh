#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for SECONDS each, one after the other, in the fuzz
# build, and prints the executions and coverage each reached. New inputs gather in the build tree
# (build/fuzz/fuzz/work/TARGET/corpus); a crash input lands beside it in artifacts/ and ends the
# script with status 1. Keep a crash input as fuzz/regressions/TARGET/NAME once the fault is mended.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET ...]   (SECONDS defaults to 300)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-300}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2 >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in build/fuzz/fuzz/fuzz_*; do targets+=("${program#build/fuzz/fuzz/fuzz_}"); done
fi

status=0
printf '%-20s %12s %8s %8s %10s\n' target executions cov features exec/s
for target in "${targets[@]}"; do
  work=build/fuzz/fuzz/work/$target
  mkdir -p "$work/corpus" "$work/artifacts"
  inputs=("$work/corpus" "fuzz/corpus/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
  log=$work/last-run.log
  if ! "build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -artifact_prefix="$work/artifacts/" \
      "${inputs[@]}" >"$log" 2>&1; then
    echo "$target: FAILED, see $log and $work/artifacts/"
    status=1
    continue
  fi
  # the last line: "#EXECUTIONS DONE cov: C ft: F corp: ... exec/s: E ..."
  read -r executions cov features rate < <(awk '/DONE/ {
      for (i = 1; i <= NF; i++) { if ($i == "cov:") c = $(i+1); if ($i == "ft:") f = $(i+1);
                                  if ($i == "exec/s:") e = $(i+1) }
      print substr($1, 2), c, f, e }' "$log")
  printf '%-20s %12s %8s %8s %10s\n' "$target" "$executions" "$cov" "$features" "$rate"
done
exit $status
