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
# and stderr) must hold EXPECTED_TEXT, end its lines in LF alone, be UTF-8 without a raw control
# byte (what files hold is escaped), and hold nothing of a debugger.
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
  if tr -d '\n\t\r' <"$work/out" | LC_ALL=C grep -q '[[:cntrl:]]'; then why="$why; a raw control byte"; fi
  if ! iconv -f UTF-8 -t UTF-8 "$work/out" >/dev/null 2>&1; then why="$why; bytes that are not UTF-8"; fi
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
printf '[Window Titles]\nWindow00=Main\n[Window00]\nsize_mm=100,100\ngauge00=Zel.Pump_switches, 1, two\n' > "$work/badline.cfg"
mkdir -p "$work/folder.gau" "$work/folder.png"
# Panels beyond the picture limit or with backgrounds gaugehost cannot read: a small background
# written by netpbm, and copies of it whose headers say 30000 x 30000 pixels (with nothing
# behind them) or JPEG-compressed pixels.
printf 'P3\n4 2\n255\n9 9 9 9 9 9 9 9 9 9 9 9\n9 9 9 9 9 9 9 9 9 9 9 9\n' | ppmtobmp >"$work/bg.bmp" 2>/dev/null
cp "$work/bg.bmp" "$work/huge.bmp"
printf '\060\165\000\000\060\165\000\000' | dd of="$work/huge.bmp" bs=1 seek=18 conv=notrunc 2>/dev/null
cp "$work/bg.bmp" "$work/jpeg.bmp"
printf '\004' | dd of="$work/jpeg.bmp" bs=1 seek=30 conv=notrunc 2>/dev/null
panel_cfg() {  # NAME BACKGROUND [KEY=VALUE] [GAUGE LINE]
  printf '[Window Titles]\nWindow00=Main\n\n[Window00]\nfile=%s\n%s\ngauge00=Zel.Pump_switches, 0, 0%s\n' "$2" "$3" "$4" \
    >"$work/$1.cfg"
}
panel_cfg huge-size bg.bmp size_mm=100000,100000
panel_cfg huge-bg huge.bmp
panel_cfg huge-gauge bg.bmp size_mm=400,300 ", 100000"
panel_cfg jpeg-bg jpeg.bmp
panel_cfg device-bg AUX.bmp
panel_cfg missing-bg none.bmp
cp "$work/bg.bmp" "$work/Ωmega.bmp"
panel_cfg unicode-bg Ωmega.bmp
panel_cfg small-bg bg.bmp size_mm=1000,900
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
panel-device-line|6|device.cfg:4: the window's background: bitmap '$work/COM1' is not a file: COM1 is the name of a device|panel "$work/device.cfg" -o "$work/x.png"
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
panel-huge-size|6|huge-size.cfg:6: the window's design size (size_mm) is 100000 x 100000 pixels, more than gaugehost draws (at most 16384 pixels a side and 16777216 pixels in all)|panel "$work/huge-size.cfg" --gauges "$modules" -o "$work/x.png"
click-huge-size|6|is 100000 x 100000 pixels|click "$work/huge-size.cfg" 1 1 --gauges "$modules"
live-huge-size|6|huge-size.cfg:6: the window's design size (size_mm) is 100000 x 100000 pixels|live "$work/huge-size.cfg" --gauges "$modules"
check-huge-size|1|error [panel.too-large] line 6: Window00's design size (size_mm) is 100000 x 100000 pixels|check "$work/huge-size.cfg" --gauges "$modules"
inspect-huge-size|0|design size 100000 x 100000 (size_mm, more than gaugehost draws)|inspect "$work/huge-size.cfg" --gauges "$modules"
panel-huge-background|6|huge-bg.cfg:5: the window's background: bitmap '$work/huge.bmp' is 30000 x 30000 pixels, more than gaugehost draws|panel "$work/huge-bg.cfg" --gauges "$modules" -o "$work/x.png"
live-huge-background|6|bitmap '$work/huge.bmp' is 30000 x 30000 pixels|live "$work/huge-bg.cfg" --gauges "$modules"
check-huge-background|1|error [panel.too-large] line 5: Window00: bitmap '$work/huge.bmp' is 30000 x 30000 pixels|check "$work/huge-bg.cfg" --gauges "$modules"
inspect-huge-background|0|$work/huge.bmp (30000 x 30000 pixels, more than gaugehost draws|inspect "$work/huge-bg.cfg" --gauges "$modules"
panel-huge-gauge|6|huge-gauge.cfg:7: gauge00 (Zel.Pump_switches): the placed gauge is 100000 x|panel "$work/huge-gauge.cfg" --gauges "$modules" -o "$work/x.png"
check-huge-gauge|1|error [panel.too-large] line 7: gauge00 (Zel.Pump_switches): the placed gauge is 100000 x|check "$work/huge-gauge.cfg" --gauges "$modules"
panel-scale-beyond-limit|6|the window at --scale 8 is 8000 x 7200 pixels, more than gaugehost draws|panel "$work/small-bg.cfg" --gauges "$modules" --scale 8 -o "$work/x.png"
panel-jpeg-background|6|bitmap '$work/jpeg.bmp' is of a kind gaugehost cannot read (its pixels are JPEG-compressed)|panel "$work/jpeg-bg.cfg" --gauges "$modules" -o "$work/x.png"
check-jpeg-background|1|error [panel.bitmap-kind] line 5: Window00: bitmap '$work/jpeg.bmp' is of a kind gaugehost cannot read|check "$work/jpeg-bg.cfg" --gauges "$modules"
check-missing-background|1|error [panel.bitmap-missing] line 5: Window00: bitmap '$work/none.bmp' is not found|check "$work/missing-bg.cfg" --gauges "$modules"
inspect-unicode-background|0|Ωmega.bmp (4 x 2, 1-bit palettised, bottom-up, 40-byte header)|inspect "$work/unicode-bg.cfg" --gauges "$modules"
panel-unicode-background|0||panel "$work/unicode-bg.cfg" --gauges "$modules" -o "$work/x.png"
panel-device-background|6|bitmap '$work/AUX.bmp' is not a file: AUX is the name of a device|panel "$work/device-bg.cfg" --gauges "$modules" -o "$work/x.png"
check-device-background|1|[panel.bitmap-missing] line 5: Window00: bitmap '$work/AUX.bmp' is not a file|check "$work/device-bg.cfg" --gauges "$modules"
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

# Without the set's file beside it, gaugehost says so once and shows the numbers without names.
got=$("$run" "$work/dist/gaugehost.exe" click "$pump" 30 90 2>"$work/err")
if [ "$got" = "event 0x101bf (65983)" ] && [ "$(grep -c 'no gauge set is known' "$work/err")" = 1 ]; then
  pass=$((pass + 1))
else
  failed "gaugehost without zel.set printed '$got' and said: $(cat "$work/err")"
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
# dist/gaugehost on PATH through a symbolic link, run with no locale at all (as in a container or
# a CI job): it finds its files beside itself, not beside the link, and names outside ASCII are
# read and printed as typed.
mkdir -p "$work/bin"
ln -sf "$work/dist/gaugehost" "$work/bin/gaugehost"
cp "$pump" "$work/Ωpump.gau"
no_locale() {
  env -i HOME="$HOME" PATH="$work/bin:/usr/bin:/bin" \
    WINEPREFIX="${ZEL_WINEPREFIX:-$(dirname "$scripts")/build/mingw/wine}" "$@"
}
saved_run=$run saved_exe=$exe
run=no_locale exe=gaugehost
check no-locale-render 0 "" -- render "$work/Ωpump.gau" --set 130=1 -o "$work/Ωpump.png"
cmp -s "$work/Ωpump.png" "$work/pump.png" && pass=$((pass + 1)) || failed "no-locale-render: not the picture of the same state"
check no-locale-check 0 "/Ωpump.gau: no findings" -- check "$work/Ωpump.gau"
check no-locale-click 0 "event 0x101bf" -- click "$work/日本.gau" 30 90
check no-locale-printed 5 "日本-none.gau" -- inspect "$work/日本-none.gau"
run=$saved_run exe=$saved_exe

# check and inspect (the built modules are checked by the tests ModulesCheckClean and
# ModulesRunClean).
check check-explain 0 "loader.tls (error): The module has a TLS directory" -- check --explain loader.tls
check check-explain-unknown 2 "there is no finding 'loader.nope'" -- check --explain loader.nope
check check-list 0 "code.beyond-pentium" -- check --list
check check-needs-a-file 2 "needs at least one module file" -- check --json
check check-bad-fail-on 2 "--fail-on takes error, warning or note" -- check --fail-on fatal "$pump"
check check-json 0 '"schema": "gaugehost-check/2"' -- check --json "$pump"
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

# --- The command-line conventions: typing slips, files never lost, reports programs can read ---
panel_cfg="$(dirname "$modules")/panels/zel/panel.cfg"
mkdir -p "$work/empty" "$work/textonly" && printf 'x' > "$work/textonly/notes.txt"
cp "$pump" "$work/mod.png"
cp "$pump" "$work/module.cfg"
cp "$work/ref.png" "$work/ref-before.png"
esc=$(printf '\033')
printf '[Window Titles]\nWindow00=Main\n[Window00]\nsize_mm=10,10\ngauge00=G, 1%s]0;title\a, 2\n' "$esc" > "$work/escapes.cfg"
printf '[Window Titles]\nWindow00=Main%s[2J\n[Window00]\nfile=bg.bmp\nvisible=%s]0;x\a\n' "$esc" "$esc" > "$work/title.cfg"
printf '[Window Titles]\rWindow00=Main\r[Window00]\rfile=bg.bmp\r' > "$work/cr-only.cfg"
printf '[Window Titles]\nWindow00=Main\n[Window00]\nfile=bg\000.bmp\n' > "$work/nul-byte.cfg"
printf '[Window Titles]\nWindow00=Main\n[Window00]\nsize_mm=10,10\ngauge00=G, 1\377\376, 2\n' > "$work/latin1.cfg"
while IFS='|' read -r name want text args; do
  # shellcheck disable=SC2086  # ARGS is split into words on purpose
  eval "set -- $args"
  check "$name" "$want" "$text" -- "$@"
done <<CASES
command-did-you-mean|2|unknown command 'rendr' (did you mean render?)|rendr "$pump" -o "$work/x.png"
file-before-command|2|the command comes first, as in gaugehost render|"$pump"
option-did-you-mean|2|has no option '--sett' (did you mean --set?)|render "$pump" --sett 130=1 -o "$work/x.png"
finding-did-you-mean|2|no finding 'mouse.outsid' (did you mean mouse.outside?)|check --explain mouse.outsid
help-did-you-mean|2|(did you mean inspect?)|help inspekt
help-before-command|0|gaugehost render -o OUT.png|--help render
version-word|0|gaugehost 1.|version
version-V|0|gaugehost 1.|-V
hint-names-the-command|2|(gaugehost render --help)|render "$pump" --scale 9 -o "$work/x.png"
hint-names-check|2|(gaugehost check --help)|check --fail-on fatal "$pump"
double-dash-ends-options|5|cannot be read|check -- --fail-on
double-dash-click|0|event 0x101bf|click -- "$pump" 30 90
glued-output|0||render "$pump" "-o$work/glued.png"
png-any-case|0||render "$pump" -o "$work/upper.PNG"
set-twice|2|--set gives token 130 twice ('130=1' and '130=0')|render "$pump" --set 130=1 --set 130=0 -o "$work/x.png"
set-nan|2|value 'nan' is not a finite number|render "$pump" --set 130=nan -o "$work/x.png"
set-beyond-double|2|value '1e400' is not a finite number|render "$pump" --set 130=1e400 -o "$work/x.png"
set-spaces|0||render "$pump" --set "130=1 " --set " 165 = 0" -o "$work/spaces.png"
check-quoted-glob|0|gauges/Zel.Pump_switches.gau: no findings|check "$work/gauges/*.gau"
check-glob-in-folder-part|0|gauges/Zel.Pump_switches.gau: no findings|check "$work/gauge?/Zel.*"
check-glob-no-match|2|matches no file (--allow-empty lets that pass)|check "$work/gauges/*.nope"
inspect-quoted-glob|0|name: "Zel.Pump_switches"|inspect "$work/gauges/*.gau"
click-quoted-glob|0|event 0x101bf|click "$work/gauge?/Zel.Pump*" 30 90
render-glob-of-many|2|files; render takes FILE.gau|render "$modules/Zel.*.gau" -o "$work/x.png"
inspect-glob-no-match|2|'$work/gauges/*.nope' matches no file|inspect "$work/gauges/*.nope"
check-glob-no-match-allowed|0|warning: '$work/gauges/*.nope' matches no file|check --allow-empty "$work/gauges/*.nope"
check-empty-folder|2|the folder '$work/empty' holds no .gau file|check "$work/empty"
check-folder-without-module|2|holds no .gau file|check "$work/textonly"
gauges-missing-folder|5|--gauges '$work/nonexistent' is not a folder: there is no such folder|check --gauges "$work/nonexistent" "$work/badline.cfg"
gauges-names-a-file|5|is not a folder: it is a file|panel "$panel_cfg" --gauges "$pump" -o "$work/x.png"
render-panel-file|2|drawn by gaugehost panel|render "$panel_cfg" -o "$work/x.png"
panel-given-a-module|6|is a program or gauge module (it starts with MZ), not a panel configuration file|panel "$pump" -o "$work/x.png"
check-panel-name-on-a-module|1|[panel.syntax] line 1: this is a program or gauge module|check "$work/module.cfg"
click-outside-window|0|outside the window Window00, which is 1130 by 500 pixels|click "$panel_cfg" 5000 5 --gauges "$modules"
live-timeout-seconds|2|--timeout takes seconds from 1 to 3600|live "$pump" --timeout 0
live-no-watchdog|2|'live' has no option '--watchdog'|live "$pump" --watchdog 1000
output-names-reference|2|names the reference picture (--compare)|render "$pump" -o "$work/ref.png" --compare "$work/ref.png"
diff-names-reference|2|--diff '$work/ref.png' names the reference picture|render "$pump" -o "$work/x.png" --compare "$work/ref.png" --diff "$work/ref.png"
default-diff-names-reference|2|the diff picture (OUT-diff.png)|render "$pump" -o "$work/x.png" --compare "$work/x-diff.png"
output-names-module|2|names the module|render "$work/mod.png" -o "$work/mod.png"
output-names-module-other-spelling|2|names the module|render "$work/mod.png" -o "$work/./textonly/../MOD.png"
junit-names-checked-file|2|names a file it checks|check --junit "$work/mod.png" "$work/mod.png"
stdout-taken-twice|2|each take standard output|check --json --sarif - "$pump"
escapes-in-panel-inspect|0|"Main\\x1b[2J" (line 3)|inspect "$work/title.cfg"
escapes-in-panel-inspect-value|0|[Window00] visible=\\x1b]0|inspect "$work/title.cfg"
escapes-in-panel-refusal|6|x '1\\x1b]0' is not a whole number|panel "$work/escapes.cfg" -o "$work/x.png"
escapes-in-panel-check|1|x '1\\x1b]0' is not a whole number|check "$work/escapes.cfg"
cr-only-panel-lines|0||panel "$work/cr-only.cfg" -o "$work/x.png"
nul-in-panel-value|1|[panel.syntax] line 4: holds a NUL byte at column 8|check "$work/nul-byte.cfg"
nul-in-panel-value-panel|6|holds a NUL byte|panel "$work/nul-byte.cfg" -o "$work/x.png"
stray-bytes-in-panel-refusal|6|x '1ÿþ' is not a whole number|panel "$work/latin1.cfg" -o "$work/x.png"
CASES
[ -s "$work/glued.png" ] && [ -s "$work/upper.PNG" ] && pass=$((pass + 1)) || failed "-oFILE or .PNG wrote no picture"
"$run" "$exe" render "$pump" --set 130=1 --set 165=0 -o "$work/tidy.png" >/dev/null 2>&1
cmp -s "$work/spaces.png" "$work/tidy.png" && pass=$((pass + 1)) || failed "--set '130=1 ' drew otherwise than --set 130=1"
# An output that names an input writes nothing: the reference and the module are as they were.
cmp -s "$work/ref.png" "$work/ref-before.png" && cmp -s "$work/mod.png" "$pump" && pass=$((pass + 1)) ||
  failed "a refused output changed the reference or the module it named"
