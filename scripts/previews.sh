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
# The sections go to $body as they are made, and a line of the table of contents to $toc for
# each; the page is put together at the end.
body="$out/.body.html" toc="$out/.toc.html"
: > "$body"
: > "$toc"
# A PNG's width in pixels, from its header.
png_width() { od -An -tu1 -j16 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
# A click map, shown at its own size so that its labels read, never shrunk below four fifths of
# it; a window narrower than that scrolls it.
map_figure() {
  w=$(png_width "$out/$1")
  printf '<figure class="map"><div class="scroll"><img src="%s" width="%s" style="min-width: %spx" alt="%s"></div><figcaption>%s</figcaption></figure>\n' \
    "$1" "$w" $((w * 4 / 5)) "$2" "$3" >> "$body"
}
section() {
  printf '<section id="%s">\n<h2>%s</h2>\n' "$1" "$2" >> "$body"
  printf '<li><a href="#%s">%s</a></li>\n' "$1" "$2" >> "$toc"
}

# The sample panel first: all its gauges in one window, in the states panels/zel/CMakeLists.txt
# gives.
panel="$root/dist/panels/zel/panel.cfg"
section sample-panel 'The sample panel <code>panels/zel/panel.cfg</code>'
printf '<p>A section of the business jet&rsquo;s main panel as <code>gaugehost panel</code> draws it, every gauge loaded at once; the compass is placed smaller than its own size.</p>\n' >> "$body"
while IFS='|' read -r name caption arguments; do
  args=""
  for kv in $arguments; do args="$args --set $kv"; done
  # shellcheck disable=SC2086
  host panel "$panel" --gauges "$root/dist" $args -o "$out/panel-$name.png"
  printf '<figure><img src="panel-%s.png" alt="sample panel %s"><figcaption>%s: %s</figcaption></figure>\n' \
    "$name" "$name" "$caption" "${arguments:-all variables 0}" >> "$body"
done < "$root/build/mingw/panel-previews.txt"
host panel "$panel" --gauges "$root/dist" --overlay -o "$out/panel-click-map.png"
map_figure panel-click-map.png "sample panel click map" "click map"
echo "</section>" >> "$body"

current=""
while IFS='|' read -r module description kind name arguments; do
  [ -n "$module" ] || continue
  base=$(basename "$module" .gau)
  if [ "$module" != "$current" ]; then
    [ -z "$current" ] || echo "</section>" >> "$body"
    current=$module
    first_state=1
    section "$base" "<code>$module</code> $description"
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
  width=$(($(png_width "$out/$file") * 2))
  printf '<figure><img src="%s" width="%s" alt="%s %s"><figcaption>%s: %s</figcaption></figure>\n' \
    "$file" "$width" "$base" "$name" "$name" "${caption:-all variables 0}" >> "$body"
  if [ "$kind" = state ] && [ "$first_state" = 1 ]; then
    first_state=0
    # Twice the gauge's size, like the states, where that fits a page 900 pixels wide.
    map_scale=2
    [ "$width" -le 900 ] || map_scale=1
    # shellcheck disable=SC2086
    host render "$root/dist/$module" $args --overlay --scale $map_scale -o "$out/$base-click-map.png"
    map_figure "$base-click-map.png" "$base click map" "click map (render --overlay --scale $map_scale)"
  fi
done < "$list"
[ -z "$current" ] || echo "</section>" >> "$body"

# The page: smooth scaling wherever a picture is shown smaller than it is, pixel for pixel
# (pixelated) only where it is shown larger, so that no legend loses a column of pixels.
cat > "$html" <<'HEAD'
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Zel panel gauge set: previews</title>
<style>
  body { font-family: sans-serif; background: #202428; color: #e8e8e8; margin: 2em; }
  h1 { font-weight: normal; }
  nav ul { columns: 2 22em; padding-left: 1.2em; }
  nav a { color: #9cc8ff; }
  section { margin-bottom: 3em; }
  h2 { font-weight: normal; border-bottom: 1px solid #555; padding-bottom: .2em; }
  h2 code { color: #ffd54a; }
  figure { display: inline-block; margin: 0 1.5em 1em 0; vertical-align: top; max-width: 100%; }
  figure.map { display: block; }
  .scroll { overflow-x: auto; max-width: 100%; }
  figcaption { font-size: 90%; color: #b0b0b0; margin-top: .3em; }
  img { max-width: 100%; height: auto; image-rendering: auto; }
  img.enlarged { image-rendering: pixelated; image-rendering: crisp-edges; }
</style>
<script>
  // Pixel for pixel only where a picture is shown larger than it is; smooth where smaller.
  function fit() {
    for (const img of document.images) img.classList.toggle("enlarged", img.naturalWidth > 0 && img.clientWidth > img.naturalWidth);
  }
  addEventListener("load", fit);
  addEventListener("resize", fit);
</script>
</head>
<body>
<h1>Zel panel gauge set</h1>
<p>The sample panel, then every gauge as gaugehost draws it, in several states, each gauge shown
twice its size, and its click map: click areas in yellow with the command event they send, help
areas in blue with their help id, each with the name the set gives it. Where a picture has no
room for a label, the area is numbered and the legend under or beside the picture names it. The
token values of each state are given under it. The grey (72, 76, 84) is gaugehost's backdrop: it
shows where a gauge leaves pixels unpainted, where the panel shows what lies behind the
gauge.</p>
<nav>
<ul>
HEAD
cat "$toc" >> "$html"
printf '</ul>\n</nav>\n' >> "$html"
cat "$body" >> "$html"
printf '</body>\n</html>\n' >> "$html"
rm -f "$body" "$toc"
