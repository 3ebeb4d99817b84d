// Double arithmetic on the x87 unit, whatever state the host left it in.
//
// A host may run with 24-bit precision (hosts that use Direct3D do), any rounding mode, or
// exceptions unmasked. A callback that computes runs its arithmetic under round-to-nearest,
// 53-bit precision and all exceptions masked, and then puts back the host's whole x87
// environment (control word, and status flags, so that no exception raised inside is left
// pending for the host), returning its result through memory.
#pragma once

#include <cstdint>

namespace zel::x87 {

struct Environment {  // the 28-byte protected-mode layout of fnstenv
  uint16_t control, unused_0, status, unused_1, tags, unused_2;
  uint32_t ip, cs, dp, ds;
};
static_assert(sizeof(Environment) == 28);

inline constexpr uint16_t kDoubleNearestMasked = 0x027F;

// Runs f() under the double-precision state and returns its result, rounded to double.
template <class F>
inline double in_double_precision(F f) {
  // fldenv puts back the register tags too, so no value may stay in an x87 register across
  // either instruction: the clobbers make the compiler keep everything in memory there.
  Environment saved;
  asm volatile("fnstenv %0" : "=m"(saved) : : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
  const uint16_t control = kDoubleNearestMasked;
  asm volatile("fldcw %0" : : "m"(control));
  volatile double result = f();
  asm volatile("fldenv %0" : : "m"(saved) : "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
  return result;
}

}  // namespace zel::x87
