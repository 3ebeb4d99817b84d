#!/bin/sh
# Refreshes docs/previews/, the pictures README shows: builds with `make`, which renders
# dist/previews/ (scripts/previews.sh), copies from there every picture docs/previews/ holds, so
# that they come from the same commands at the same scales, and takes the screenshot of the top of
# the previews page (docs/previews/index-page.png, 1400 pixels wide) with headless Chromium.
# It also writes screenshots of every section of the page at 1000, 1400 and 1920 pixels wide
# into build/page-screenshots/ (WIDTH-SECTION.png), to look at: each must show every legend
# whole. Not part of `make`: Chromium is no build dependency, and
# this script installs Debian's chromium package where it is missing (as root).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
docs="$root/docs/previews"
previews="$root/dist/previews"

if ! command -v chromium >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "refresh-docs-previews: chromium is missing: run as root once, or install Debian's chromium package" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends chromium
fi

make -C "$root"

for picture in "$docs"/*.png; do
  name=$(basename "$picture")
  [ "$name" = index-page.png ] && continue
  if [ ! -f "$previews/$name" ]; then
    echo "refresh-docs-previews: $name is in docs/previews/ but scripts/previews.sh no longer makes it" >&2
    exit 1
  fi
  cp "$previews/$name" "$picture"
done

# screenshot WIDTH HEIGHT FILE PAGE: the page in a window of that size, scroll bars hidden.
screenshot() {
  rm -f "$3"
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1 \
    --window-size="$1,$2" --screenshot="$3" "file://$4" >/dev/null 2>&1
  [ -s "$3" ] || { echo "refresh-docs-previews: chromium wrote no screenshot $3" >&2; exit 1; }
}
screenshot 1400 900 "$docs/index-page.png" "$previews/index.html"

# The page is taller than a screenshot can be: each section is shot on a page of its own, the
# page's head (its styles and script) and that section alone, its pictures read from
# dist/previews/.
shots="$root/build/page-screenshots"
rm -rf "$shots"
mkdir -p "$shots"
sections=$(sed -n 's/^<section id="\([^"]*\)">$/\1/p' "$previews/index.html")
for section in $sections; do
  awk -v id="$section" -v base="file://$previews/" '
    /^<head>$/ { print; print "<base href=\"" base "\">"; next }
    /^<body>$/ { print; head_done = 1; next }
    !head_done { print; next }
    $0 == "<section id=\"" id "\">" { in_section = 1 }
    in_section { print }
    in_section && $0 == "</section>" { in_section = 0 }
    END { print "</body>"; print "</html>" }' "$previews/index.html" > "$shots/$section.html"
  for width in 1000 1400 1920; do
    screenshot "$width" 8000 "$shots/$width-$section.png" "$shots/$section.html"
  done
done
echo "docs/previews/ refreshed; the page section by section in build/page-screenshots/"
