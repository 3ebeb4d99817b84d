#!/bin/sh
# Runs a fuzz target for a bounded time, seeded with the corpus kept in the repository
# (tests/fuzz/corpus, or the folder --kept names), the files SEED_WRITER writes (for the record
# walker, the corpus of broken modules; - for none) and, where there are any, the built modules.
# Fails when the fuzzer finds an input that crashes, leaks, runs into undefined behaviour or takes
# longer than 10 s, or (with --malloc-limit MB) one that makes a single allocation larger than MB;
# the input is kept in WORK_DIR/artifacts.
#
# usage: run_fuzz.sh [--campaign] [--kept DIR] [--malloc-limit MB] FUZZER SEED_WRITER WORK_DIR SECONDS [MODULE_DIR]
#
# Without --campaign (the smoke run of `make test`) WORK_DIR starts empty. With it (`make fuzz`)
# the inputs found are kept in WORK_DIR/corpus from one campaign to the next; to keep the new
# ones in the repository, merge them into the repository's corpus:
#   FUZZER -merge=1 tests/fuzz/corpus WORK_DIR/corpus  (or the --kept folder)
set -e
campaign=0
if [ "$1" = --campaign ]; then campaign=1; shift; fi
here=$(cd "$(dirname "$0")" && pwd)
kept=$here/corpus malloc_limit=2048
if [ "$1" = --kept ]; then kept=$2; shift 2; fi
if [ "$1" = --malloc-limit ]; then malloc_limit=$2; shift 2; fi
fuzzer=$1 writer=$2 work=$3 seconds=$4 modules=${5:-}
rm -rf "$work/seeds" "$work/artifacts"
[ "$campaign" = 1 ] || rm -rf "$work"
mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
if [ "$writer" != - ]; then
  "$writer" "$work/seeds"
  rm -f "$work/seeds/expected.txt" "$work/seeds/expected-run.txt"
fi
if [ -n "$modules" ] && [ -d "$modules" ]; then
  for m in "$modules"/*.gau; do
    [ -f "$m" ] && cp "$m" "$work/seeds/"
  done
fi
echo "fuzzing for $seconds s from $(ls "$work/seeds" | wc -l) seeds, $(ls "$kept" | wc -l) kept inputs" \
  "and $(ls "$work/corpus" | wc -l) found before"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb="$malloc_limit" -max_len=65536 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" "$work/seeds" "$kept"
