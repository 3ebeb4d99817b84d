#!/bin/sh
# gaugehost live in a real window on a virtual X display: clicks on the window, keys and typed
# input, the gauge's pixels read back from the screen, a module replaced while it runs, a module
# that crashes and one that hangs; then the sample panel's window, every gauge at once, and the
# panel laid out in arrange mode and saved.
#
# usage: live_test.sh GAUGEHOST_EXE MODULE_DIR WORK_DIR WRITE_BROKEN_MODULES_EXE EVENT_MAP PANEL_DIR
#   PANEL_DIR: the built sample panel (panel.cfg and its background)
#
# It starts Xvfb on a free display and its own Wine server in WORK_DIR/wine (a prefix whose
# desktop has that display), and stops both when it ends. The window reports what it shows in its
# --log file (lines "live: ..."), which the test reads to wait and to find the gauge; its standard
# output, which holds its messages alone, goes to live.out.
set -u
exe=$1 bin=$2 work=$3 writer=$4 events=$5 panel_dir=$6
run=$work/run
rm -rf "$run"
mkdir -p "$run"
cd "$run"  # where the window writes its pictures (Ctrl+P)
# Wine as gaugehost's own commands have it (quiet, its locale able to name any file), in a
# prefix of its own.
ZEL_WINEPREFIX= zel_prefix=$work/wine
. "$(dirname "$0")/../../scripts/wine-env"
export WINEARCH=win32

