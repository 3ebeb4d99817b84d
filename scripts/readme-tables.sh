#!/bin/sh
# Writes README's table of exit statuses from the table gaugehost's --help shows, so that the two
# never differ; the command-line tests fail when README's table is not what this writes.
# usage: scripts/readme-tables.sh [GAUGEHOST]   (default dist/gaugehost)
set -e
here=$(cd "$(dirname "$0")" && pwd)
readme="$here/../README.md"
gaugehost=${1:-$here/../dist/gaugehost}
table=$(mktemp)
trap 'rm -f "$table" "$table.new"' EXIT
"$gaugehost" __readme-tables >"$table"
awk -v table="$table" '
  /^<!-- exit statuses: written by scripts\/readme-tables.sh -->$/ { print; while ((getline l < table) > 0) print l; skip = 1; next }
  /^<!-- end of exit statuses -->$/ { skip = 0 }
  !skip { print }
' "$readme" >"$table.new"
grep -q '^<!-- end of exit statuses -->$' "$table.new" || { echo "readme-tables.sh: README has no table markers" >&2; exit 1; }
cat "$table.new" >"$readme"
