#!/bin/sh
# Renders the sample panel in the states it declares, then the pictures every gauge declares (its states
# and sweeps), into dist/previews/, with the built gaugehost.exe under Wine, and writes dist/previews/index.html, one page that shows
# them all with each gauge's click map, usable offline. The list is written by the cross build.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
list="$root/build/mingw/previews.txt"
out="$root/dist/previews"
rm -rf "$out"
mkdir -p "$out"
"$root/scripts/wine-session" start
trap '"$root/scripts/wine-session" stop' EXIT
host() { "$root/scripts/wine-run" "$root/dist/gaugehost.exe" "$@"; }

html="$out/index.html"
cat > "$html" <<'HEAD'
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Zel panel gauge set: previews</title>
<style>
  body { font-family: sans-serif; background: #202428; color: #e8e8e8; margin: 2em; }
  h1 { font-weight: normal; }
  section { margin-bottom: 3em; }
  h2 { font-weight: normal; border-bottom: 1px solid #555; padding-bottom: .2em; }
  h2 code { color: #ffd54a; }
  figure { display: inline-block; margin: 0 1.5em 1em 0; vertical-align: top; }
  figcaption { font-size: 90%; color: #b0b0b0; margin-top: .3em; }
  img { image-rendering: pixelated; image-rendering: crisp-edges; max-width: 100%; height: auto; }
</style>
</head>
<body>
<h1>Zel panel gauge set</h1>
<p>The sample panel, then every gauge as gaugehost draws it, in several states, each gauge shown
twice its size, and its click map: click areas in yellow with the command event they send, help areas in blue with their help
id. The token values of each state are given under it. The grey (72, 76, 84) is gaugehost's
backdrop: it shows where a gauge leaves pixels unpainted, where the panel shows what lies behind
the gauge.</p>
HEAD

# The sample panel first: all its gauges in one window, in the states panels/zel/CMakeLists.txt
# gives.
panel="$root/dist/panels/zel/panel.cfg"
printf '<section>\n<h2>The sample panel <code>panels/zel/panel.cfg</code></h2>\n' >> "$html"
printf '<p>A section of the business jet&rsquo;s main panel as <code>gaugehost panel</code> draws it, every gauge loaded at once; the compass is placed smaller than its own size.</p>\n' >> "$html"
while IFS='|' read -r name caption arguments; do
  args=""
  for kv in $arguments; do args="$args --set $kv"; done
  # shellcheck disable=SC2086
  host panel "$panel" --gauges "$root/dist" $args -o "$out/panel-$name.png"
  printf '<figure><img src="panel-%s.png" alt="sample panel %s"><figcaption>%s: %s</figcaption></figure>\n' \
    "$name" "$name" "$caption" "${arguments:-all variables 0}" >> "$html"
done < "$root/build/mingw/panel-previews.txt"
host panel "$panel" --gauges "$root/dist" --overlay -o "$out/panel-click-map.png"
printf '<figure><img src="panel-click-map.png" alt="sample panel click map"><figcaption>click map</figcaption></figure>\n</section>\n' >> "$html"

current=""
while IFS='|' read -r module description kind name arguments; do
  [ -n "$module" ] || continue
  base=$(basename "$module" .gau)
  if [ "$module" != "$current" ]; then
    [ -z "$current" ] || echo "</section>" >> "$html"
    current=$module
    first_state=1
    printf '<section>\n<h2><code>%s</code> %s</h2>\n' "$module" "$description" >> "$html"
  fi
  # The caption names each token where the set names it: "130=1 (left fuel pump switch)".
  [ "$module" = "${listed:-}" ] || { listed=$module; listing=$(host inspect "$root/dist/$module"); }
  caption=""
  for kv in ${arguments:-}; do
    token=${kv%%=*}
    token_name=$(printf '%s\n' "$listing" | sed -n "s/.*token: $token, token_name: \"\([^\"]*\)\".*/\1/p" | head -n 1)
    caption="$caption${caption:+, }$kv${token_name:+ ($token_name)}"
  done
  args=""
  if [ "$kind" = sweep ]; then
    args="--sweep $arguments"
  else
    for kv in $arguments; do args="$args --set $kv"; done
  fi
  file="$base-$name.png"
  # shellcheck disable=SC2086
  host render "$root/dist/$module" $args -o "$out/$file"
  width=$(od -An -tu1 -j16 -N4 "$out/$file" | awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4) * 2 }')
  printf '<figure><img src="%s" width="%s" alt="%s %s"><figcaption>%s: %s</figcaption></figure>\n' \
    "$file" "$width" "$base" "$name" "$name" "${caption:-all variables 0}" >> "$html"
  if [ "$kind" = state ] && [ "$first_state" = 1 ]; then
    first_state=0
    # shellcheck disable=SC2086
    host render "$root/dist/$module" $args --overlay --scale 2 -o "$out/$base-click-map.png"
    printf '<figure><img src="%s" alt="%s click map"><figcaption>click map</figcaption></figure>\n' \
      "$base-click-map.png" "$base" >> "$html"
  fi
done < "$list"
[ -z "$current" ] || echo "</section>" >> "$html"
printf '</body>\n</html>\n' >> "$html"
