#!/bin/sh
# How much processor time `gaugehost live` takes at its 18 frames a second, over 10 seconds on a
# virtual X display: the window's process, its scene process, the Wine server (beside what it takes
# with nothing of ours running, measured first) and Wine's other processes of the run's own
# prefix, each apart, and the X server beside them. Only the
# processes this run started are counted. Not part of `make test`; it writes only into a scratch
# folder of its own, removed at the end.
#
# usage: tests/live/cpu_benchmark.sh [MODULE.gau|PANEL.cfg [TYPED-INPUT|all|idle]]
#   default: dist/Zel.Standby_compass.gau with the heading swept, so that every frame changes;
#   a panel file's modules are found in dist/ (dist/panels/zel/panel.cfg is the sample panel);
#   `all` sweeps every variable the gauges read at once, `idle` types nothing.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
module=${1:-$root/dist/Zel.Standby_compass.gau}
input=${2-83=0:355}
seconds=10
work=$(mktemp -d "${TMPDIR:-/tmp}/gaugehost-benchmark.XXXXXX")
# Wine as gaugehost's own commands have it (quiet, its locale able to name any file), in a
# prefix of its own.
ZEL_WINEPREFIX= zel_prefix=$work/wine
. "$root/scripts/wine-env"
export WINEARCH=win32

n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1600x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
live=
cleanup() {
  [ -n "$live" ] && kill "$live" 2>/dev/null
  wineserver -k 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
sleep 1
mkdir -p "$WINEPREFIX"
setsid wineserver -p </dev/null >/dev/null 2>&1 &
wine wineboot -i </dev/null >/dev/null 2>&1

# The processes of this run: those whose environment names its own prefix.
ours() {
  for pid in $(pgrep -f "$1"); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}
# The time on a processor, in microseconds, of the processes given: every thread's, as the
# scheduler counts it (exact, where the clock ticks of /proc/PID/stat are samples of 10 ms).
ticks() {
  total=0
  for pid in "$@"; do
    t=$(cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%d", n / 1000}')
    total=$((total + ${t:-0}))
  done
  echo "$total"
}
# Wine's processes of this run other than those named (the window's), each on a line.
others_than() {
  for pid in $(ours '\.exe'); do
    case " $* " in *" $pid "*) ;; *) echo "$pid" ;; esac
  done
}
# A new prefix starts Wine's own services (winedevice, plugplay, services, svchost) in its first
# seconds, and the Wine server works for them meanwhile: wait until Wine's processes other than
# those named have used no processor time for a second (at most 30 seconds).
settle() {
  i=0
  while [ $i -lt 30 ]; do
    o=$(others_than "$@")
    o0=$(ticks $o)
    sleep 1
    [ "$(ticks $o)" = "$o0" ] && break
    i=$((i + 1))
  done
}
hz=1000000  # ticks() counts microseconds
# What the Wine server takes with nothing of ours running: it wakes about 60 times a second
# to keep the time it shares with its processes, whatever they do.
settle
server=$(ours 'wineserver')
b0=$(ticks $server)
sleep $seconds
b1=$(ticks $server)

case $module in
*.cfg) set -- --gauges "$root/dist" ;;
*) set -- ;;
esac
wine "$root/dist/gaugehost.exe" live "$module" "$@" --presets "$work/presets.txt" --log "$work/live.log" \
  >"$work/live.out" 2>&1 &
live=$!
i=0
until grep -q "^live: variables" "$work/live.log" 2>/dev/null; do
  sleep 0.1
  i=$((i + 1))
  [ $i -gt 150 ] && { echo "the window did not come up"; cat "$work/live.out"; exit 1; }
done
sleep 1  # the window lays itself out again when its first picture comes, which may drop keys
xdotool mousemove 100 100  # keys go to the window under the pointer
# One line of input, then a wait (at most 2 s) for the window to answer it in its log, so that
# the next line's keys do not mix with this one's.
typed() {
  before=$(grep -c "" "$work/live.log")
  xdotool type --delay 20 "$1"
  xdotool key Return
  i=0
  while [ "$(grep -c "" "$work/live.log")" = "$before" ] && [ $i -lt 20 ]; do sleep 0.1; i=$((i + 1)); done
}
case $input in
idle | "") ;;
all)
  # Every variable the gauges read, swept at once: the heading round the card, the rest 0 to 1.
  # A key the window drops (it may lay itself out again meanwhile) leaves a sweep unstarted: the
  # log says which started, and the others are typed again.
  for try in 1 2 3 4 5; do
    for t in $(grep "^live: variables:" "$work/live.log" | tail -1 | tr -d "\r" | cut -d: -f3); do
      grep -q "^live: sweeping $t[ (]" "$work/live.log" && continue
      if [ "$t" = 83 ]; then typed "83=0:355"; else typed "$t=0:1"; fi
    done
    sleep 0.5
  done
  ;;
*) typed "$input" ;;
esac
sleep 2

if [ "$input" = all ]; then
  vars=$(grep "^live: variables:" "$work/live.log" | tail -1 | tr -d "\r" | cut -d: -f3)
  swept=0
  missed=
  for t in $vars; do
    if grep -q "^live: sweeping $t[ (]" "$work/live.log"; then swept=$((swept + 1)); else missed="$missed $t"; fi
  done
  typed="all: $swept of $(echo $vars | wc -w) variables swept${missed:+; not:$missed}"
else
  typed=$input
fi
server=$(ours 'wineserver')  # the one the window's processes talk to
window=$(ours 'gaugehost\.exe live ')
scene=$(ours 'gaugehost\.exe __live-scene ')
[ -n "$window" ] && [ -n "$scene" ] || { echo "the window's processes were not found"; exit 1; }
settle $window $scene
others=$(others_than $window $scene)
w0=$(ticks $window) s0=$(ticks $scene) v0=$(ticks $server) o0=$(ticks $others) x0=$(ticks $xvfb)
sleep $seconds
w1=$(ticks $window) s1=$(ticks $scene) v1=$(ticks $server) o1=$(ticks $others) x1=$(ticks $xvfb)
awk -v w=$((w1 - w0)) -v s=$((s1 - s0)) -v v=$((v1 - v0)) -v b=$((b1 - b0)) -v o=$((o1 - o0)) -v x=$((x1 - x0)) \
  -v hz="$hz" -v sec=$seconds -v m="$module" -v typed="$typed" 'BEGIN {
  printf "gaugehost live %s (input: %s), %d s at 18 frames a second, in %% of one core:\n", m, typed, sec
  printf "  window process         %6.2f\n", 100 * w / hz / sec
  printf "  scene process          %6.2f\n", 100 * s / hz / sec
  printf "  Wine server            %6.2f  (with nothing of ours running %.2f)\n", 100 * v / hz / sec, 100 * b / hz / sec
  printf "  together               %6.2f  (beyond the Wine server'"'"'s own %.2f)\n", 100 * (w + s + v) / hz / sec,
    100 * (w + s + v - b) / hz / sec
  # (a process that ended meanwhile reads as 0 at the end: not counted)
  printf "  (other Wine processes  %6.2f; the X server %6.2f)\n", (o < 0 ? 0 : 100 * o / hz / sec), 100 * x / hz / sec
}'
