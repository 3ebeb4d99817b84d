// Where the anti-ice panel's pieces stand, for its records and its pictures alike: bitmap ids,
// and the light icons' positions in pixels of the background (on the rocker faces' windows).
#pragma once

#include <cstdint>

namespace zel::layout {

inline constexpr uint32_t kBackground = 0x1000;
inline constexpr uint32_t kLightOff = 0x2000;  // picture 0 of both lights
inline constexpr uint32_t kLightOn = 0x2003;   // picture 1

struct Position {
  int32_t x, y;
};
inline constexpr Position kLeftLight{24, 52}, kRightLight{98, 52};

}  // namespace zel::layout
