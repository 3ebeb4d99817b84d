#!/bin/sh
# gaugehost's command line: what each command prints, and its exit status.
# usage: cli_test.sh WINE_RUN GAUGEHOST_EXE MODULE_DIR WORK_DIR
run=$1 exe=$2 modules=$3 work=$4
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
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
