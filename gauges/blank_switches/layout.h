// The blank switch panel's one picture, for its records and its pictures alike.
#pragma once

#include <cstdint>

namespace zel::layout {

inline constexpr uint32_t kBackground = 0x1000;

}  // namespace zel::layout
