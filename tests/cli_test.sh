#!/bin/sh
# gaugehost's command line: what each command prints, and its exit status.
# usage: cli_test.sh WINE_RUN GAUGEHOST_EXE MODULE_DIR WORK_DIR WRITE_BROKEN_MODULES_EXE WRITE_FAULTING_MODULES_EXE
run=$1 exe=$2 modules=$3 work=$4 writer=$5 faulting=$6
mkdir -p "$work"
pass=0 fail=0
failed() {
  fail=$((fail + 1))
  echo "FAILED: $*"
}
# check NAME EXPECTED_STATUS EXPECTED_TEXT -- ARGS...: runs gaugehost once; its output (stdout
# and stderr) must hold EXPECTED_TEXT, end its lines in LF alone, and hold nothing of a debugger.
check() {
  name=$1 want_status=$2 want_text=$3
  shift 4
  "$run" "$exe" "$@" >"$work/out" 2>&1
  status=$?
  out=$(cat "$work/out")
  why=""
  [ "$status" -eq "$want_status" ] || why="status $status (wanted $want_status)"
  [ -z "$want_text" ] || printf '%s' "$out" | grep -qF -- "$want_text" || why="$why; wanted the text: $want_text"
  if grep -q "$(printf '\r')" "$work/out"; then why="$why; a line ends in CR"; fi
  if grep -qiE 'wine-dbg|winedbg|Backtrace|Register dump' "$work/out"; then why="$why; a debugger's dump"; fi
  if [ -z "$why" ]; then
    pass=$((pass + 1))
  else
    failed "$name: $why, output:"
    printf '%s\n' "$out" | sed 's/^/  /'
  fi
}
pump="$modules/Zel.Pump_switches.gau"
printf 'not a module' > "$work/text.gau"
printf 'not a picture' > "$work/text.png"
printf '[Window Titles]\nWindow00=Main\n' > "$work/nowindow.cfg"
printf '[Window Titles]\nWindow00=Main\n[Window00]\nfile=bg.bmp\ngauge00=Zel.Pump_switches 1, 2\n' > "$work/badline.cfg"
mkdir -p "$work/folder.gau" "$work/folder.png"
# Lines that name devices for the window's picture and a gauge: refused unopened, as files are.
printf '[Window Titles]\nWindow00=Main\n[Window00]\nfile=COM1\nsize_mm=100,100\ngauge00=AUX, 1, 2\n' > "$work/device.cfg"
faults="$work/faulting"
mkdir -p "$faults"
"$run" "$faulting" "$faults" >/dev/null 2>&1 || failed "write_faulting_modules"
crash="$faults/install-jumps-to-0.gau" hang="$faults/install-hangs.gau"
# Panels whose one gauge crashes or hangs, over an 8 x 8 background.
{ printf 'BM\366\000\000\000\000\000\000\000\066\000\000\000(\000\000\000\010\000\000\000\010\000\000\000\001\000\030\000'
  printf '\000\000\000\000\300\000\000\000\023\013\000\000\023\013\000\000\000\000\000\000\000\000\000\000'
  head -c 192 /dev/zero; } > "$work/bg8.bmp"
for g in install-jumps-to-0 install-hangs; do
  printf '[Window Titles]\nWindow00=Main\n[Window00]\nfile=bg8.bmp\nsize_mm=8,8\ngauge00=%s, 0, 0, 8, 8\n' "$g" > "$work/$g.cfg"
done

# The exit statuses, one fault at a time, from every command it applies to:
# 0 done, 1 findings, 2 command line, 3 the module faulted while running, 4 differs,
# 5 a file could not be read or written, 6 not a gauge module.
while IFS='|' read -r name want text args; do
  # shellcheck disable=SC2086  # ARGS is split into words on purpose
  eval "set -- $args"
  check "$name" "$want" "$text" -- "$@"
