// Where the fuel pump switch panel's pieces stand, for its records and its pictures alike:
// bitmap ids, and element positions in pixels of the background.
#pragma once

#include <cstdint>

namespace zel::layout {

inline constexpr uint32_t kBackground = 0x1000;
inline constexpr uint32_t kSwitchOff = 0x2000;      // picture 0 of both switches
inline constexpr uint32_t kSwitchOn = 0x2003;       // picture 1
inline constexpr int32_t kSwitchWidth = 37, kSwitchHeight = 60;

struct Position {
  int32_t x, y;
};
inline constexpr Position kLeftSwitch{21, 53}, kRightSwitch{94, 53};

}  // namespace zel::layout
