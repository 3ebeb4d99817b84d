#!/bin/sh
# gaugehost on Linux: runs gaugehost.exe, which lies beside this script, under Wine, so that the
# commands are the same as on Windows. Wine keeps its settings in $WINEPREFIX (default ~/.wine).
here=$(cd "$(dirname "$0")" && pwd)
zel_prefix="${WINEPREFIX:-$HOME/.wine}"
. "$here/wine-env"
exec wine "$here/gaugehost.exe" "$@"