done <<CASES
render-missing|5|cannot read module|render "$work/missing.gau" -o "$work/x.png"
click-missing|5|no such file|click "$work/missing.gau" 1 1
help-at-missing|5|no such file|help-at "$work/missing.gau" 1 1
check-missing|5|no such file|check "$work/missing.gau"
inspect-missing|5|no such file|inspect "$work/missing.gau"
render-folder|5|is a directory|render "$work/folder.gau" -o "$work/x.png"
inspect-folder|5|is a directory|inspect "$work/folder.gau"
check-device|5|COM1 is the name of a device, not of a file|check "$work/COM1.gau"
inspect-device|5|AUX is the name of a device|inspect "$work/AUX.gau"
render-device|5|cannot read module|render "$work/com1.GAU" -o "$work/x.png"
click-device|5|NUL is the name of a device|click "$work/sub/nul.gau" 1 1
panel-device|5|LPT1 is the name of a device|panel "$work/LPT1.cfg" -o "$work/x.png"
panel-device-line|6|device.cfg:4: the window's background: cannot open the bitmap|panel "$work/device.cfg" -o "$work/x.png"
check-panel-device-line|1|COM1 is the name of a device|check "$work/device.cfg"
render-not-a-module|6|is not a gauge module|render "$work/text.gau" -o "$work/x.png"
click-not-a-module|6|is not a gauge module|click "$work/text.gau" 1 1
help-at-not-a-module|6|is not a gauge module|help-at "$work/text.gau" 1 1
inspect-not-a-module|6|is not a module that can be read|inspect "$work/text.gau"
check-run-killed|1|it was killed|check --run "$faults/install-loses-its-stack.gau"
inspect-cost|0|callback at 0x|inspect --cost "$pump"
inspect-cost-json|2|does not go with --json|inspect --cost --json "$pump"
panel-missing|5|no such file|panel "$work/missing.cfg" -o "$work/x.png"
click-inspect-cost|0|callback at 0x|inspect --cost "$pump"
inspect-cost-json|2|does not go with --json|inspect --cost --json "$pump"
panel-missing|5|no such file|click "$work/missing.cfg" 1 1
panel-no-window-section|6|nowindow.cfg|panel "$work/nowindow.cfg" -o "$work/x.png"
panel-bad-gauge-line|6|badline.cfg:5:|panel "$work/badline.cfg" -o "$work/x.png"
check-panel-bad-gauge-line|1|[panel.syntax] line 5|check "$work/badline.cfg"
panel-option-on-module|2|goes with a panel configuration file|click "$pump" 1 1 --window 1
check-not-a-module|1|[pe.not-pe]|check "$work/text.gau"
render-crash|3|address 0x00000000|render "$crash" -o "$work/crash.png"
click-crash|3|during gauge_install|click "$crash" 1 1
help-at-crash|3|outside any loaded module|help-at "$crash" 1 1
render-hang|3|gauge_install did not return within 2 s|render "$hang" --timeout 2 -o "$work/hang.png"
render-stack-overflow|3|a stack overflow|render "$faults/install-recurses.gau" -o "$work/x.png"
click-hang|3|did not return within 2 s|click "$hang" 1 1 --timeout=2
help-at-hang|3|did not return within 2 s|help-at --timeout 2 "$hang" 1 1
render-returns-to-0|3|gauge_install returned to 0x0 instead of to its caller|render "$faults/install-returns-to-0.gau" -o "$work/x.png"
render-zeroes-ebp|3|gauge_install did not preserve the frame pointer EBP|render "$faults/install-zeroes-ebp.gau" -o "$work/x.png"
render-writes-services|3|in install-writes-services.gau, during gauge_install|render "$faults/install-writes-services.gau" -o "$work/x.png"
panel-crash-names-line|3|install-jumps-to-0.cfg:6: gauge00 $faults/install-jumps-to-0.gau: an access violation reading address 0x00000000|panel "$work/install-jumps-to-0.cfg" --gauges "$faults" -o "$work/x.png"
panel-hang-names-line|3|install-hangs.cfg:6: gauge00 $faults/install-hangs.gau: gauge_install did not return within 2 s|panel "$work/install-hangs.cfg" --gauges "$faults" --timeout 2 -o "$work/x.png"
click-panel-crash-names-line|3|install-jumps-to-0.cfg:6: gauge00|click "$work/install-jumps-to-0.cfg" 1 1 --gauges "$faults"
render-entry-faults|3|entry-divides-by-zero.gau: an integer division by zero (exception 0xc0000094) at 0x10001002, offset 0x00001002 in the module, during the module's entry point|render "$faults/entry-divides-by-zero.gau" -o "$work/x.png"
click-entry-faults|3|during the module's entry point or TLS callbacks|click "$faults/entry-divides-by-zero.gau" 1 1
check-run-entry-faults|1|[run.crash] module run: the child process that ran the module ended with an integer division by zero|check --run "$faults/entry-divides-by-zero.gau"
render-entry-recurses|3|entry-recurses.gau: a stack overflow (exception 0xc00000fd) at 0x10001000, offset 0x00001000 in the module being loaded, during the module's entry point or TLS callbacks|render "$faults/entry-recurses.gau" -o "$work/x.png"
help-at-entry-recurses|3|a stack overflow|help-at "$faults/entry-recurses.gau" 1 1
render-entry-hangs|3|entry-hangs.gau: loading the module and module_init did not return within 2 s|render "$faults/entry-hangs.gau" --timeout 2 -o "$work/x.png"
click-entry-hangs|3|did not return within 2 s|click "$faults/entry-hangs.gau" 1 1 --timeout 2
check-run-entry-hangs|1|[run.hang] module run: the module did not return within 2 s, during loading the module|check --run --timeout 2 "$faults/entry-hangs.gau"
check-run-returns-to-0|1|[run.violation] module run: gauge_install returned to 0x1234abcd|check --run "$faults/install-returns-to-0.gau"
click-returns-to-0|3|gauge_install returned to 0x0|click "$faults/install-returns-to-0.gau" 1 1
render-unknown-slot|3|gauge_install called service slot 30, which this host does not provide|render "$faults/install-calls-slot-30.gau" -o "$work/x.png"
click-unknown-slot|3|gauge_install called service slot 30|click "$faults/install-calls-slot-30.gau" 1 1
help-at-unknown-slot|3|gauge_install called service slot 30|help-at "$faults/install-calls-slot-30.gau" 1 1
check-run-unknown-slot|1|[run.violation] module run: gauge_install called service slot 30|check --run "$faults/install-calls-slot-30.gau"
render-unwritable|5|cannot write the picture|render "$pump" -o "$work/no/such/folder/x.png"
render-output-folder|5|is a directory|render "$pump" -o "$work/folder.png"
check-junit-unwritable|5|cannot write the JUnit report|check --junit "$work/no/such/folder/x.xml" "$pump"
render-unknown-option|2|has no option '--colour'|render "$pump" --colour red -o "$work/x.png"
click-unknown-option|2|has no option '--json'|click --json "$pump" 1 1
check-unknown-option|2|has no option '--sarif-out'|check --sarif-out x "$pump"
inspect-unknown-option|2|has no option '--run'|inspect --run "$pump"
unknown-command|2|unknown command 'paint'|paint "$pump"
no-args|2|usage:|
render-needs-output|2|needs -o OUT.png|render "$pump"
render-output-not-png|2|does not end in .png|render "$pump" -o "$work/x.jpg"
render-given-twice|2|--scale is given twice|render "$pump" --scale 2 --scale=3 -o "$work/x.png"
render-delay-without-sweep|2|--delay does nothing without --sweep|render "$pump" --delay 100 -o "$work/x.png"
render-diff-without-compare|2|--diff does nothing without --compare|render "$pump" --diff "$work/d.png" -o "$work/x.png"
check-timeout-without-run|2|--timeout does nothing without --run|check --timeout 3 "$pump"
render-needs-value|2|-o needs a value|render "$pump" -o
render-flag-with-value|2|--overlay takes no value|render "$pump" --overlay=yes -o "$work/x.png"
bad-set|2|--set takes TOKEN=VALUE|render "$pump" --set 130 -o "$work/x.png"
click-bad-number|2|'3x' is not a whole number|click "$pump" 3x 4
click-negative|2|they are not negative|click "$pump" -3 4
click-operands|2|click takes FILE.gau|click "$pump" 3
sweep-wrong-way|2|must be a non-zero number|render "$pump" --sweep 130=0:1:-1 -o "$work/x.png"
help|0|gaugehost render -o OUT.png [--set TOKEN=VALUE]...|--help
help-lists-statuses|0|5      a file could not be read or written|--help
version|0|gaugehost 1.|--version
CASES

