#!/bin/sh
# gaugehost on Linux: runs gaugehost.exe, which lies beside this script, under Wine, so that the
# commands are the same as on Windows. Wine keeps its settings in $WINEPREFIX (default ~/.wine).
here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$here/gaugehost.exe" "$@"
