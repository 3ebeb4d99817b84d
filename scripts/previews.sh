#!/bin/sh
# Renders every preview state that the gauges declare into dist/previews/, with the built
# gaugehost.exe under Wine. The list (module file, state name, TOKEN=VALUE...) is written by the
# cross build.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
list="$root/build/mingw/previews.txt"
out="$root/dist/previews"
mkdir -p "$out"
"$root/scripts/wine-session" start
trap '"$root/scripts/wine-session" stop' EXIT
while IFS='|' read -r module state sets; do
  [ -n "$module" ] || continue
  args=""
  for kv in $sets; do args="$args --set $kv"; done
  name=$(basename "$module" .gau)
  # shellcheck disable=SC2086
  "$root/scripts/wine-run" "$root/dist/gaugehost.exe" render "$root/dist/$module" $args -o "$out/$name-$state.png"
done < "$list"
