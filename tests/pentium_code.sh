#!/bin/sh
# Every instruction of every module must run on a Pentium (i586): no CMOV, FCMOV, FCOMI or
# FUCOMI (Pentium Pro and later), no MMX, SSE or later registers. Disassembles each module's
# code and fails on the first such instruction.
# usage: pentium_code.sh OBJDUMP MODULE...
objdump=$1
shift
status=0
for m in "$@"; do
  bad=$("$objdump" -d --no-show-raw-insn "$m" | grep -E '^\s+[0-9a-f]+:' |
        grep -E '\s(cmov[a-z]*|fcmov[a-z]*|f(u)?comip?|fisttp[a-z]*|emms|movd|movq|rdpmc|sysenter|sysexit|ud2)\s|%mm[0-7]|%xmm[0-9]|%ymm' | head -5)
  if [ -n "$bad" ]; then
    echo "$m: instructions beyond the Pentium:"
    echo "$bad"
    status=1
  else
    n=$("$objdump" -d "$m" | grep -cE '^\s+[0-9a-f]+:')
    echo "$m: $n instructions, all Pentium"
  fi
done
exit $status