# Every command through the same kinds of failure, each to its status in the one table: a file
# that is missing, a folder, a device, not a module, a wrong option, a module that crashes and
# one that hangs (- where the kind does not apply to the command).
while IFS='|' read -r walk_name walk_statuses walk_args; do
  walk_i=0
  for kind in missing folder device text option crash hang; do
    walk_i=$((walk_i + 1))
    want=$(echo "$walk_statuses" | cut -d ' ' -f "$walk_i")
    [ "$want" = - ] && continue
    case $kind in
      missing) file="$work/missing.gau" ;; folder) file="$work/folder.gau" ;; device) file="$work/COM1.gau" ;;
      text) file="$work/text.gau" ;; option) file="$pump" ;; crash) file="$crash" ;; hang) file="$hang" ;;
    esac
    # shellcheck disable=SC2086  # ARGS is split into words on purpose
    eval "set -- $walk_args"
    [ "$kind" = option ] && set -- "$@" --no-such-option
    check "walk-$walk_name-$kind" "$want" "" -- "$@"
  done
done <<WALK
render|5 5 5 6 2 3 3|render "\$file" --timeout 1 -o "$work/x.png"
click|5 5 5 6 2 3 3|click "\$file" 1 1 --timeout 1
help-at|5 5 5 6 2 3 3|help-at "\$file" 1 1 --timeout 1
inspect|5 5 5 6 2 - -|inspect "\$file"
inspect-cost|5 5 5 6 2 3 3|inspect --cost "\$file" --timeout 1
check|5 - 5 1 2 - -|check "\$file"
check-run|5 - 5 1 2 1 1|check --run --timeout 2 "\$file"
live|5 5 5 - 2 - -|live "\$file"
WALK
check live-no-display 7 "cannot open a window" -- live "$pump"
# README's table of exit statuses is the one --help shows (scripts/readme-tables.sh writes it).
"$run" "$exe" __readme-tables >"$work/statuses.md" 2>&1
readme="$(cd "$(dirname "$run")/.." && pwd)/README.md"
sed -n '/^<!-- exit statuses: written by scripts\/readme-tables.sh -->$/,/^<!-- end of exit statuses -->$/p' "$readme" |
  sed '1d;$d' >"$work/readme-statuses.md"
