#!/bin/sh
# Runs the record walker's fuzz target for a bounded time, seeded with the corpus of broken
# modules and, where there are any, the built modules. Fails when the fuzzer finds an input that
# crashes, leaks, runs into undefined behaviour or takes longer than 10 s; the input is kept in
# WORK_DIR/artifacts.
# usage: run_fuzz.sh FUZZER WRITE_BROKEN_MODULES WORK_DIR SECONDS [MODULE_DIR]
set -e
fuzzer=$1 writer=$2 work=$3 seconds=$4 modules=${5:-}
rm -rf "$work"
mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
"$writer" "$work/seeds"
rm -f "$work/seeds/expected.txt"
if [ -n "$modules" ] && [ -d "$modules" ]; then
  for m in "$modules"/*.gau; do
    [ -f "$m" ] && cp "$m" "$work/seeds/"
  done
fi
echo "fuzzing for $seconds s from $(ls "$work/seeds" | wc -l) seeds"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" "$work/seeds"
