// The value rules the callbacks share, written instruction by instruction: the host calls every
// value callback on every update, so each is the shortest sequence that gives the exact result.
//
// A callback is defined as top-level assembly, at namespace scope in namespace zel, so that only
// its own instructions and constants are emitted (a naked function would end in a trap and a
// return-value load that the compiler adds after the last ret):
//
//   ZEL_VALUE_CALLBACK(card_x_value, "movl 4(%esp), %ecx\n\t" ...);
//
// declares zel::card_x_value, a stdcall ValueCallback whose argument, the ModuleVar, stands
// at 4(%esp), its value at byte 12 and that value's high word at byte 16. Results go back in
// st(0), as stdcall doubles do. Constants go in .rdata, and the body ends back in .text: the
// compiler writes top-level assembly before any function or variable of its own, in .text, and
// goes on from where it left off.
//
// The rules below read the value's sign and order from its two words as integers, and load into
// the x87 unit only constants and integers, which load exactly and raise nothing. So they raise
// no exception and leave the status word's flags and the control word as they found them, for
// every value (signalling not-a-numbers and subnormals included) under any control word: the
// host may unmask every exception.
#pragma once

#include "gauge_records.h"

// The routine `symbol` (its assembler name), whose instructions are `body`, in .text.
#define ZEL_ASM_ROUTINE(symbol, body)                                                              \
  asm(".text\n\t.def " symbol "; .scl 3; .type 32; .endef\n" symbol ":\n\t" body)

