#!/bin/sh
# gaugehost's command line: what each command prints, and its exit status.
# usage: cli_test.sh WINE_RUN GAUGEHOST_EXE MODULE_DIR WORK_DIR [WRITE_BROKEN_MODULES_EXE]
run=$1 exe=$2 modules=$3 work=$4 writer=${5:-}
mkdir -p "$work"
pass=0 fail=0
check() {  # check NAME EXPECTED_STATUS EXPECTED_TEXT -- ARGS...
  name=$1 want_status=$2 want_text=$3
  shift 4
  out=$("$run" "$exe" "$@" 2>&1 | tr -d '\r')
  status=$?
  # The status is that of tr; ask again for gaugehost's own.
  "$run" "$exe" "$@" >/dev/null 2>&1
  status=$?
  if [ "$status" -eq "$want_status" ] && { [ -z "$want_text" ] || printf '%s' "$out" | grep -qF -- "$want_text"; }; then
    pass=$((pass + 1))
  else
    fail=$((fail + 1))
    echo "FAILED: $name: status $status (wanted $want_status), output:"
    printf '%s\n' "$out" | sed 's/^/  /'
    echo "  (wanted the text: $want_text)"
  fi
}
pump="$modules/Zel.Pump_switches.gau"
printf 'not a module' > "$work/text.gau"
check help 0 "gaugehost render FILE.gau" -- --help
check no-args 2 "usage:" --
check unknown-command 2 "unknown command 'paint'" -- paint "$pump"
check click-on 0 "event 0x101bf (65983)" -- click "$pump" 30 90
check click-off 0 "event 0x101c3 (65987)" -- click "$pump" 21 53
check click-margin 0 "no event" -- click "$pump" 56 60
check help-at 0 "no help id" -- help-at "$pump" 30 90
check click-bad-number 2 "'3x' is not a whole number" -- click "$pump" 3x 4
check missing 1 "no such file" -- click "$work/missing.gau" 1 1
check not-a-module 1 "is not a gauge module" -- render "$work/text.gau" -o "$work/x.png"
check render-needs-output 2 "needs -o OUT.png" -- render "$pump"
check bad-set 2 "--set takes TOKEN=VALUE" -- render "$pump" --set 130 -o "$work/x.png"
check render 0 "" -- render "$pump" --set 130=1 --set 165=0 -o "$work/pump.png"
if [ ! -s "$work/pump.png" ]; then
  echo "FAILED: render wrote no picture"
  fail=$((fail + 1))
fi
check compare-same 0 "same as" -- render "$pump" --set 130=1 -o "$work/again.png" --compare "$work/pump.png"
check compare-differs 4 "differs: " -- render "$pump" --set 130=0 -o "$work/other.png" --compare "$work/pump.png"
if [ ! -s "$work/other-diff.png" ]; then
  echo "FAILED: compare wrote no diff picture"
  fail=$((fail + 1))
fi
check compare-missing 1 "cannot read picture" -- render "$pump" -o "$work/x.png" --compare "$work/none.png"
check sweep 0 "" -- render "$pump" --sweep 130=0:1:1 -o "$work/sweep.png"
check sweep-wrong-way 2 "must be a non-zero number" -- render "$pump" --sweep 130=0:1:-1 -o "$work/x.png"
check overlay 0 "" -- render "$pump" --overlay --scale 3 -o "$work/overlay.png"

# check and inspect (the built modules are checked by the tests ModulesCheckClean and
# ModulesRunClean).
check check-explain 0 "loader.tls (error): The module has a TLS directory" -- check --explain loader.tls
check check-explain-unknown 2 "there is no finding 'loader.nope'" -- check --explain loader.nope
check check-list 0 "code.beyond-pentium" -- check --list
check check-missing 2 "cannot be read" -- check "$work/missing.gau"
check check-not-a-module 1 "[pe.not-pe]" -- check "$work/text.gau"
check check-needs-a-file 2 "needs at least one module file" -- check --json
check check-bad-fail-on 2 "--fail-on takes error, warning or note" -- check --fail-on fatal "$pump"
check check-json 0 '"schema": "gaugehost-check/1"' -- check --json "$pump"
check inspect 0 'name: "Zel.Pump_switches"' -- inspect "$pump"
check inspect-mouse-list 0 "event_id: 0x101c3" -- inspect "$pump"
check inspect-json 0 '"schema": "gaugehost-inspect/1"' -- inspect --json "$pump"
check inspect-not-a-module 1 "is not a module that can be read" -- inspect "$work/text.gau"
check inspect-missing 2 "cannot open" -- inspect "$work/missing.gau"
# The corpus of broken modules: each gives its finding and exit status.
if [ -n "$writer" ]; then
  corpus="$work/corpus"
  rm -rf "$corpus" && mkdir -p "$corpus"
  "$run" "$writer" "$corpus" >/dev/null 2>&1
  check check-good 0 "good.gau: no findings" -- check --fail-on note "$corpus/good.gau"
  check check-good-run 0 "good.gau: no findings" -- check --run --fail-on note "$corpus/good.gau"
  # (check() sets name, want_status and want_text of its own.)
  while read -r broken finding status; do
    check "check-$broken" "$status" "[$finding]" -- check "$corpus/$broken.gau"
  done < "$corpus/expected.txt"
  while read -r broken finding; do
    check "check-$broken" 0 "$broken.gau: no findings" -- check "$corpus/$broken.gau"
    check "check-run-$broken" 1 "[$finding]" -- check --run --timeout 5 "$corpus/$broken.gau"
  done < "$corpus/expected-run.txt"
  # A warning fails the check only at or below --fail-on.
  check check-fail-on-error 0 "[version.missing]" -- check --fail-on error "$corpus/no-version.gau"
  check check-junit 1 "" -- check --junit "$work/check.xml" "$corpus/missing-picture.gau" "$corpus/good.gau"
  if ! grep -q 'failures="1"' "$work/check.xml" || ! grep -q '<failure type="error"' "$work/check.xml"; then
    echo "FAILED: check --junit did not record the missing picture as one failure"
    fail=$((fail + 1))
  fi
  # The JSON is JSON, whatever names the file holds.
  if command -v python3 >/dev/null; then
    for m in "$corpus/good.gau" "$corpus/name-without-zero.gau" "$pump"; do
      for cmd in "check --json" "inspect --json"; do
        if "$run" "$exe" $cmd "$m" 2>/dev/null | python3 -c 'import json, sys; json.load(sys.stdin)'; then
          pass=$((pass + 1))
        else
          fail=$((fail + 1))
          echo "FAILED: $cmd $m is not valid JSON"
        fi
      done
    done
  fi
fi

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