# Written beside the target and renamed over it: an old picture is replaced whole, and nothing
# is left beside it.
printf 'old picture' > "$work/replaced.png"
check write-replaces 0 "" -- render "$pump" -o "$work/replaced.png"
"$run" "$exe" render "$pump" -o "$work/plain.png" >/dev/null 2>&1
cmp -s "$work/replaced.png" "$work/plain.png" && pass=$((pass + 1)) || failed "render -o over an old file did not replace it"
if ls "$work" | grep -q 'gaugehost-tmp'; then failed "a temporary file was left beside the output"; else pass=$((pass + 1)); fi

# Reports on standard output alone (the text lines on standard error), each one readable.
"$run" "$exe" check --sarif - "$work/badline.cfg" "$corpus/missing-picture.gau" "$pump" >"$work/stdout.sarif" 2>"$work/stderr.txt"
[ $? -eq 1 ] && grep -q "badline.cfg: error \\[panel.syntax\\]" "$work/stderr.txt" && pass=$((pass + 1)) ||
  failed "check --sarif - did not give status 1 with its text on standard error: $(cat "$work/stderr.txt")"
here=$(cd "$(dirname "$0")" && pwd)
# The SARIF report validates against the schema, and each result is at its rule, file and place.
offset=$("$run" "$exe" check --json "$corpus/missing-picture.gau" 2>/dev/null |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["files"][0]["findings"][0]["file_offset"])')
(cd "$work" && "$run" "$exe" check --sarif "$work/check2.sarif" badline.cfg corpus/missing-picture.gau "$pump" >/dev/null 2>&1)
printf '%s\n' "panel.syntax badline.cfg line 5" "picture.missing corpus/missing-picture.gau byte $offset" > "$work/sarif-expected.txt"
for report in "$work/stdout.sarif" "$work/check2.sarif"; do
  expected=""
  [ "$report" = "$work/check2.sarif" ] && expected="$work/sarif-expected.txt"
  if python3 "$here/sarif/check_sarif.py" "$here/sarif/sarif-2.1.0-subset.schema.json" "$report" $expected 2>"$work/sarif-why.txt"; then
    pass=$((pass + 1))
  else
    failed "$report is not a SARIF 2.1.0 report of its findings: $(cat "$work/sarif-why.txt")"
  fi
