#!/bin/sh
# gaugehost on Linux: runs gaugehost.exe, which lies beside this script, under Wine, so that the
# commands are the same as on Windows. Wine keeps its settings in $WINEPREFIX (default ~/.wine).
# Its files are found beside the script itself, through any symbolic links to it (one in ~/bin,
# say, to put it on PATH).
here=$(dirname "$(readlink -f "$0")")
zel_prefix="${WINEPREFIX:-$HOME/.wine}"
. "$here/wine-env"
# --- Output to a terminal ---------------------------------------------------------------------
# Wine draws what a program writes to a terminal through its own console, with cursor escapes
# around every character and lines ending in CR CR LF. What is bound for a terminal is written to
# a file instead and passed on from there as it comes (tail follows the file until Wine is done),
# and gaugehost is told that its standard output is a terminal, so that it writes no picture
# there. zel_terminal_end, after Wine, lets the followers finish.
zel_tty=""
if [ -t 1 ] || [ -t 2 ]; then zel_tty=$(mktemp -d "${TMPDIR:-/tmp}/gaugehost.XXXXXX" 2>/dev/null) || zel_tty=""; fi
if [ -n "$zel_tty" ]; then
  # Lives as long as this script, so that the followers end even where the script is killed.
  (while kill -0 $$ 2>/dev/null; do sleep 1; done) &
  zel_alive=$!
  zel_out=no zel_err=no
  if [ -t 1 ]; then zel_out=yes; fi
  if [ -t 2 ]; then zel_err=yes; fi
  exec 6>&1 7>&2
  if [ "$zel_out" = yes ]; then
    export GAUGEHOST_STDOUT_TERMINAL=1
    : >"$zel_tty/out"
    tail -n +1 -s 0.05 -f --pid="$zel_alive" "$zel_tty/out" >&6 2>&7 &
    exec >>"$zel_tty/out"
    # Both to the terminal: the same file, so that their lines keep their order.
    if [ "$zel_err" = yes ]; then exec 2>&1; fi
  else
    : >"$zel_tty/err"
    tail -n +1 -s 0.05 -f --pid="$zel_alive" "$zel_tty/err" >&7 2>&7 &
    exec 2>>"$zel_tty/err"
  fi
fi
zel_terminal_end() {
  [ -n "$zel_tty" ] || return 0
  exec 1>&6 2>&7 6>&- 7>&-
  kill "$zel_alive" 2>/dev/null
  wait
  rm -rf "$zel_tty"
}
# --- end of the terminal block ---------------------------------------------------------------
# gaugehost.exe publishes the module and routine it runs in this file (module<TAB>routine), so
# that a signal death below can name them.
step_file=$(mktemp "${TMPDIR:-/tmp}/gaugehost-step.XXXXXX" 2>/dev/null) || step_file=""
[ -z "$step_file" ] || export ZEL_STEP_FILE="Z:$(printf '%s' "$step_file" | tr / '\\')"
# Wine runs with the caller's standard error as fd 3, from a subshell whose own standard error is
# /dev/null: a shell that sees its child killed by a signal reports it ("Segmentation fault") on
# its standard error, and that report is the shell's, not gaugehost's.
# A hang-up, an interrupt (Ctrl+C), a quit or a termination sent to this script as well (to the
# terminal's process group, say) is noted, so that the report below says so once Wine has ended.
sent=""
trap 'sent=1' HUP
trap 'sent=2' INT
trap 'sent=3' QUIT
trap 'sent=15' TERM
( exec 2>/dev/null; (exec 2>&3 3>&-; exec wine "$here/gaugehost.exe" "$@"); exit $? ) 3>&2
status=$?
zel_terminal_end
step=""
[ -z "$step_file" ] || { step=$(tr -d '\000' <"$step_file" 2>/dev/null | head -n 1); rm -f "$step_file"; }
if [ -n "$sent" ]; then
  echo "gaugehost: stopped by signal $sent (SIG$(kill -l "$sent")) from outside; nothing it was writing was finished." >&2
  exit "$((128 + sent))"
fi
if [ "$status" -gt 128 ]; then
  signal=$((status - 128))
  name=$(kill -l "$signal" 2>/dev/null) || name=""
  case "$signal" in
    # A hang-up, an interrupt (Ctrl+C), a quit or a termination comes from outside (the user, a
    # closed terminal, a time limit): said to be that, with the shells' status for it.
    1 | 2 | 3 | 15)
      echo "gaugehost: stopped by signal $signal (SIG$name) from outside; nothing it was writing was finished." >&2
      exit "$status" ;;
  esac
  # Any other signal: module code broke the process beyond what gaugehost's guard can catch (it
  # lost its stack pointer, say). That is a module fault like any other: status 3.
  module="" routine=""
  if [ -n "$step" ]; then
    module=$(printf '%s' "$step" | cut -f 1)
    routine=$(printf '%s' "$step" | cut -f 2)
  fi
  if [ -z "$module" ]; then
    module="the module"
    for a in "$@"; do
      case "$a" in *.gau) module=$a; break ;; esac
    done
  fi
  echo "gaugehost: $module: the process was ended by signal $signal${name:+ (SIG$name)}${routine:+ during $routine}, while running module code, which broke it beyond what the guard can catch. The command was stopped." >&2
  exit 3
fi
exit "$status"
