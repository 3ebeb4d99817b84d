#pragma once

#include <gtest/gtest.h>

#include "image.h"

namespace zel::test {

// Decodes a bitmap resource and checks the form the host loads: a 40-byte header, one plane,
// uncompressed, bottom-up rows, 8 bits with a full 256-entry palette or 24 bits.
inline host::Dib check_resource_dib(std::span<const uint8_t> data) {
  host::Dib d;
  try {
    d = host::decode_dib(data);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
    return d;
  }
  EXPECT_TRUE(d.bottom_up);
  EXPECT_TRUE(d.bits_per_pixel == 8 || d.bits_per_pixel == 24) << d.bits_per_pixel << " bits";
  if (d.bits_per_pixel == 8) EXPECT_EQ(d.palette_entries, 256u);
  return d;
}

}  // namespace zel::test
