/* zel_probe_call: calls a module routine the way the host does, and records what the routine
   did to the machine state that the calling convention protects.

   void __cdecl zel_probe_call(const void* fn, const uint32_t* args, uint32_t nargs,
                               uint32_t flags, uint32_t control_word, ProbeResult* out);
   flags: ZEL_PROBE_RETURNS_DOUBLE, ZEL_PROBE_LOAD_CONTROL (the caller's control word is put
   back afterwards), ZEL_PROBE_SINGLE_STEP (the trap flag is set for the call instruction on,
   so that the first trap comes at the routine's first instruction; zel_probe_return is where
   the routine returns to). The result layout and the canaries are in probe_layout.h. */
#include "probe_layout.h"
        .text
        .globl  _zel_probe_call
        .globl  _zel_probe_return
        .globl  _zel_probe_abandon
        .globl  _zel_probe_give_up
        .globl  _zel_probe_frame
        .def    _zel_probe_call; .scl 2; .type 32; .endef
_zel_probe_call:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $16, %esp               /* -16(%ebp): caller's control word; -20: status; -24: control used */
        pushl   _zel_probe_frame        /* -32(%ebp): the probe frame outside this one */
        movl    %ebp, _zel_probe_frame
        movl    28(%ebp), %edx
        movl    $0, ZEL_PROBE_ABANDONED(%edx)
        fnstcw  -16(%ebp)
        testl   $ZEL_PROBE_LOAD_CONTROL, 20(%ebp)
        jz      1f
        fldcw   24(%ebp)
1:      fnstcw  -24(%ebp)
        fnstsw  -20(%ebp)
        movl    16(%ebp), %ecx
        movl    12(%ebp), %esi
2:      testl   %ecx, %ecx
        jz      3f
        pushl   -4(%esi,%ecx,4)
        decl    %ecx
        jmp     2b
3:      movl    $ZEL_CANARY_EBX, %ebx
        movl    $ZEL_CANARY_ESI, %esi
        movl    $ZEL_CANARY_EDI, %edi
        testl   $ZEL_PROBE_SINGLE_STEP, 20(%ebp)
        jz      5f
        pushfl
        orl     $0x100, (%esp)
        popfl
5:      call    *8(%ebp)
_zel_probe_return:
        /* The thunk's frame is taken back from _zel_probe_frame, not trusted to EBP: a routine that
           does not give EBP back would have the thunk restore the host's registers from nowhere. */
        movl    %ebp, %ecx
        movl    _zel_probe_frame, %ebp
        xorl    %ebp, %ecx              /* 0 where the routine kept EBP */
        movl    %eax, -28(%ebp)         /* the integer result, in our own scratch word */
        movl    %esp, %eax              /* where the routine left the stack */
        leal    -32(%ebp), %esp         /* where it must leave it */
        subl    %esp, %eax
        negl    %eax
        movl    28(%ebp), %edx
        movl    %eax, ZEL_PROBE_STACK_LEFT(%edx)
        movl    %ecx, ZEL_PROBE_EBP_CHANGED(%edx)
        movl    %ebx, ZEL_PROBE_EBX(%edx)
        movl    %esi, ZEL_PROBE_ESI(%edx)
        movl    %edi, ZEL_PROBE_EDI(%edx)
        fnstsw  ZEL_PROBE_STATUS_AFTER(%edx)
        fnstcw  ZEL_PROBE_CONTROL_AFTER(%edx)
        movw    -20(%ebp), %ax
        movw    %ax, ZEL_PROBE_STATUS_BEFORE(%edx)
        movw    -24(%ebp), %ax
        movw    %ax, ZEL_PROBE_CONTROL_BEFORE(%edx)
        movl    -28(%ebp), %eax
        movl    %eax, ZEL_PROBE_EAX(%edx)
        testl   $ZEL_PROBE_RETURNS_DOUBLE, 20(%ebp)
        jz      4f
        orb     $0x3F, -24(%ebp)        /* stored under the control word the routine was called */
        fldcw   -24(%ebp)               /* with, every exception masked: a tiny result does not */
        fstpl   ZEL_PROBE_RESULT(%edx)  /* trap in the thunk where the call unmasked underflow */
4:      fldcw   -16(%ebp)
6:      movl    -32(%ebp), %eax
        movl    %eax, _zel_probe_frame
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

/* void __cdecl zel_probe_abandon(void): does not return; goes back to the innermost
   zel_probe_call (its frame in _zel_probe_frame), marks the call abandoned and ends it there. */
        .def    _zel_probe_abandon; .scl 2; .type 32; .endef
_zel_probe_abandon:
        movl    $ZEL_ABANDONED_IN_THREAD, %eax
7:      movl    _zel_probe_frame, %ebp
        leal    -32(%ebp), %esp
        movl    28(%ebp), %edx
        movl    %eax, ZEL_PROBE_ABANDONED(%edx)
        cld                             /* the direction flag as the calling convention has it */
        fninit                          /* whatever the module left on the x87 stack */
        fldcw   -16(%ebp)
        jmp     6b

/* zel_probe_give_up: where the supervisor's watchdog sets the instruction pointer of a thread it
   has suspended in module code that ran too long; the same as zel_probe_abandon, the call marked
   given up from outside. The thread's registers are whatever the module left in them. */
        .def    _zel_probe_give_up; .scl 2; .type 32; .endef
_zel_probe_give_up:
        movl    $ZEL_ABANDONED_FROM_OUTSIDE, %eax
        jmp     7b

        .data
        .align  4
_zel_probe_frame:
        .long   0
