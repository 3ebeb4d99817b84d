// The value rules the callbacks share, written instruction by instruction: the host calls every
// value callback on every update, so each is the shortest sequence that gives the exact result.
//
// Each macro is the body of a naked stdcall callback of one argument, the ModuleVar, whose value
// stands at byte 12 (its high word at 16):
//
//   __attribute__((naked)) double ZEL_STDCALL pump_switch_value(ModuleVar*) {
//     asm(ZEL_CLAMP_FROM_ZERO("0x40D00000", "16384.0"));
//   }
//
// Results go back in st(0), as stdcall doubles do. Loading a double and comparing are exact
// under every precision and rounding control, so these rules leave the control word alone. The
// comparisons are the quiet ones (fucom): a value that is not a number compares unordered
// without raising the invalid-operation exception, whatever exceptions the host has unmasked.
#pragma once

// The value itself inside 0..high, high above it (+infinity included), and 0.0 below zero or for
// not-a-number; -0.0 is at least 0.0 and comes back as it is. `high_word` is the high word of the
// double `high`, whose low word is 0. The sign and the order of finite doubles are read from the
// high word as an integer: 0 <= v < high is every high word below high_word.
#define ZEL_CLAMP_FROM_ZERO(high_word, high)                                                    \
  "movl 4(%esp), %eax\n\t"                                                                      \
  "movl 16(%eax), %edx\n\t"                                                                     \
  "cmpl $" high_word ", %edx\n\t"                                                               \
  "jae 1f\n\t"                                                                                  \
  "fldl 12(%eax)\n\t" /* 0 <= v < high: v */                                                    \
  "ret $4\n"                                                                                    \
  "1:\tcmpl $0x7FF00000, %edx\n\t"                                                              \
  "jb 3f\n\t"         /* finite, high or above */                                               \
  "ja 4f\n\t"         /* not-a-number, or the sign set */                                       \
  "cmpl $0, 12(%eax)\n\t"                                                                       \
  "jne 5f\n"          /* not-a-number */                                                        \
  "3:\tflds 9f\n\t"   /* high, for high itself and everything above it */                       \
  "ret $4\n"                                                                                    \
  "4:\tcmpl $0x80000000, %edx\n\t"                                                              \
  "jne 5f\n\t"                                                                                  \
  "cmpl $0, 12(%eax)\n\t"                                                                       \
  "jne 5f\n\t"                                                                                  \
  "fldl 12(%eax)\n\t" /* -0.0 */                                                                \
  "ret $4\n"                                                                                    \
  "5:\tfldz\n\t"                                                                                \
  "ret $4\n"                                                                                    \
  ".section .rdata,\"dr\"\n"                                                                       \
  "9:\t.float " high "\n"                                                                       \
  ".text\n"

// Bands on two strict thresholds, low < high: `above_high` for v > high, `above_low` for
// low < v <= high, `otherwise` for v <= low and not-a-number. Results and thresholds are floats
// given as text; each is exact in single precision.
#define ZEL_BANDS(low, high, otherwise, above_low, above_high)                                  \
  "movl 4(%esp), %ecx\n\t"                                                                      \
  "flds 7f\n\t"                                                                                 \
  "fldl 12(%ecx)\n\t"                                                                           \
  "fucomp %st(1)\n\t" /* v against low, unordered for not-a-number */                           \
  "fnstsw %ax\n\t"                                                                              \
  "fstp %st(0)\n\t"                                                                             \
  "sahf\n\t"                                                                                    \
  "ja 1f\n\t"                                                                                   \
  "flds 4f\n\t"                                                                                 \
  "ret $4\n"                                                                                    \
  "1:\tflds 8f\n\t"                                                                             \
  "fldl 12(%ecx)\n\t"                                                                           \
  "fucomp %st(1)\n\t" /* v against high */                                                      \
  "fnstsw %ax\n\t"                                                                              \
  "fstp %st(0)\n\t"                                                                             \
  "sahf\n\t"                                                                                    \
  "ja 2f\n\t"                                                                                   \
  "flds 5f\n\t"                                                                                 \
  "ret $4\n"                                                                                    \
  "2:\tflds 6f\n\t"                                                                             \
  "ret $4\n"                                                                                    \
  ".section .rdata,\"dr\"\n"                                                                       \
  "4:\t.float " otherwise "\n"                                                                  \
  "5:\t.float " above_low "\n"                                                                  \
  "6:\t.float " above_high "\n"                                                                 \
  "7:\t.float " low "\n"                                                                        \
  "8:\t.float " high "\n"                                                                       \
  ".text\n"

// For the callbacks that compute under their own control word, having saved the host's control
// word at 0(%esp) (fnstcw) and its status word at 2(%esp) (fnstsw): where the host had exception
// flags pending, puts back its control word and its flags (the status word's low byte) over the
// x87 environment as it is now, stack and condition codes included. Where it had none, fnclex
// and fldcw 0(%esp) do the same for a fraction of the cost of storing and loading the whole
// environment.
#define ZEL_PUT_BACK_HOST_FLAGS  \
  "subl $28, %esp\n\t"            \
  "fnstenv (%esp)\n\t"            \
  "movw 28(%esp), %ax\n\t"        \
  "movw %ax, (%esp)\n\t"          \
  "movb 30(%esp), %al\n\t"        \
  "movb %al, 4(%esp)\n\t"         \
  "fldenv (%esp)\n\t"             \
  "addl $28, %esp\n\t"

namespace zel::rules {

// Quiet comparisons for callbacks written in C++: a value that is not a number compares false
// without raising the invalid-operation exception.
inline bool above(double v, double threshold) { return __builtin_isgreater(v, threshold); }
inline bool below(double v, double threshold) { return __builtin_isless(v, threshold); }

}  // namespace zel::rules
