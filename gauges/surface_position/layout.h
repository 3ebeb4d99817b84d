// Where the surface position indicator's pieces stand, for its records and its pictures alike:
// bitmap ids, and element positions in pixels of the background.
#pragma once

#include <cstdint>

namespace zel::layout {

inline constexpr uint32_t kBackground = 0x1000;
inline constexpr uint32_t kRollPointer = 0x1030;
inline constexpr uint32_t kPitchPointer = 0x1050;
inline constexpr uint32_t kYawPointer = 0x2000;

struct Position {
  int32_t x, y;
};
// Each pointer's tip stands on its scale's centre mark at these positions.
inline constexpr Position kRoll{119, 152}, kPitch{242, 139}, kYaw{120, 235};
inline constexpr Position kReadout{4, 65};

}  // namespace zel::layout
