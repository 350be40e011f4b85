#!/bin/sh
# Instructions per call of each case of bench_dispatch, counted by callgrind
# (repeatable, unlike times). Usage: dispatch_callgrind.sh BENCH_DISPATCH [CALLS]
set -eu
bench=${1:?usage: dispatch_callgrind.sh path/to/bench_dispatch [calls]}
calls=${2:-100000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for c in EarlyCounter LateCounter EarlyCell LateCell; do
    valgrind --tool=callgrind --toggle-collect='*Measured*' --callgrind-out-file="$out/$c" \
        "$bench" --calls="$calls" --case="$c" >/dev/null 2>"$out/$c.log"
    ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/$c.log")
    eval "ir_$c=$ir"
    awk -v c="$c" -v ir="$ir" -v n="$calls" 'BEGIN { printf "%-12s %10.1f instructions/call\n", c, ir / n }'
done
awk -v l="$ir_LateCounter" -v e="$ir_EarlyCounter" 'BEGIN { printf "Counter ratio %.1f\n", l / e }'
awk -v l="$ir_LateCell" -v e="$ir_EarlyCell" 'BEGIN { printf "Cell    ratio %.1f\n", l / e }'
