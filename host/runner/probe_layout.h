/* The layout of zel_probe_call's ProbeResult, its flags and the canaries it puts in the
   callee-saved registers: included by probe_call.S and by probe_call.h, which asserts every
   offset against the struct. Only macros, so that the assembler reads it too. */
#pragma once

/* flags */
#define ZEL_PROBE_RETURNS_DOUBLE 1 /* the routine returns a double in st(0) */
#define ZEL_PROBE_LOAD_CONTROL 2   /* load control_word before the call */
#define ZEL_PROBE_SINGLE_STEP 4    /* set the trap flag for the call: a debug trap after each instruction */

/* what EBX, ESI and EDI hold when the routine is called */
#define ZEL_CANARY_EBX 0x5EB1A5ED
#define ZEL_CANARY_ESI 0x51DE5EED
#define ZEL_CANARY_EDI 0xD1CE0DD5

/* ProbeResult, byte offsets */
#define ZEL_PROBE_STACK_LEFT 0
#define ZEL_PROBE_EBX 4
#define ZEL_PROBE_ESI 8
#define ZEL_PROBE_EDI 12
#define ZEL_PROBE_STATUS_AFTER 16
#define ZEL_PROBE_CONTROL_AFTER 18
#define ZEL_PROBE_STATUS_BEFORE 20
#define ZEL_PROBE_CONTROL_BEFORE 22
#define ZEL_PROBE_RESULT 24
#define ZEL_PROBE_EAX 32
#define ZEL_PROBE_ABANDONED 36 /* nonzero: the call was given up, nothing else holds; one of: */
#define ZEL_ABANDONED_IN_THREAD 1    /* by zel_probe_abandon, on the thread itself */
#define ZEL_ABANDONED_FROM_OUTSIDE 2 /* by the watchdog, which moved the thread to zel_probe_give_up */
#define ZEL_PROBE_EBP_CHANGED 40 /* EBP as the routine left it, XOR the thunk's own: 0 where it was kept */
#define ZEL_PROBE_SIZE 44
