/*
 * Builds small bitmaps byte by byte and tests what decode_dib reads from them and what it refuses.
 * Apart from the empty input, the refusal cases change a field or the length of a bitmap that
 * decodes well. The same bytes then go to read_dib_header, which settles whether a fault is
 * already caught there.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "errors.h"
#include "image.h"

namespace zel::host {
namespace {

// Writes the lowest byte first, as bitmap headers store it. The buffer must already reach to at +
// 3; nothing here checks it.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 3 by 2 bitmap resource (no file header) of the given depth, rows bottom-up.
std::vector<uint8_t> tiny_dib(int bits, int32_t height = 2) {
  // Rows are padded to a multiple of 4 bytes: three pixels take 3 bytes and fill 4 at 8 bits, and
  // take 9 and fill 12 at 24 bits.
  const uint32_t stride = (3 * bits / 8 + 3) & ~3u;
  const uint32_t palette = bits == 8 ? 256 * 4 : 0;
  std::vector<uint8_t> b(40 + palette + stride * 2, 0);
  put32(b, 0, 40);
  put32(b, 4, 3);
  // Goes into the header only; the buffer has room for two rows whatever is passed.
  put32(b, 8, static_cast<uint32_t>(height));
  b[12] = 1;
  b[14] = static_cast<uint8_t>(bits);
  if (bits == 8) {
    put32(b, 32, 256);
    put32(b, 40 + 4 * 1, 0x00FF0000);  // entry 1: red (stored B, G, R, 0)
    put32(b, 40 + 4 * 2, 0x000000FF);  // entry 2: blue
    b[40 + palette + 0] = 1;           // bottom row, first pixel: red
    b[40 + palette + stride + 2] = 2;  // top row, last pixel: blue
  } else {
    b[40 + 0] = 0, b[40 + 1] = 0, b[40 + 2] = 255;  // bottom row, first pixel: red
    // The third pixel starts 2 * 3 = 6 bytes into the row, and blue is its first byte.
    b[40 + stride + 6] = 255;                        // top row, last pixel: blue
  }
  return b;
}

TEST(DecodeDib, ReadsRowsBottomUpInBothDepths) {
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    const Dib d = decode_dib(tiny_dib(bits));
    EXPECT_EQ(d.bits_per_pixel, bits);
    EXPECT_TRUE(d.bottom_up);
    ASSERT_EQ(d.image.width(), 3);
    ASSERT_EQ(d.image.height(), 2);
    // Row 0 of the decoded image is the top one, so the first stored row appears as y = 1.
    EXPECT_EQ(d.image.at(0, 1), (Rgb{255, 0, 0}));
    EXPECT_EQ(d.image.at(2, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(d.image.at(0, 0), (Rgb{0, 0, 0}));
  }
}

TEST(DecodeDib, RefusesWhatTheHostCannotDraw) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* says;
    bool header_refuses;  // read_dib_header already refuses it, without the pixels
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "bitmap header size", true});
  auto truncated = tiny_dib(24);
  truncated.resize(truncated.size() - 1);
  cases.push_back({"truncated pixels", truncated, "bitmap pixels", true});
  auto compressed = tiny_dib(8);
  put32(compressed, 16, 1);
  cases.push_back({"compressed", compressed, "compressed (method 1)", true});
  auto four_bit = tiny_dib(8);
  four_bit[14] = 4;
  cases.push_back({"4 bits", four_bit, "4 bits per pixel", true});
  auto header = tiny_dib(8);
  put32(header, 0, 108);
  cases.push_back({"V4 header", header, "108 bytes, not 40", true});
  auto huge = tiny_dib(8);
  put32(huge, 4, 0x7fffffff);
  cases.push_back({"huge", huge, "not plausible", true});
  auto small_palette = tiny_dib(8);
  // Two entries leave 0 and 1 valid, but the top row uses 2. Only reading the pixels shows that,
  // so the header alone passes.
  put32(small_palette, 32, 2);
  cases.push_back({"pixel beyond the palette", small_palette, "palette entry", false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      decode_dib(c.bytes);
      ADD_FAILURE() << "decoded";
    } catch (const FormatError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.says));
    }
    bool header_threw = false;
    try {
      read_dib_header(c.bytes);
    } catch (const FormatError&) {
      header_threw = true;
    }
    EXPECT_EQ(header_threw, c.header_refuses);
  }
}

}  // namespace
}  // namespace zel::host