done
"$run" "$exe" check --junit - "$work/日本.gau" "$corpus/missing-picture.gau" >"$work/stdout.xml" 2>/dev/null
if python3 -c 'import sys, xml.etree.ElementTree as et
cases = et.parse(sys.argv[1]).getroot().iter("testcase")
names = [c.get("classname") for c in cases]
assert names[0].endswith("/日本.gau"), names' "$work/stdout.xml"; then
  pass=$((pass + 1))
else
  failed "check --junit - did not write XML alone, with the name as typed: $(head -c 300 "$work/stdout.xml")"
fi
# JSON: names as typed in UTF-8, a panel finding's line as a number, the list of checks.
if python3 -c 'import json, sys
files = json.loads(sys.argv[1])["files"]
assert files[0]["file"].endswith("/日本.gau"), files[0]["file"]
assert files[1]["findings"][0]["line"] == 5 and files[1]["findings"][0]["id"] == "panel.syntax", files[1]
assert files[0]["findings"] == [] or all(f["line"] is None for f in files[0]["findings"])
checks = json.loads(sys.argv[2])
assert checks["schema"] == "gaugehost-checks/1"
ids = {c["id"]: c["file"] for c in checks["checks"]}
assert ids["loader.tls"] == "module" and ids["panel.syntax"] == "panel", ids' \
  "$("$run" "$exe" check --json "$work/日本.gau" "$work/badline.cfg" 2>/dev/null)" \
  "$("$run" "$exe" check --list --json 2>/dev/null)"; then
  pass=$((pass + 1))