if [ -s "$work/statuses.md" ] && cmp -s "$work/statuses.md" "$work/readme-statuses.md"; then
  pass=$((pass + 1))
else
  failed "README's table of exit statuses is not what gaugehost --help shows (run scripts/readme-tables.sh)"
fi

# Every command answers --help, -h and "help COMMAND", exit status 0, in 80 columns.
for c in render click help-at check inspect panel live; do
  check "$c-help" 0 "usage:" -- "$c" --help
  check "$c-h" 0 "gaugehost $c" -- "$c" -h
  check "help-$c" 0 "Exit status" -- help "$c"
  if awk 'length > 80 { found = 1 } END { exit !found }' "$work/out"; then failed "help $c has a line over 80 columns"; fi
done

# dist/gaugehost: a module that takes Wine itself down (its stack pointer zeroed) is status 3 too.
scripts=$(cd "$(dirname "$run")" && pwd)
mkdir -p "$work/dist"
cp "$exe" "$work/dist/gaugehost.exe" && cp "$scripts/gaugehost.sh" "$work/dist/gaugehost" && cp "$scripts/wine-env" "$work/dist/"
WINEPREFIX="${ZEL_WINEPREFIX:-$(dirname "$scripts")/build/mingw/wine}" sh "$work/dist/gaugehost" \
  render "$faults/install-loses-its-stack.gau" -o "$work/x.png" >"$work/out" 2>&1
status=$?
if [ "$status" -eq 3 ] && grep -q "install-loses-its-stack.gau: the process was ended by signal" "$work/out" &&
  grep -q "during gauge_install" "$work/out" && ! grep -q "Segmentation fault" "$work/out"; then
  pass=$((pass + 1))
else
  failed "dist/gaugehost with a module that loses its stack: status $status, output: $(cat "$work/out")"
fi
# A termination sent from outside (a time limit, a user's kill) is said to be that, not the module's.
WINEPREFIX="${ZEL_WINEPREFIX:-$(dirname "$scripts")/build/mingw/wine}" sh "$work/dist/gaugehost" \
  render "$hang" --timeout 60 -o "$work/term.png" >"$work/out" 2>&1 &
wrapper=$!
for _ in 1 2 3 4 5 6 7 8 9 10; do
  wine_pid=$(pgrep -f "gaugehost.exe render $hang --timeout 60" | head -n 1)
  [ -n "$wine_pid" ] && break
  sleep 0.5
done
sleep 1
[ -n "$wine_pid" ] && kill -TERM "$wine_pid"
wait "$wrapper"
status=$?
if [ "$status" -eq 143 ] && grep -q "stopped by signal 15 (SIGTERM) from outside" "$work/out"; then
  pass=$((pass + 1))
else
  failed "dist/gaugehost terminated from outside: status $status, output: $(cat "$work/out")"
fi

