// Where the standby compass's pieces stand, for its records and its pictures alike: bitmap ids,
// and the card's position in pixels of the background.
#pragma once

#include <cstdint>

namespace zel::layout {

inline constexpr uint32_t kFace = 0x1000;    // the background
inline constexpr uint32_t kStrip = 0x2000;   // the card strip
inline constexpr uint32_t kWindow = 0x2003;  // the card's window picture
inline constexpr int32_t kCardX = 41, kCardY = 92;

}  // namespace zel::layout