// Declares the value callback zel::`name` and defines it as the assembly `body`.
#define ZEL_VALUE_CALLBACK(name, body)                                                             \
  double ZEL_STDCALL name(::zel::ModuleVar*) asm("_zel_" #name);                                   \
  ZEL_ASM_ROUTINE("_zel_" #name, body)

// Declares the text callback zel::`name` (its argument, the value itself, at 4(%esp)) and defines
// it as the assembly `body`.
#define ZEL_TEXT_CALLBACK(name, body)                                                              \
  double ZEL_STDCALL name(double) asm("_zel_" #name);                                              \
  ZEL_ASM_ROUTINE("_zel_" #name, body)

// The value callback zel::`name` by the rule ZEL_CLAMP_FROM_ZERO, `high` a number, checked here:
//   ZEL_CLAMP_CALLBACK(pump_switch_value, 16384.0);
#define ZEL_CLAMP_CALLBACK(name, high)                                                             \
  static_assert((high) > 0 && ::zel::rules::low_word_is_zero(high), #high ": above 0, low word 0");  \
  ZEL_VALUE_CALLBACK(name, ZEL_CLAMP_FROM_ZERO(#high))

// The value callback zel::`name` by the rule ZEL_BANDS, every argument a number, checked here.
#define ZEL_BANDS_CALLBACK(name, low, high, otherwise, above_low, above_high)                      \
  static_assert(0 <= (low) && (low) < (high), #low " and " #high ": 0 <= low < high");             \
  static_assert(::zel::rules::low_word_is_zero(low) && ::zel::rules::low_word_is_zero(high),       \
                #low " and " #high " must have low words of 0");                                   \
  static_assert(::zel::rules::is_float(otherwise) && ::zel::rules::is_float(above_low) &&          \
                    ::zel::rules::is_float(above_high),                                            \
                "the results are exact in single precision");                                      \
  ZEL_VALUE_CALLBACK(name, ZEL_BANDS(#low, #high, #otherwise, #above_low, #above_high))

namespace zel::rules {

// What the rules below need of their constants, checked at compile time.
constexpr bool low_word_is_zero(double v) { return (__builtin_bit_cast(uint64_t, v) & 0xFFFFFFFFu) == 0; }
constexpr bool is_float(double v) { return static_cast<double>(static_cast<float>(v)) == v; }

}  // namespace zel::rules

// The value itself inside 0..high, high above it (+infinity included), and 0.0 below zero or for
// not-a-number; -0.0 is at least 0.0 and comes back as it is. `high` is a double given as text,
// whose low word is 0. The sign and the order of finite doubles are read from the high word as
// an integer: 0 <= v < high is every high word below high's. A value of 2^-1022 or above loads
// as a double; below it, where loading a subnormal would raise the denormal-operand exception,
// the value's bits, read as an integer, are its significand, and scaled by 2^-1074 they are the
// value, exactly: fild and fscale round nothing here, whatever the precision control.
#define ZEL_CLAMP_FROM_ZERO(high)                                                                  \
  "movl 4(%esp), %eax\n\t"                                                                         \
  "movl 16(%eax), %edx\n\t"                                                                        \
  "cmpl 9f+4, %edx\n\t"                                                                            \
  "jae 1f\n\t"                                                                                     \
  "cmpl $0x00100000, %edx\n\t"                                                                     \
  "jb 2f\n\t"                                                                                      \
  "fldl 12(%eax)\n\t" /* 2^-1022 <= v < high: v */                                                 \
  "ret $4\n"                                                                                       \
  "2:\tflds 8f\n\t"   /* 0 <= v < 2^-1022: +0.0 or a subnormal */                                  \
  "fildll 12(%eax)\n\t"                                                                            \
  "fscale\n\t"                                                                                     \
  "fstp %st(1)\n\t"                                                                                \
  "ret $4\n"                                                                                       \
  "1:\tcmpl $0x7FF00000, %edx\n\t"                                                                 \
  "jb 3f\n\t"         /* finite, high or above */                                                  \
  "ja 4f\n\t"         /* not-a-number, or the sign set */                                          \
  "cmpl $0, 12(%eax)\n\t"                                                                          \
  "jne 5f\n"          /* not-a-number */                                                           \
  "3:\tfldl 9f\n\t"   /* high, for high itself and everything above it */                          \
  "ret $4\n"                                                                                       \
  "4:\tcmpl $0x80000000, %edx\n\t"                                                                 \
  "jne 5f\n\t"                                                                                     \
  "cmpl $0, 12(%eax)\n\t"                                                                          \
  "jne 5f\n\t"                                                                                     \
  "fldl 12(%eax)\n\t" /* -0.0 */                                                                   \
  "ret $4\n"                                                                                       \
  "5:\tfldz\n\t"                                                                                   \
  "ret $4\n"                                                                                       \
  ".section .rdata,\"dr\"\n"                                                                       \
  ".p2align 2\n"                                                                                   \
  "8:\t.float -1074.0\n"                                                                           \
  "9:\t.double " high "\n"                                                                         \
  ".text\n"

// Bands on two strict thresholds, 0 <= low < high: `above_high` for v > high, `above_low` for
// low < v <= high, `otherwise` for v <= low and not-a-number. Thresholds are doubles given as
// text, each with low word 0; results are floats given as text, each exact in single precision.
//
// k, the high word plus 1 where the low word is not 0, read as a signed integer, orders v
// against such a threshold t: v > t exactly where k is above t's high word, for every v with the
// sign clear that is a number. The sign set makes k negative, at most low's high word (a high
// word of all ones with a low word not 0 wraps to 0, still at most): -0.0 and every negative
// value are at most low. A not-a-number with the sign clear gives a k above +infinity's
// 0x7FF00000, or a negative one from a high word of 0x7FFFFFFF.
#define ZEL_BANDS(low, high, otherwise, above_low, above_high)                                     \
  "movl 4(%esp), %ecx\n\t"                                                                         \
  "movl 16(%ecx), %eax\n\t"                                                                        \
  "cmpl $1, 12(%ecx)\n\t" /* carry: the low word is 0 */                                           \
  "sbbl $-1, %eax\n\t"    /* the high word, plus 1 where the low word is not 0 */                  \
  "cmpl 7f+4, %eax\n\t"                                                                            \
  "jle 1f\n\t"            /* v <= low, or the sign set */                                          \
  "cmpl 8f+4, %eax\n\t"                                                                            \
  "jle 2f\n\t"            /* low < v <= high */                                                    \
  "cmpl $0x7FF00000, %eax\n\t"                                                                     \
  "jg 1f\n\t"             /* not-a-number */                                                       \
  "flds 6f\n\t"           /* v > high, +infinity included */                                       \
  "ret $4\n"                                                                                       \
  "1:\tflds 4f\n\t"                                                                                \
  "ret $4\n"                                                                                       \
  "2:\tflds 5f\n\t"                                                                                \
  "ret $4\n"                                                                                       \
  ".section .rdata,\"dr\"\n"                                                                       \
  ".p2align 2\n"                                                                                   \
  "4:\t.float " otherwise "\n"                                                                     \
  "5:\t.float " above_low "\n"                                                                     \
  "6:\t.float " above_high "\n"                                                                    \
  "7:\t.double " low "\n"                                                                          \
  "8:\t.double " high "\n"                                                                         \
  ".text\n"

// For the callbacks that compute under their own control word, having saved the host's control
// word at 0(%esp) (fnstcw) and its status word at 2(%esp) (fnstsw): where the host had exception
// flags pending, puts back its control word and its flags (the status word's low byte) over the
// x87 environment as it is now, stack and condition codes included. Where it had none, fnclex
// and fldcw 0(%esp) do the same for a fraction of the cost of storing and loading the whole
// environment.
#define ZEL_PUT_BACK_HOST_FLAGS                                                                    \
  "subl $28, %esp\n\t"                                                                             \
  "fnstenv (%esp)\n\t"                                                                             \
  "movw 28(%esp), %ax\n\t"                                                                         \
  "movw %ax, (%esp)\n\t"                                                                           \
  "movb 30(%esp), %al\n\t"                                                                         \
  "movb %al, 4(%esp)\n\t"                                                                          \
  "fldenv (%esp)\n\t"                                                                              \
  "addl $28, %esp\n\t"
