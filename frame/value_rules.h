// Building blocks of the value callbacks. The comparisons are the quiet ones: a value that is not
// a number compares false without raising the invalid-operation exception, so a callback gives
// its defined result for it whatever exceptions the host has unmasked.
#pragma once

namespace zel::rules {

// The value itself inside 0..high, high above it, and 0 below zero or for not-a-number.
inline double clamp_from_zero(double v, double high) {
  if (__builtin_isgreater(v, high)) return high;
  if (__builtin_isgreaterequal(v, 0.0)) return v;
  return 0.0;
}

inline bool above(double v, double threshold) { return __builtin_isgreater(v, threshold); }
inline bool below(double v, double threshold) { return __builtin_isless(v, threshold); }

}  // namespace zel::rules