else
  failed "check --json or check --list --json is not as its schema says"
fi
if "$run" "$exe" inspect --json "$work/日本.gau" 2>/dev/null | python3 -c 'import json, sys
assert json.load(sys.stdin)["file"].endswith("/日本.gau")'; then
  pass=$((pass + 1))
else
  failed "inspect --json did not give the name as typed"
fi
# Under Wine, output to a terminal is plain text with LF (the terminal's own line discipline adds
# its CR), with no cursor escapes; a picture is not written to it.
if command -v script >/dev/null; then
  WINEPREFIX="${ZEL_WINEPREFIX:-$(dirname "$scripts")/build/mingw/wine}" script -q -e -c \
    "sh '$work/dist/gaugehost' --help; sh '$work/dist/gaugehost' render '$pump' -o -; echo \"status \$?\";
     sh '$work/dist/gaugehost' check '$pump' '$work/missing.gau' '$work/gauges'" \
    "$work/terminal.txt" >/dev/null 2>&1
  if grep -q "$esc" "$work/terminal.txt" || grep -q "$(printf '\r\r')" "$work/terminal.txt" ||
    ! grep -q "^  gaugehost render -o OUT.png" "$work/terminal.txt" ||
    ! grep -q "standard output is a terminal; redirect it to a file" "$work/terminal.txt" ||
    ! grep -q "status 2" "$work/terminal.txt" ||
    # standard output and standard error in the order written
    [ "$(grep -o 'Pump_switches.gau: no findings\|missing.gau: cannot be read' "$work/terminal.txt" | tr '\n' ,)" != \
      "Pump_switches.gau: no findings,missing.gau: cannot be read,Pump_switches.gau: no findings," ]; then
    failed "output to a terminal is not plain text, or -o - wrote to it: $(head -c 400 "$work/terminal.txt" | od -c | head -8)"
  else
    pass=$((pass + 1))
  fi
