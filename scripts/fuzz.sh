#!/usr/bin/env bash
# Runs every fuzz target of a TLVD_FUZZ build for a time budget each, on a
# copy of its corpus (new inputs stay in the build tree), writing inputs that
# crash it into tests/fuzz/<target>/crashes/. Prints each target's runs,
# coverage and crashes; fails when any target crashed.
#   scripts/fuzz.sh BUILD SECONDS
set -uo pipefail

build=${1:?build directory}
seconds=${2:?seconds per target}
src=$(cd "$(dirname "$0")/.." && pwd)
status=0
for program in "$build"/bin/fuzz_*; do
  target=${program##*/fuzz_}
  dir=$src/tests/fuzz/$target
  work=$build/fuzz/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$dir/crashes"
  cp "$dir"/corpus/* "$work/corpus/"
  log=$work/fuzz.log
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$dir/crashes/" "$work/corpus" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(find "$work/corpus" -type f | wc -l)
  if [ $rc -eq 0 ]; then
    echo "$target: ${runs:-?} runs, cov ${cov:-?}, ft ${ft:-?}, corpus $corpus, no crash"
  else
    status=1
    echo "$target: ${runs:-?} runs, cov ${cov:-?}, ft ${ft:-?}, CRASHED (exit $rc; $log):"
    grep -E 'ERROR:|runtime error:|fuzz target:|Test unit written to' "$log" | head -5 | sed 's/^/  /'
  fi
done
exit $status
