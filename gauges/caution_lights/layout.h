// Where the caution light panel's lights stand, for its records and its pictures alike: each
// light's bitmap id (picture 0), position in pixels of the strip, picture size and count.
#pragma once

#include <cstdint>

namespace zel::layout {

inline constexpr uint32_t kStrip = 0x1000;  // the background

struct Light {
  uint32_t bitmap_id;
  int32_t x, y;
  int32_t width, height;
  uint32_t picture_count;  // red, (yellow,) green
};
inline constexpr Light kLeftTurbine{0x1030, 65, 13, 73, 73, 2};
inline constexpr Light kLeftTemp{0x2030, 140, 13, 80, 74, 3};
inline constexpr Light kLeftFuel{0x2080, 225, 13, 76, 74, 3};
inline constexpr Light kRightTurbine{0x1050, 326, 13, 80, 75, 2};
inline constexpr Light kRightTemp{0x2050, 410, 13, 79, 75, 3};
inline constexpr Light kRightFuel{0x3000, 490, 13, 77, 75, 3};

}  // namespace zel::layout