else
  failed "script (bsdutils) is missing: the terminal's output cannot be tested"
fi
# Panel files as published aircraft carry them, a few lines each, and what inspect, check and
# panel say of each: NAME|STATUS|TEXT|COMMAND, the panel file named by NAME's first word.
panels="$work/panels"
mkdir -p "$panels"
t='[Window Titles]\nWindow00=Main\n'
printf '; Panel configuration file\n;;\n# by hand\nVersion=2\n[Window Titles]\r\nWindow00=Main ;\r\n[Window00]\r\nBackground_color=40,60,80\r\nsize_mm=320,130 ;\r\ngauge00=Zel.Pump_switches, 0,0,\r\ngauge01=Zel.Pump_switches, 160, 0, 152,, 5\r\n' > "$panels/comments.cfg"
printf '[Window Titles]\rWindow00=Cabine \351t\351\r[Window00]\rsize_mm=10,10\r' > "$panels/cp1252.cfg"
printf '\357\273\277[Window Titles]\nWindow00=Cabine \303\251t\303\251\n[Window00]\nsize_mm=10,10\n' > "$panels/bom.cfg"
printf "${t}Window01=Two\nWindow03=Four\n[Window00]\nsize_mm=10,10\nident=X\n[Window01]\nsize_mm=20,10\nident=x\n[Window03]\nsize_mm=5,5\n" > "$panels/gap.cfg"
printf "${t}Window01=Good\n[Window00]\nsize_mm=515\n[Window01]\nsize_mm=20,10\n" > "$panels/broken.cfg"
printf '[VCockpit01]\nsize_mm=512,512\ntexture=$A\ngauge00=Zel.Pump_switches, 0, 0, 10, 10\ngauge01=Avionics!Nav_display, 0, 0\n' > "$panels/cockpit.cfg"
printf '[Color]\nDay=255,255,255\n[Default View]\nX=0\n' > "$panels/colours.cfg"
printf "${t}[Window00]\nsize_mm=10,10\ngauge00=Zel.Pump_switches, 0, 0, 0, 0\ngauge02=Zel.Anti_ice, 1, 1\n[window00]\nsize_mm=200,200\n" > "$panels/twice.cfg"
printf "${t}[Window00]\nsize_mm=400,200\ngauge00=no-relocations, 0, 0\ngauge01=no-relocations, 200, 0\ngauge02=good!Nope, 0, 100\n" > "$panels/fixed.cfg"
while IFS='|' read -r name want text args; do
  f="$panels/${name%% *}.cfg"
  # shellcheck disable=SC2086  # ARGS is split into words on purpose
  eval "set -- $args"
  check "panel-fixture $name" "$want" "$text" -- "$@"
