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
# The targets run side by side; each keeps fuzzing past a crash (fork mode),
# so one run finds every crash it can in its budget.
run() {
  local program=$1 target=${1##*/fuzz_}
  local dir=$src/tests/fuzz/$target work=$build/fuzz/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$dir/crashes"
  cp "$dir"/corpus/* "$work/corpus/"
  ls "$dir/crashes" >"$work/crashes.before"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$program" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" \
      -timeout=20 -rss_limit_mb=4096 -close_fd_mask=3 -artifact_prefix="$dir/crashes/" "$work/corpus" \
      >"$work/fuzz.log" 2>&1
  echo $? >"$work/rc"
}
programs=("$build"/bin/fuzz_*)
for program in "${programs[@]}"; do run "$program" & done
wait

status=0
for program in "${programs[@]}"; do
  target=${program##*/fuzz_}
  dir=$src/tests/fuzz/$target
  work=$build/fuzz/$target
  last=$(grep -E '^#[0-9]+' "$work/fuzz.log" | tail -1)
  runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(find "$work/corpus" -type f | wc -l)
  new=$(ls "$dir/crashes" | grep -vxF -f "$work/crashes.before" || true)
  if [ -z "$new" ]; then
    echo "$target: ${runs:-?} runs, cov ${cov:-?}, ft ${ft:-?}, corpus $corpus, no crash (log $work/fuzz.log)"
  else
    status=1
    echo "$target: ${runs:-?} runs, cov ${cov:-?}, ft ${ft:-?}, corpus $corpus, crashes (log $work/fuzz.log):"
    sed "s|^|  $dir/crashes/|" <<<"$new"
  fi
done
exit $status
