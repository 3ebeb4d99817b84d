#!/bin/sh
# gaugehost on Linux: runs gaugehost.exe, which lies beside this script, under Wine, so that the
# commands are the same as on Windows. Wine keeps its settings in $WINEPREFIX (default ~/.wine).
# Its files are found beside the script itself, through any symbolic links to it (one in ~/bin,
# say, to put it on PATH).
here=$(dirname "$(readlink -f "$0")")
zel_prefix="${WINEPREFIX:-$HOME/.wine}"
. "$here/wine-env"
# Wine runs with the caller's standard error as fd 3, from a subshell whose own standard error is
# /dev/null: a shell that sees its child killed by a signal reports it ("Segmentation fault") on
# its standard error, and that report is the shell's, not gaugehost's.
( exec 2>/dev/null; (exec 2>&3 3>&-; exec wine "$here/gaugehost.exe" "$@"); exit $? ) 3>&2
status=$?
# Wine itself ended by a signal: module code broke the process beyond what gaugehost's guard can
# catch (it lost its stack pointer, say). That is a module fault like any other: status 3.
if [ "$status" -gt 128 ]; then
  module="the module"
  for a in "$@"; do
    case "$a" in *.gau) module=$a; break ;; esac
  done
  echo "gaugehost: $module: the process was ended by signal $((status - 128)) while running module code, which broke it beyond what the guard can catch. The command was stopped." >&2
  exit 3
fi
exit "$status"
