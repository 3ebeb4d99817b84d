/* zel_probe_call: calls a module routine the way the host does, and records what the routine
   did to the machine state that the calling convention protects.

   void __cdecl zel_probe_call(const void* fn, const uint32_t* args, uint32_t nargs,
                               uint32_t flags, uint32_t control_word, ProbeResult* out);
   flags bit 0: the routine returns a double in st(0); bit 1: load control_word before the call
   (the caller's control word is put back afterwards).

   ProbeResult: int32 stack_left (bytes the routine left on the stack: 0 for stdcall),
   uint32 ebx, esi, edi after the call (canaries before it), uint16 status_after,
   uint16 control_after, uint16 status_before, uint16 control_before, double result,
   uint32 eax (the routine's integer result). */
        .text
        .globl  _zel_probe_call
        .def    _zel_probe_call; .scl 2; .type 32; .endef
_zel_probe_call:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $16, %esp               /* -16(%ebp): caller's control word; -20: status; -24: control used */
        fnstcw  -16(%ebp)
        testl   $2, 20(%ebp)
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
3:      movl    $0x5EB1A5ED, %ebx
        movl    $0x51DE5EED, %esi
        movl    $0xD1CE0DD5, %edi
        call    *8(%ebp)
        movl    %eax, -28(%ebp)         /* the integer result, in our own scratch word */
        movl    %esp, %eax              /* where the routine left the stack */
        leal    -28(%ebp), %esp         /* where it must leave it */
        subl    %esp, %eax
        negl    %eax
        movl    28(%ebp), %edx
        movl    %eax, 0(%edx)
        movl    %ebx, 4(%edx)
        movl    %esi, 8(%edx)
        movl    %edi, 12(%edx)
        fnstsw  16(%edx)
        fnstcw  18(%edx)
        movw    -20(%ebp), %ax
        movw    %ax, 20(%edx)
        movw    -24(%ebp), %ax
        movw    %ax, 22(%edx)
        movl    -28(%ebp), %eax
        movl    %eax, 32(%edx)
        testl   $1, 20(%ebp)
        jz      4f
        fstpl   24(%edx)
4:      fldcw   -16(%ebp)
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