# What the commands print, to the letter, for scripts to compare.
for q in "click 30 90|event 0x101bf (65983) left fuel pump ON" "click 21 53|event 0x101c3 (65987) left fuel pump OFF" \
  "click 56 60|no event" "help-at 30 90|no help id" "click 152 10|outside the gauge, which is 152 by 119 pixels"; do
  set -- ${q%%|*}
  want=${q#*|}
  got=$("$run" "$exe" "$1" "$pump" "$2" "$3" 2>&1)
  case "$got" in
    "$want"*) pass=$((pass + 1)) ;;
    *) failed "$1 $2 $3 printed '$got', not '$want'" ;;
  esac
done

check render 0 "" -- render "$pump" --set 130=1 --set 165=0 -o "$work/pump.png"
[ -s "$work/pump.png" ] || failed "render wrote no picture"
check render-unread-token 0 "never reads token 999; it reads 130 (left fuel pump switch), 165" -- \
  render "$pump" --set 999=1 -o "$work/x.png"
"$run" "$exe" render "$pump" --set=130=1 --set 165=0 -o - >"$work/stdout.png" 2>/dev/null
cmp -s "$work/stdout.png" "$work/pump.png" && pass=$((pass + 1)) || failed "-o - did not write the same PNG to stdout"
check compare-same 0 "same as" -- render "$pump" --set 130=1 -o "$work/again.png" --compare "$work/pump.png"
check compare-differs 4 "differs: " -- render "$pump" --set 130=0 -o "$work/other.png" --compare "$work/pump.png"
[ -s "$work/other-diff.png" ] || failed "compare wrote no diff picture"
check compare-diff-unwritable 5 "cannot write the diff picture" -- \
  render "$pump" --set 130=0 -o "$work/other.png" --compare "$work/pump.png" --diff "$work/no/such/d.png"
check compare-missing 5 "cannot read the reference picture" -- render "$pump" -o "$work/x.png" --compare "$work/none.png"
check compare-not-png 5 "is not a PNG picture" -- render "$pump" -o "$work/x.png" --compare "$work/text.png"
rm -f "$work/ref.png"
check reference-written 0 "wrote the reference" -- render "$pump" -o "$work/x.png" --compare "$work/ref.png" --update-reference
check reference-updated 0 "updated the reference" -- \
  render "$pump" --set 130=1 -o "$work/x.png" --compare "$work/ref.png" --update-reference
check reference-now-same 0 "same as" -- render "$pump" --set 130=1 -o "$work/x.png" --compare "$work/ref.png"
check sweep 0 "" -- render "$pump" --sweep 130=0:1:1 -o "$work/sweep.png"
check overlay 0 "" -- render "$pump" --overlay --scale 3 -o "$work/overlay.png"
# Unpainted pixels as PNG alpha: an RGBA picture (colour type 6) with transparent corners.
compass="$modules/Zel.Standby_compass.gau"
check unpainted-transparent 0 "" -- render "$compass" --unpainted transparent -o "$work/clear.png"
if [ "$(od -An -tu1 -j25 -N1 "$work/clear.png" | tr -d ' ')" = 6 ]; then pass=$((pass + 1)); else failed "--unpainted transparent wrote no alpha"; fi
check unpainted-checkerboard 0 "" -- render "$compass" --unpainted=checkerboard --sweep 83=0:10:5 -o "$work/board.png"
check unpainted-transparent-sweep 2 "use checkerboard with --sweep" -- \
  render "$compass" --unpainted transparent --sweep 83=0:10:5 -o "$work/x.png"
check unpainted-unknown 2 "--unpainted takes backdrop, transparent or checkerboard" -- \
  render "$compass" --unpainted pink -o "$work/x.png"
# A name outside the ANSI code page is read and printed as given.
cp "$pump" "$work/日本.gau"
check unicode-name 0 "event 0x101bf" -- click "$work/日本.gau" 30 90
check unicode-name-printed 5 "Ωmega.gau" -- inspect "$work/Ωmega.gau"

