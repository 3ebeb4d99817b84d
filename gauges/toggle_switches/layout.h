// Where the toggle switch panel's pieces stand, for its records and its pictures alike: bitmap
// ids, and the light icons' positions in pixels of the background (on the rocker faces' windows).
#pragma once

#include <cstdint>

namespace zel::layout {

inline constexpr uint32_t kBackground = 0x1000;
inline constexpr uint32_t kLightOff = 0x2000;  // picture 0 of all four lights
inline constexpr uint32_t kLightOn = 0x2003;   // picture 1

struct Position {
  int32_t x, y;
};
// The lower-left switch sits two columns further left than the upper-left one.
inline constexpr Position kLandingLights{20, 173}, kPanelLights{96, 173};  // lower row
inline constexpr Position kStrobeLights{22, 65}, kPitotHeat{96, 65};       // upper row

}  // namespace zel::layout