xvfb= live= server=
cleanup() {
  [ -n "$live" ] && kill "$live" 2>/dev/null
  [ -n "$server" ] && wineserver -k 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT INT TERM

fail() {
  echo "FAIL: $*"
  echo "--- the window's log:"
  cat "$run/live.log" 2>/dev/null
  echo "--- its standard output and error:"
  cat "$run/live.out" 2>/dev/null
  exit 1
}

# A display no other X server holds.
n=90
while :; do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    Xvfb ":$n" -screen 0 1600x1024x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
    xvfb=$!
    i=0
    while [ $i -lt 50 ] && [ ! -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
    [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb" 2>/dev/null && break
    xvfb=
  fi
  n=$((n + 1))
  [ $n -gt 160 ] && fail "no free X display from :90 to :160"
done
export DISPLAY=":$n"

mkdir -p "$WINEPREFIX"
setsid wineserver -p </dev/null >/dev/null 2>&1 &
server=1
wine wineboot -i </dev/null >/dev/null 2>&1

wine "$writer" "$run" >/dev/null || fail "write_broken_modules"
module=$run/panel.gau  # the file the window watches; the test replaces it
replace() {            # as a build does: a new file, renamed over the old
  cp "$1" "$run/new.gau" && mv "$run/new.gau" "$module"
}
replace "$bin/Zel.Pump_switches.gau"

# Reference pictures, as render draws them: ref NAME MODULE [render options].
ref() {
  name=$1 file=$2
  shift 2
  wine "$exe" render "$file" "$@" -o "$run/$name.png" >/dev/null || fail "render $*"
  pngtopnm "$run/$name.png" >"$run/$name.ppm"
}
pump=$bin/Zel.Pump_switches.gau
ref pump-off "$pump"
ref pump-left "$pump" --set 130=1
ref pump-both "$pump" --set 130=1 --set 165=1
ref pump-right "$pump" --set 165=1
ref pump-left-x2 "$pump" --set 130=1 --scale 2
ref deice-left "$bin/Zel.Anti_ice.gau" --set 141=1

# Waits (up to 8 s) for a line of the window's output to hold TEXT after the first COUNT such lines.
wait_log() {
  text=$1 count=${2:-0}
  i=0
  while [ $i -lt 80 ]; do
    [ "$(grep -cF -- "$text" "$run/live.log")" -gt "$count" ] && return 0
    kill -0 "$live" 2>/dev/null || fail "the window ended while waiting for '$text'"
    sleep 0.1
    i=$((i + 1))
  done
  fail "the window never said '$text'"
}

# Where the picture is on the screen: the last "picture at screen X Y zoom Z" line.
where() {
  set -- $(grep -F "picture at screen" "$run/live.log" | tail -1)
  X=$5 Y=$6
}

# Waits (up to 8 s) until the window's picture, WIDTH by HEIGHT at LEFT, TOP of it (default its
# top-left), is REF pixel for pixel.
looks_like() {
  ref=$1 w=${2:-152} h=${3:-119} left=${4:-0} top=${5:-0}
  i=0
  while [ $i -lt 40 ]; do
    where
    xwd -root -silent 2>/dev/null | xwdtopnm 2>/dev/null | pamdepth 255 2>/dev/null |
      pamcut -left $((X + left)) -top $((Y + top)) -width "$w" -height "$h" \
      >"$run/shot.ppm" 2>/dev/null
    cmp -s "$run/shot.ppm" "$run/$ref.ppm" && return 0
    sleep 0.2
    i=$((i + 1))
  done
  pnmtopng "$run/shot.ppm" >"$run/shot-$ref.png" 2>/dev/null
  fail "the window does not show $ref (what it shows: $run/shot-$ref.png)"
}

at() { xdotool mousemove $((X + $1)) $((Y + $2)); }
type_line() {
  xdotool type --delay 20 "$1"
  xdotool key Return
}
# Ctrl+Q; the window's exit status must be STATUS (WHEN says after what).
quit_with() {
  at 10 10
  xdotool key ctrl+q
  wait "$live"
  status=$?
  live=
  [ "$status" -eq "$1" ] || fail "exit status $status $2, not $1"
}
# Ctrl+Q: the window must be gone within half a second.
quit_at_once() {
  at 10 10
  xdotool key ctrl+q
  i=0
  while kill -0 "$live" 2>/dev/null && [ $i -lt 5 ]; do sleep 0.1; i=$((i + 1)); done
  kill -0 "$live" 2>/dev/null && fail "the window did not close within half a second of Ctrl+Q"
  wait "$live"
  status=$?
  live=
}

echo "# 1. the pump switch panel in a window, as render draws it"
# live NAME [options]: the window started, its log in live.log and its output in live.out.
start_live() {
  : >"$run/live.log"
  wine "$exe" live "$@" --log "$run/live.log" >"$run/live.out" 2>&1 &
  live=$!
}
start_live "$module" --events "$events" --presets "$run/presets.txt" --timeout 1
live=$!
wait_log "gauge Zel.Pump_switches at 0 0 size 152 119"
where
looks_like pump-off

echo "# 2. a real click on the left switch's ON half goes through the event map"
at 30 90
xdotool click 1
wait_log "event 0x101bf (65983) left fuel pump ON: 130 (left fuel pump switch) = 1"
looks_like pump-left

echo "# 3. hovering names the gauge, the help id and the event a click would send"
at 100 60
wait_log "under the pointer: Zel.Pump_switches (100, 60): no help id; click sends 0x101c8 (65992) right fuel pump OFF, set 165 to 0"
grep -q "under the pointer" "$run/live.out" && fail "what lies under the pointer went to standard output"
grep -q "left fuel pump ON: 130" "$run/live.out" || fail "the messages did not go to standard output"

echo "# 4. a variable typed into the window, then stepped with the keys"
type_line "165=1"
looks_like pump-both
xdotool key Down Left  # the second row, 165, one step down
looks_like pump-left
at 250 28  # the first row, 130, not the one selected: the wheel steps the selected row, 165
xdotool click 4
looks_like pump-both
xdotool click 5
looks_like pump-left

echo "# 5. presets: saved, changed, loaded back; every variable listed, zeros included"
type_line "save"
wait_log "save takes a preset's name: save NAME"
type_line "save left only"
wait_log "saved preset 'left only'"
grep -qx "\[left only\]" "$run/presets.txt" && grep -qx "130 = 1" "$run/presets.txt" &&
  grep -qx "165 = 0" "$run/presets.txt" || fail "presets.txt does not hold the preset: $(cat "$run/presets.txt")"
type_line "130=0"
type_line "165=1"  # held by the preset at 0: loading it puts it back to 0
looks_like pump-right
type_line "load left only"
looks_like pump-left

echo "# 6. a sweep shows both ends, and stops"
type_line "165=0:1"
looks_like pump-both
looks_like pump-left
type_line "stop"
type_line "165=0"
looks_like pump-left

echo "# 7. the module file replaced while it runs: reloaded, the variables kept"
type_line "141=1"
replace "$bin/Zel.Anti_ice.gau"
wait_log "panel.gau changed; reloading it"
wait_log "gauge Zel.Anti_ice at 0 0 size 152 119"
looks_like deice-left

echo "# 8. a module that crashes, then one that hangs: reported, the window goes on"
replace "$run/runs-into-null.gau"
wait_log "panel.gau crashed in value callback at 0x10c3 (image offset), during gauge_update: an access violation reading address 0x00000000 (exception 0xc0000005) at 0x100010c3, offset 0x000010c3 in panel.gau"
replace "$run/runs-forever.gau"
wait_log "panel.gau did not return from value callback at 0x"
replace "$pump"
wait_log "gauge Zel.Pump_switches at 0 0 size 152 119" 1
looks_like pump-left

echo "# 9. zoom 2: each pixel twice in each direction"
at 10 10
xdotool key ctrl+2
wait_log "zoom 2"
looks_like pump-left-x2 304 238

echo "# 10. Ctrl+Q closes the window at once; the status says modules broke during the run"
quit_at_once
[ "$status" -eq 3 ] || fail "exit status $status after faults, not 3"
if grep -qi "wine-dbg\|unhandled exception\|backtrace" "$run/live.out"; then fail "a debugger report in the output"; fi

echo "# 11. an event the map does not know is shown, not applied"
printf '0x101c3 130 set 0 left fuel pump OFF\n' >"$run/off-only.events"
start_live "$module" --events "$run/off-only.events"
wait_log "gauge Zel.Pump_switches at 0 0 size 152 119"
where
at 30 90
xdotool click 1
wait_log "event 0x101bf (65983) left fuel pump ON: not in the event map, not applied"
looks_like pump-off
type_line "save defaults"  # no --presets: the user's settings folder
wait_log "saved preset 'defaults' (2 variables) in "
grep -F "saved preset 'defaults'" "$run/live.log" | grep -qF '\gaugehost\presets.txt' ||
  fail "the presets are not in the settings folder: $(grep -F "saved preset" "$run/live.log")"
quit_with 0 "after a clean run"

echo "# 12. the sample panel: the window's pixels are those panel draws, every gauge at once"
mkdir -p "$run/panel"
cp "$panel_dir/panel.cfg" "$panel_dir/zel_panel.bmp" "$bin"/Zel.*.gau "$run/panel/"
cfg=$run/panel/panel.cfg
panel_ref() {
  name=$1
  shift
  wine "$exe" panel "$cfg" "$@" -o "$run/$name.png" >/dev/null || fail "panel $*"
  pngtopnm "$run/$name.png" >"$run/$name.ppm"
}
panel_ref panel-off
panel_ref panel-left --set 130=1
panel_ref panel-left-090 --set 130=1 --set 83=90
pamcut -left 528 -top 366 -width 152 -height 119 "$run/panel-left.ppm" >"$run/panel-left-pump.ppm"
panel_ref panel-both --set 130=1 --set 165=1 --set 83=90
pamcut -left 528 -top 366 -width 152 -height 119 "$run/panel-both.ppm" >"$run/panel-both-pump.ppm"
start_live "$cfg" --events "$events"
wait_log "gauge gauge06 Zel.Anti_ice at 700 366 size 152 119"
where
looks_like panel-off 1130 500

echo "# 13. a click on the left pump switch's ON half goes to that gauge; its pixels are panel's with 130=1"
at 558 456
xdotool click 1
wait_log "event 0x101bf (65983) left fuel pump ON: 130 (left fuel pump switch) = 1"
looks_like panel-left-pump 152 119 528 366
type_line "83=90"  # the compass, placed smaller than its own size, drawn again alone
looks_like panel-left-090 1130 500

echo "# 13b. Ctrl+O shows the click map as panel --overlay draws it; Ctrl+P writes the picture and says how to draw it"
wine "$exe" panel "$cfg" --set 130=1 --set 83=90 --overlay -o "$run/panel-overlay.png" >/dev/null || fail "panel --overlay"
# The window shows the click map within the picture's own pixels; the legend that panel --overlay
# grows below the picture goes to the message log.
pngtopnm "$run/panel-overlay.png" | pamcut -left 0 -top 0 -width 1130 -height 500 >"$run/panel-overlay.ppm"
at 10 10
xdotool key ctrl+o
wait_log "click map shown over the picture"
wait_log "  box 1: 0x100d6 panel lights toggle"
looks_like panel-overlay 1130 500
xdotool key ctrl+o
looks_like panel-left-090 1130 500
xdotool key ctrl+p
wait_log "wrote live-001.png (1130 by 500); the same picture: gaugehost panel $cfg --set 83=90 --set 130=1 -o live-001.png"
pngtopnm "$run/live-001.png" | cmp -s - "$run/panel-left-090.ppm" || fail "live-001.png is not the picture panel draws"

echo "# 14. hovering over the compass, placed smaller than its own size, names it and its help id"
at 124 238
wait_log "under the pointer: gauge01 Zel.Standby_compass (130, 132): help 0xa50e (42254) standby compass"

echo "# 15. at zoom 2 the panel is wider than the screen: the window says it is cut off; zoom 1 mends it"
xdotool key ctrl+2
wait_log "pixels and the screen gives it"
wait_log "so part of it is cut off (a smaller zoom fits more)"
# The pane moves to the right edge of what is seen: a click there selects row 11, 165.
cw=$(grep -F "the screen gives it" "$run/live.log" | tail -1 | sed 's/.*gives it \([0-9]*\) by.*/\1/')
at $((cw - 360 + 50)) 188
xdotool click 1
type_line "7"
wait_log "165 (right fuel pump switch) = 7"
type_line "165=0"
n=$(grep -cF "zoom 1" "$run/live.log")
xdotool key ctrl+1
wait_log "zoom 1" "$n"
looks_like panel-left-090 1130 500

echo "# 16. a panel module that crashes is reported; the rest of the window goes on"
cp "$run/runs-into-null.gau" "$run/panel/new.gau" && mv "$run/panel/new.gau" "$run/panel/Zel.Anti_ice.gau"
wait_log "Zel.Anti_ice.gau crashed in value callback at 0x10c3 (image offset), during gauge_update: an access violation"
wait_log "gauge gauge05 Zel.Pump_switches at 528 366 size 152 119" 1
looks_like panel-left-pump 152 119 528 366
# Its place is marked in red until it is back, and the line over the picture names it.
ppmmake rgb:eb/28/28 1 1 >"$run/mark.ppm"
ppmmake rgb:96/1e/1e 1 1 >"$run/out-line.ppm"
looks_like mark 1 1 700 380  # the crashing module is 32 by 24
looks_like out-line 1 1 1120 3

echo "# 16b. a panel module that fails to load after a reload leaves no old picture: the window's background shows"
grep -v '^gauge06=' "$cfg" >"$run/panel/without-06.cfg"
wine "$exe" panel "$run/panel/without-06.cfg" --set 130=1 --set 83=90 -o "$run/no-deice.png" >/dev/null || fail "panel without gauge06"
pngtopnm "$run/no-deice.png" | pamcut -left 760 -top 400 -width 80 -height 80 >"$run/no-deice.ppm"
cp "$bin/Zel.Anti_ice.gau" "$run/panel/new.gau" && mv "$run/panel/new.gau" "$run/panel/Zel.Anti_ice.gau"
wait_log "gauge gauge06 Zel.Anti_ice at 700 366 size 152 119" 1  # back, drawn again
pngtopnm "$run/panel-left-090.png" | pamcut -left 760 -top 400 -width 80 -height 80 >"$run/deice-back.ppm"
looks_like deice-back 80 80 760 400
printf 'not a module\n' >"$run/panel/new.gau" && mv "$run/panel/new.gau" "$run/panel/Zel.Anti_ice.gau"
wait_log "Zel.Anti_ice.gau did not load"
looks_like no-deice 80 80 760 400
looks_like mark 1 1 700 380

echo "# 16c. a panel module that hangs is given up within half a second in the same scene process; marked, the other gauges' frames go on"
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
# The compass's box of the window, as the screen shows it now, into FILE.
compass_shot() {
  xwd -root -silent 2>/dev/null | xwdtopnm 2>/dev/null | pamdepth 255 2>/dev/null |
    pamcut -left $((X + 24)) -top $((Y + 136)) -width 200 -height 204 >"$1" 2>/dev/null
}
type_line "83=0:360"  # the compass card turns at every frame
started=$(grep -cF "gauge gauge05 Zel.Pump_switches at 528 366 size 152 119" "$run/live.log")
cp "$run/runs-forever.gau" "$run/panel/new.gau" && mv "$run/panel/new.gau" "$run/panel/Zel.Anti_ice.gau"
# The scene with the module that hangs is ready: its first frame hangs, holding every gauge's.
wait_log "gauge gauge05 Zel.Pump_switches at 528 366 size 152 119" "$started"
hang=$(date +%s%N)
type_line "165=1"  # the frame that hangs cannot show it; the next must
wait_log "Zel.Anti_ice.gau did not return from value callback at 0x10c3 (image offset), during gauge_update within 500 ms; given up, the other gauges go on"
given_up=$(ms_since "$hang")
# The compass turns on at the frame rate: a look or two after the first shows it otherwise.
where
compass_shot "$run/compass-a.ppm"
shot=$(date +%s%N)
i=0
while :; do
  compass_shot "$run/compass-b.ppm"
  between=$(ms_since "$shot")
  cmp -s "$run/compass-a.ppm" "$run/compass-b.ppm" || break
  i=$((i + 1))
  [ $i -lt 3 ] || fail "the compass stood still over $between ms after the hang was given up"
done
[ "$between" -le 500 ] || fail "the compass moved again only $between ms after the hang was given up"
looks_like panel-both-pump 152 119 528 366
back=$(ms_since "$hang")
echo "the hang given up after ${given_up} ms, the pump switches' next frame shown after ${back} ms, the compass moved within ${between} ms"
[ "$given_up" -le 1000 ] || fail "the hang was given up after $given_up ms, not within about half a second"
[ "$back" -le 1500 ] || fail "the other gauges' frames came again after $back ms, not within about a second"
# Marked in red and named on the line over the picture; the scene that gave it up goes on.
looks_like mark 1 1 700 380
looks_like out-line 1 1 1120 3
sleep 1
[ "$(grep -cF "gauge gauge05 Zel.Pump_switches at 528 366 size 152 119" "$run/live.log")" -eq $((started + 1)) ] ||
  fail "a new scene process was started after the hang was given up"
grep -F "Zel.Anti_ice.gau did not return from" "$run/live.log" | grep -qF "unloaded until its file changes" &&
  fail "the window took the hang for the end of the scene process"
quit_with 3 "after a panel module hung"

echo "# 17. arrange mode: a click selects the gauge under it and reaches no gauge"
# The sample panel with CRLF line ends and a comment after gauge05's line: a save keeps both.
mkdir -p "$run/arrange"
cp "$panel_dir/zel_panel.bmp" "$bin"/Zel.*.gau "$run/arrange/"
sed -e 's|^gauge05=.*|&   // the pumps|' -e 's/$/\r/' "$panel_dir/panel.cfg" >"$run/arrange/panel.cfg"
cp "$run/arrange/panel.cfg" "$run/arrange-before.cfg"
acfg=$run/arrange/panel.cfg
start_live "$acfg" --events "$events"
wait_log "gauge gauge06 Zel.Anti_ice at 700 366 size 152 119"
where
at 600 420
xdotool key ctrl+e
wait_log "arrange mode: drag a gauge to move it"
at 558 456  # the left pump switch's ON half
xdotool click 1
wait_log "arrange mode: gauge05 Zel.Pump_switches  x 528  y 366  width 152  height 119"
sleep 0.3
grep -qF "event 0x101bf" "$run/live.log" && fail "a click in arrange mode reached the gauge"

echo "# 18. a drag moves it a unit a pixel; Ctrl held, it does not snap; without, it snaps and shows the guide"
at 600 420
xdotool keydown ctrl mousedown 1
at 610 424
at 620 427
xdotool mouseup 1 keyup ctrl
wait_log "arrange mode: gauge05 Zel.Pump_switches  x 548  y 373  width 152  height 119  (not saved)"
xdotool mousedown 1
at 610 427
at 603 427  # its left edge at 531, three units from gauge03's at 528
wait_log "x 528  y 373  width 152  height 119"
ppmmake rgb:50/dc/ff 1 1 >"$run/guide.ppm"
looks_like guide 1 1 528 4  # the guide line, above every gauge
xdotool mouseup 1

echo "# 19. a corner drag with Shift resizes keeping the aspect ratio; undo and redo"
at 680 492
xdotool keydown ctrl keydown shift mousedown 1
at 640 480
at 604 470
xdotool mouseup 1 keyup shift keyup ctrl
wait_log "x 528  y 373  width 76  height 60"
n=$(grep -cF "x 528  y 373  width 152  height 119" "$run/live.log")
xdotool key ctrl+z
wait_log "x 528  y 373  width 152  height 119" "$n"
n=$(grep -cF "x 528  y 373  width 76  height 60" "$run/live.log")
xdotool key ctrl+y
wait_log "x 528  y 373  width 76  height 60" "$n"

echo "# 20. the arrow keys nudge it, Tab selects the next gauge"
xdotool key Right shift+Down
wait_log "gauge05 Zel.Pump_switches  x 529  y 383  width 76  height 60"
xdotool key Tab
wait_log "arrange mode: gauge06 Zel.Anti_ice  x 700  y 366  width 152  height 119"

echo "# 21. Ctrl+S changes gauge05's line and no other byte; the window shows what panel draws of the file"
xdotool key ctrl+s
wait_log "saved gauge05 in $acfg"
sed -e 's|^gauge05=.*|gauge05=Zel.Pump_switches, 529, 383, 76   // the pumps\r|' "$run/arrange-before.cfg" >"$run/arrange-expected.cfg"
cmp "$run/arrange-expected.cfg" "$acfg" || fail "the saved file is not the file with gauge05's line changed: $(diff "$run/arrange-expected.cfg" "$acfg" | cat -A)"
ls "$run/arrange" | grep -q saving && fail "the save left its new file behind"
wine "$exe" panel "$acfg" -o "$run/arranged.png" >/dev/null || fail "panel of the saved file"
pngtopnm "$run/arranged.png" >"$run/arranged.ppm"
xdotool key ctrl+e
wait_log "arrange mode ended"
looks_like arranged 1130 500

echo "# 22. the panel file changed on disk: the window follows within a second, keeping the variables"
type_line "130=1"
edit_panel() {  # edit_panel SED-SCRIPT: the panel file edited as an editor saves it, renamed over
  sed -e "$1" "$acfg" >"$run/arrange/new.cfg" && mv "$run/arrange/new.cfg" "$acfg"
}
edit_panel 's|^gauge06=Zel.Anti_ice, 700,|gauge06=Zel.Anti_ice, 720,|'
wait_log "gauge gauge06 Zel.Anti_ice at 720 366 size 152 119"
wine "$exe" panel "$acfg" --set 130=1 -o "$run/moved.png" >/dev/null || fail "panel of the edited file"
pngtopnm "$run/moved.png" >"$run/moved.ppm"
looks_like moved 1130 500

echo "# 23. a file that no longer reads: its FILE:LINE message, and the last good layout stays, marked stale"
edit_panel 's|^gauge06=Zel.Anti_ice, 720,|gauge06=Zel.Anti_ice, x,|'
wait_log "panel.cfg:21: "
wait_log "the window keeps the last layout that read, marked stale"
pamcut -top 40 -height 460 "$run/moved.ppm" >"$run/moved-below.ppm"
looks_like moved-below 1130 460 0 40  # below the stale mark
edit_panel 's|^gauge06=Zel.Anti_ice, x,|gauge06=Zel.Anti_ice, 720,|'
wait_log "panel.cfg reads again"
n=$(grep -cF "gauge gauge06 Zel.Anti_ice at 720 366" "$run/live.log")
wait_log "gauge gauge06 Zel.Anti_ice at 720 366 size 152 119" "$n"
looks_like moved 1130 500

echo "# 24. changed on disk while an arrangement is not saved: not applied until a key says which"
xdotool key ctrl+e
wait_log "arrange mode: drag a gauge to move it" 1
at 800 420  # gauge06
xdotool click 1
xdotool key Right
wait_log "gauge06 Zel.Anti_ice  x 721  y 366  width 152  height 119  (not saved)"
edit_panel 's|^gauge00=Zel.Caution_lights, 250, 10|gauge00=Zel.Caution_lights, 250, 12|'
wait_log "changed on disk while gauges stand arranged and not saved: Ctrl+S keeps the arrangement"
sleep 1
grep -qF "gauge gauge00 Zel.Caution_lights at 250 12" "$run/live.log" && fail "the change on disk was applied over the arrangement"
xdotool key ctrl+r
wait_log "gauge gauge00 Zel.Caution_lights at 250 12 size"
wait_log "gauge gauge06 Zel.Anti_ice at 720 366 size 152 119" 2
cp "$acfg" "$run/arrange-expected.cfg"

echo "# 25. Ctrl+Q with an arrangement not saved asks first; the file stays as it was"
at 800 420
xdotool click 1
xdotool key Left
wait_log "gauge06 Zel.Anti_ice  x 719  y 366  width 152  height 119  (not saved)"
at 10 10
xdotool key ctrl+q
wait_log "gauge06 arranged and not saved: Ctrl+S saves, Ctrl+Q again quits without saving"
quit_with 0 "after a clean run"
cmp -s "$run/arrange-expected.cfg" "$acfg" || fail "quitting without saving changed the file"
echo "PASS"
