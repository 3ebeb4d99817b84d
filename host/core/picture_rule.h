// Which picture of an icon the host shows for a value.
#pragma once

#include <cmath>
#include <cstdint>

namespace zel::host {

// Picture k for a result of k; the fraction of a result is dropped (0.5 shows picture 0); every
// result above picture_count - 1 shows the last picture; a negative result and not-a-number
// show picture 0.
inline uint32_t icon_picture(double result, uint32_t picture_count) {
  if (picture_count == 0) return 0;
  if (!(result >= 1.0)) return 0;  // below 1, negative, or not a number
  const double last = picture_count - 1;
  if (result >= last) return picture_count - 1;
  return static_cast<uint32_t>(std::floor(result));
}

}  // namespace zel::host