done <<CASES
comments inspect|0|gauge01  Zel.Pump_switches at 160, 0, 152 x 119, parameter 5|inspect "\$f" --gauges "$modules"
comments inspect-unused|0|line 4: before the first section: Version=2|inspect "\$f" --gauges "$modules"
comments check|0|comments.cfg: no findings|check --gauges "$modules" "\$f"
comments panel|0||panel "\$f" --gauges "$modules" -o "$work/comments.png"
comments click|0|gauge01 Zel.Pump_switches at its pixel 30, 90: event 0x101bf|click "\$f" 190 90 --gauges "$modules"
cp1252 inspect|0|Window00 "Cabine été" (line 3)|inspect "\$f"
bom inspect|0|Window00 "Cabine été" (line 3)|inspect "\$f"
gap inspect|0|gap.cfg:4: warning [panel.skipped] Window03 is not made|inspect "\$f"
gap check|1|warning [panel.skipped] line 4: Window03 is not made|check "\$f"
gap check-note|1|note [panel.given-twice] line 10: Window01 has the ident x of Window00|check "\$f"
gap window-not-made|6|there is no Window03; the panel has Window00 (ident X), Window01 (ident x)|panel "\$f" --window 03 -o "$work/x.png"
gap window-decimal|6|there is no Window08|panel "\$f" --window 08 -o "$work/x.png"
gap window-not-a-number|2|--window takes the NN of a WindowNN section|panel "\$f" --window 0x1 -o "$work/x.png"
gap ident-twice|0|note: the ident x names Window00 and Window01; taking Window00|panel "\$f" --ident x -o "$work/x.png"
broken panel|6|broken.cfg:5: size_mm gives the width alone, and [Window00] has no file= to take the height from|panel "\$f" -o "$work/x.png"
broken other-window|0||panel "\$f" --window 1 -o "$work/x.png"
broken click|6|size_mm gives the width alone|click "\$f" 1 1
broken check|1|error [panel.window-size] line 5: size_mm gives the width alone|check "\$f"
broken inspect|0|problems:|inspect "\$f"
cockpit inspect|0|[VCockpit01] (line 1): virtual cockpit gauges, not drawn by gaugehost|inspect "\$f" --gauges "$modules"
cockpit inspect-missing|0|file not found (line 5)|inspect "\$f" --gauges "$modules"
cockpit check|1|error [panel.module-missing] line 5: gauge01: no Avionics.gau|check "\$f" --gauges "$modules"
cockpit check-module|1|Zel.Pump_switches.gau: no findings|check "\$f" --gauges "$modules"
cockpit panel|6|the panel has no window to draw (its gauges are placed on the virtual cockpit alone)|panel "\$f" -o "$work/x.png"
colours inspect|6|not a panel file: it has no [Window Titles], [WindowNN] or [VCockpitNN] section|inspect "\$f"
colours panel|6|not a panel file|panel "\$f" -o "$work/x.png"
colours check|1|[panel.syntax] line 1|check "\$f"
missing inspect|5|no such file|inspect "\$f"
twice inspect|0|unseen (placed to run only)|inspect "\$f" --gauges "$modules"
twice check|0|note [panel.given-twice] line 7: [window00] stands a second time|check --fail-on warning --gauges "$modules" "\$f"
twice check-gap|0|note [panel.gauge-gap] line 6: gauge02 follows gauge00, and no gauge01|check --fail-on warning --gauges "$modules" "\$f"
twice panel|0||panel "\$f" --gauges "$modules" -o "$work/twice.png"
fixed check|1|error [panel.not-relocatable] line 6: gauge01 places no-relocations again (gauge00 on line 5 places it first)|check --gauges "$corpus" "\$f"
fixed check-name|1|error [panel.gauge-name] line 7: gauge02: good holds 'Zel.Test_gauge', not 'Nope'|check --gauges "$corpus" "\$f"
fixed panel|6|fixed.cfg:6: gauge01 (no-relocations): places no-relocations again|panel "\$f" --gauges "$corpus" -o "$work/x.png"
CASES
# Files that are not panel files say so in one line.
"$run" "$exe" inspect "$panels/colours.cfg" >"$work/out" 2>&1
[ "$(wc -l <"$work/out")" -eq 1 ] && pass=$((pass + 1)) || failed "inspect of a file that is no panel file: $(cat "$work/out")"
if command -v python3 >/dev/null; then
  if "$run" "$exe" inspect --json "$panels/comments.cfg" --gauges "$modules" 2>/dev/null | python3 -c 'import json, sys
j = json.load(sys.stdin)
assert j["schema"] == "gaugehost-inspect-panel/1"
w = j["windows"][0]
assert w["background_color"] == [40, 60, 80] and w["design_size"] == {"width": 320, "height": 130}, w
g = w["gauges"]
assert [x["parameter"] for x in g] == [None, "5"] and g[1]["placed"]["height"] == 119, g
assert g[0]["file"].endswith("Zel.Pump_switches.gau") and g[0]["width"] is None
assert [(u["line"], u["section"], u["key"]) for u in j["unused"]] == [(4, None, "Version=2")], j["unused"]'; then
    pass=$((pass + 1))
  else
    failed "inspect --json of a panel file"
  fi
fi

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
