#!/bin/sh
# How much processor time `gaugehost live` takes at its 18 frames a second: the window's process
# and the scene process, over 10 seconds, on a virtual X display. Not part of `make test`.
#
# usage: tests/live/cpu_benchmark.sh [MODULE.gau|PANEL.cfg [TYPED-INPUT]]
#   default: dist/Zel.Standby_compass.gau with the heading swept, so that every frame changes;
#   a panel file's modules are found in dist/ (dist/panels/zel/panel.cfg is the sample panel)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
module=${1:-$root/dist/Zel.Standby_compass.gau}
input=${2-83=0:355}
seconds=10
work=$root/build/mingw/tests/live-benchmark
mkdir -p "$work"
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
}
trap cleanup EXIT INT TERM
sleep 1
setsid wineserver -p </dev/null >/dev/null 2>&1 &
wine wineboot -i </dev/null >/dev/null 2>&1

case $module in
*.cfg) set -- --gauges "$root/dist" ;;
*) set -- ;;
esac
wine "$root/dist/gaugehost.exe" live "$module" "$@" >"$work/live.log" 2>&1 &
live=$!
i=0
until grep -q "^live: gauge " "$work/live.log"; do
  sleep 0.1
  i=$((i + 1))
  [ $i -gt 100 ] && { echo "the window did not come up"; cat "$work/live.log"; exit 1; }
done
sleep 1  # the window lays itself out again when its first picture comes, which may drop keys
xdotool mousemove 100 100  # keys go to the window under the pointer
[ -n "$input" ] && { xdotool type --delay 20 "$input"; xdotool key Return; }
sleep 2

# utime + stime, in clock ticks, of every process of gaugehost live (window and scene).
ticks() {
  total=0
  for pid in $(pgrep -f 'gaugehost\.exe (live|__live-scene) '); do
    t=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)
    total=$((total + t))
  done
  echo "$total"
}
# The Wine server of this prefix (other prefixes have servers of their own).
server_ticks() {
  for pid in $(pgrep wineserver); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
      awk '{print $14 + $15}' "/proc/$pid/stat"
      return
    fi
  done
  echo 0
}
hz=$(getconf CLK_TCK)
a=$(ticks) sa=$(server_ticks)
sleep $seconds
b=$(ticks) sb=$(server_ticks)
awk -v t=$((b - a)) -v s=$((sb - sa)) -v hz="$hz" -v sec=$seconds -v m="$module" -v typed="$input" 'BEGIN {
  printf "gaugehost live %s (typed: %s), %d s at 18 frames a second:\n", m, typed, sec
  printf "  window and scene processes: %.2f s of processor time, %.2f %% of one core\n", t / hz, 100 * t / hz / sec
  printf "  its Wine server: %.2f s, %.2f %% of one core\n", s / hz, 100 * s / hz / sec
}'