# check and inspect (the built modules are checked by the tests ModulesCheckClean and
# ModulesRunClean).
check check-explain 0 "loader.tls (error): The module has a TLS directory" -- check --explain loader.tls
check check-explain-unknown 2 "there is no finding 'loader.nope'" -- check --explain loader.nope
check check-list 0 "code.beyond-pentium" -- check --list
check check-needs-a-file 2 "needs at least one module file" -- check --json
check check-bad-fail-on 2 "--fail-on takes error, warning or note" -- check --fail-on fatal "$pump"
check check-json 0 '"schema": "gaugehost-check/1"' -- check --json "$pump"
check inspect 0 'name: "Zel.Pump_switches"' -- inspect "$pump"
check inspect-mouse-list 0 "event_id: 0x101c3" -- inspect "$pump"
check inspect-json 0 '"schema": "gaugehost-inspect/1"' -- inspect --json "$pump"
# The corpus of broken modules: each gives its finding and exit status.
corpus="$work/corpus"
rm -rf "$corpus" && mkdir -p "$corpus"
"$run" "$writer" "$corpus" >/dev/null 2>&1
check check-good 0 "good.gau: no findings" -- check --fail-on note "$corpus/good.gau"
check check-good-run 0 "good.gau: no findings" -- check --run --fail-on note "$corpus/good.gau"
while read -r broken finding status; do
  check "check-$broken" "$status" "[$finding]" -- check "$corpus/$broken.gau"
done < "$corpus/expected.txt"
while read -r broken finding; do
  check "check-$broken" 0 "$broken.gau: no findings" -- check "$corpus/$broken.gau"
  check "check-run-$broken" 1 "[$finding]" -- check --run --timeout 5 "$corpus/$broken.gau"
done < "$corpus/expected-run.txt"
# render runs the modules that fault only when they run under the same guard.
check render-callback-crash 3 "during gauge_update" -- render "$corpus/runs-into-null.gau" -o "$work/x.png"
check render-callback-hang 3 "gauge_update did not return within 2 s" -- \
  render --timeout 2 "$corpus/runs-forever.gau" -o "$work/x.png"
check render-callback-not-stdcall 3 "callback-not-stdcall.gau: contract broken: value callback" -- render "$corpus/callback-not-stdcall.gau" -o "$work/x.png"
# A breach found in the host's work for a routine names the module and the routine.
check render-picture-breach-names-routine 3 "picture-4-bit.gau: contract broken: bitmap 0x2000" -- \
  render "$corpus/picture-4-bit.gau" -o "$work/x.png"
grep -q "(during gauge_install)" "$work/out" || failed "render picture-4-bit: the breach does not name gauge_install"
# What the loader would run before the module is called is refused before loading: a TLS directory.
check render-tls-refused 6 "[loader.tls] the module has a TLS directory" -- render "$corpus/tls-directory.gau" -o "$work/x.png"
check click-tls-refused 6 "[loader.tls]" -- click "$corpus/tls-directory.gau" 1 1
# A warning fails the check only at or below --fail-on.
check check-fail-on-error 0 "[version.missing]" -- check --fail-on error "$corpus/no-version.gau"
check check-junit 1 "" -- check --junit "$work/check.xml" "$corpus/missing-picture.gau" "$corpus/good.gau"
if ! grep -q 'failures="1"' "$work/check.xml" || ! grep -q '<failure type="error"' "$work/check.xml"; then
  failed "check --junit did not record the missing picture as one failure"
fi
# A folder stands for the .gau files in it.
mkdir -p "$work/gauges" && cp "$pump" "$work/gauges/" && printf 'x' > "$work/gauges/notes.txt"
check check-folder 0 "gauges/Zel.Pump_switches.gau: no findings" -- check "$work/gauges"
check check-sarif 1 "" -- check --sarif "$work/check.sarif" "$corpus/missing-picture.gau" "$corpus/good.gau"
if command -v python3 >/dev/null; then
  if python3 -c 'import json, sys
run = json.load(open(sys.argv[1]))["runs"][0]
assert [r["ruleId"] for r in run["results"]] == ["picture.missing"], run["results"]
assert run["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"].endswith("missing-picture.gau")
assert any(rule["id"] == "picture.missing" for rule in run["tool"]["driver"]["rules"])' "$work/check.sarif"; then
    pass=$((pass + 1))
  else
    failed "check --sarif did not report the missing picture as its one result"
  fi
fi
# The JSON is JSON, whatever names the file holds.
if command -v python3 >/dev/null; then
  for m in "$corpus/good.gau" "$corpus/name-without-zero.gau" "$pump"; do
    for cmd in "check --json" "inspect --json"; do
      if "$run" "$exe" $cmd "$m" 2>/dev/null | python3 -c 'import json, sys; json.load(sys.stdin)'; then
        pass=$((pass + 1))
      else
        failed "$cmd $m is not valid JSON"
      fi
    done
  done
fi

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
