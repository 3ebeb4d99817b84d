// Panel backgrounds as paint programs write them: every kind the decoder reads, written here field
// by field and compared pixel for pixel; broken files refused with what is wrong; the picture limit.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bmp.h"
#include "panel_window.h"

namespace zel::host {
namespace {

using ::testing::HasSubstr;

void put16(std::vector<uint8_t>& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(std::vector<uint8_t>& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }

// A bitmap file, field by field: file header, information header (12, 40, 108 or 124 bytes),
// the masks a 40-byte header with BI_BITFIELDS is followed by, the palette, the pixel data.
struct BmpFile {
  uint32_t header = 40;
  int32_t width = 0, height = 0;  // height negative: top-down
  uint16_t planes = 1, bits = 24;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
  std::vector<uint32_t> masks;    // red, green, blue: after a 40-byte header, inside a longer one
  std::vector<Rgb> palette;       // B, G, R, 0 each (B, G, R under a 12-byte header)
  std::vector<uint8_t> pixels;    // as stored
  std::optional<uint32_t> pixel_offset;  // where the file header says the pixels are

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> info;
    put32(info, header);
    if (header == 12) {
      put16(info, static_cast<uint32_t>(width)), put16(info, static_cast<uint32_t>(height)), put16(info, planes), put16(info, bits);
    } else {
      put32(info, static_cast<uint32_t>(width)), put32(info, static_cast<uint32_t>(height));
      put16(info, planes), put16(info, bits);
      put32(info, compression);
      put32(info, static_cast<uint32_t>(pixels.size()));  // image size
      put32(info, 2835), put32(info, 2835);                // 72 dots an inch
      put32(info, colours_used), put32(info, 0);
      if (header > 40) {
        for (int k = 0; k < 3; ++k) put32(info, k < static_cast<int>(masks.size()) ? masks[k] : 0);
        put32(info, 0xFF000000);                       // alpha mask: not used
        put32(info, 0x73524742);                       // colour space 'sRGB'
        info.resize(header, 0);                        // end points, gamma, intent, profile
      }
    }
    if (header == 40 && compression == 3)
      for (uint32_t m : masks) put32(info, m);
    for (Rgb c : palette) {
      info.insert(info.end(), {c.b, c.g, c.r});
      if (header != 12) info.push_back(0);
    }
    std::vector<uint8_t> file = {'B', 'M'};
    put32(file, static_cast<uint32_t>(14 + info.size() + pixels.size()));
    put32(file, 0);
    put32(file, pixel_offset.value_or(static_cast<uint32_t>(14 + info.size())));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
  }
};

// The picture of most fixtures: 5 by 3 (an odd width, so rows are padded and 4-bit rows end on
// half a byte), indices into a palette of four colours.
constexpr Rgb kColours[] = {{0, 0, 0}, {255, 0, 0}, {12, 200, 34}, {250, 251, 252}};
constexpr uint8_t kIndex[3][5] = {{1, 2, 3, 0, 1},   // top row
                                  {0, 0, 2, 2, 3},
                                  {3, 1, 0, 1, 2}};  // bottom row

Image expected(int colours = 4) {
  Image im(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) im.set(x, y, kColours[kIndex[y][x] % colours]);
  return im;
}

// The stored rows of the picture at `bits` per pixel, bottom-up unless top_down, each padded to
// four bytes: indices for 1, 4 and 8 bits (1 bit: the index's low bit), the colours themselves
// for 24 and 32 (the fourth byte 0x7F, which is not alpha the host uses).
std::vector<uint8_t> rows(int bits, bool top_down = false) {
  std::vector<uint8_t> out;
  for (int stored = 0; stored < 3; ++stored) {
    const int y = top_down ? stored : 2 - stored;
    std::vector<uint8_t> row;
    uint32_t acc = 0;
    int filled = 0;
    for (int x = 0; x < 5; ++x) {
      const uint8_t i = kIndex[y][x];
      const Rgb c = kColours[i];
      if (bits == 24) row.insert(row.end(), {c.b, c.g, c.r});
      else if (bits == 32) row.insert(row.end(), {c.b, c.g, c.r, 0x7F});
      else {
        acc = acc << bits | (bits == 1 ? i & 1 : i);
        filled += bits;
        if (filled == 8) row.push_back(static_cast<uint8_t>(acc)), acc = 0, filled = 0;
      }
    }
    if (filled) row.push_back(static_cast<uint8_t>(acc << (8 - filled)));
    row.resize((row.size() + 3) & ~size_t{3}, 0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

BmpFile palettised(int bits) {
  BmpFile f{.width = 5, .height = 3, .bits = static_cast<uint16_t>(bits)};
  const int colours = bits == 1 ? 2 : 4;
  f.palette.assign(kColours, kColours + colours);
  f.colours_used = static_cast<uint32_t>(colours);
  f.pixels = rows(bits);
  return f;
}

BmpFile direct(int bits, uint32_t header = 40, bool top_down = false) {
  BmpFile f{.header = header, .width = 5, .height = top_down ? -3 : 3, .bits = static_cast<uint16_t>(bits)};
  f.pixels = rows(bits, top_down);
  return f;
}

// The picture in run-length codes, stored bottom-up: runs, literal runs (odd, so padded), a
// move, end-of-row and end-of-picture marks. The move skips the middle row's first two pixels,
// which show palette entry 0, as their own indices 0 would.
std::vector<uint8_t> rle8() {
  return {
      // bottom row 3 1 0 1 2: a run of one, a literal run of three, a run of one, end of row
      1, 3, 0, 3, 1, 0, 1, 0 /* pad */, 1, 2, 0, 0,
      // middle row 0 0 2 2 3: a move right by 2, a run of two, a run of one, end of row
      0, 2, 2, 0, 2, 2, 1, 3, 0, 0,
      // top row 1 2 3 0 1: a literal run of five, end of picture
      0, 5, 1, 2, 3, 0, 1, 0 /* pad */, 0, 1};
}

// `im` with palette entry 0's colour (black in kColours) given as `c`.
Image entry0_as(Image im, Rgb c) {
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x)
      if (im.at(x, y) == kColours[0]) im.set(x, y, c);
  return im;
}

// RLE4: a run alternates the two indices of its byte; a literal run of 5 indices takes 3 bytes,
// padded to 4; a move by (2, 0) leaves pixels at palette entry 0.
std::vector<uint8_t> rle4() {
  return {
      // bottom row 3 1 0 1 2: a run of 2 alternating 3 and 1, a run of 2 of 0 1, a run of 1 of 2
      2, 0x31, 2, 0x01, 1, 0x20, 0, 0,
      // middle row 0 0 2 2 3: a move right by 2 (the zeros), then a literal run of 3
      0, 2, 2, 0, 0, 3, 0x22, 0x30, 0, 0,
      // top row 1 2 3 0 1: a literal run of 5 (3 bytes and a pad)
      0, 5, 0x12, 0x30, 0x10, 0, 0, 1};
}

TEST(Bmp, DecodesEveryKindPixelForPixel) {
  struct Case {
    const char* what;
    BmpFile file;
    Image picture;
    const char* kind;
  };
  std::vector<Case> cases;
  cases.push_back({"24-bit", direct(24), expected(), "24-bit, bottom-up, 40-byte header"});
  cases.push_back({"24-bit top-down", direct(24, 40, true), expected(), "24-bit, top-down, 40-byte header"});
  cases.push_back({"24-bit, 108-byte header", direct(24, 108), expected(), "24-bit, bottom-up, 108-byte header"});
  cases.push_back({"24-bit, 124-byte header", direct(24, 124), expected(), "24-bit, bottom-up, 124-byte header"});
  cases.push_back({"32-bit", direct(32), expected(), "32-bit 8-8-8, bottom-up, 40-byte header"});
  {
    // Bit masks in a 124-byte header: red in the low byte, as a program writing RGBA does.
    BmpFile f = direct(32, 124);
    f.compression = 3;
    f.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    Image swapped = expected();
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        const Rgb c = swapped.at(x, y);
        swapped.set(x, y, {c.b, c.g, c.r});
      }
    cases.push_back({"32-bit bit masks, 124-byte header", f, swapped, "32-bit 8-8-8, bottom-up, 124-byte header"});
  }
  {
    // 16 bits, 555 without masks: a channel's 5 bits are repeated below it, so 31 is 255, 16
    // (10000) is 132 (10000100), 8 (01000) is 66 (01000010).
    BmpFile f{.width = 2, .height = 1, .bits = 16};
    put16(f.pixels, 0x7FFF), put16(f.pixels, 16 << 10 | 8 << 5 | 0);
    Image im(2, 1);
    im.set(0, 0, {255, 255, 255}), im.set(1, 0, {132, 66, 0});
    cases.push_back({"16-bit 555", f, im, "16-bit 5-5-5, bottom-up, 40-byte header"});
  }
  {
    // 565 in masks after a 40-byte header: green's 6 bits 13 (001101) are 52 (00110100), blue's
    // 5 bits 3 (00011) are 24 (00011000): not 53 and 25, the nearest to 13 / 63 and 3 / 31.
    BmpFile f{.width = 2, .height = 1, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}};
    put16(f.pixels, 31 << 11 | 13 << 5 | 3), put16(f.pixels, 0 << 11 | 63 << 5 | 31);
    Image im(2, 1);
    im.set(0, 0, {255, 52, 24}), im.set(1, 0, {0, 255, 255});
    cases.push_back({"16-bit 565", f, im, "16-bit 5-6-5, bottom-up, 40-byte header"});
  }
  cases.push_back({"8-bit palettised", palettised(8), expected(), "8-bit palettised, bottom-up, 40-byte header"});
  cases.push_back({"4-bit palettised", palettised(4), expected(), "4-bit palettised, bottom-up, 40-byte header"});
  cases.push_back({"1-bit", palettised(1), expected(2), "1-bit palettised, bottom-up, 40-byte header"});
  {
    BmpFile f = palettised(8);
    f.header = 12;
    f.palette.resize(256);  // the 12-byte header has no count: the palette fills the space before the pixels
    cases.push_back({"8-bit, 12-byte header", f, expected(), "8-bit palettised, bottom-up, 12-byte header"});
  }
  {
    BmpFile f = direct(24);
    f.header = 12;
    cases.push_back({"24-bit, 12-byte header", f, expected(), "24-bit, bottom-up, 12-byte header"});
  }
  // Run-length data, palette entry 0 grey so that the pixels a move skips show it.
  constexpr Rgb kGrey{7, 7, 7};
  {
    BmpFile f = palettised(8);
    f.compression = 1;
    f.pixels = rle8();
    f.palette[0] = kGrey;
    cases.push_back({"RLE8", f, entry0_as(expected(), kGrey), "8-bit palettised RLE8, bottom-up, 40-byte header"});
  }
  {
    BmpFile f = palettised(4);
    f.compression = 2;
    f.pixels = rle4();
    f.palette[0] = kGrey;
    cases.push_back({"RLE4", f, entry0_as(expected(), kGrey), "4-bit palettised RLE4, bottom-up, 40-byte header"});
  }
  {
    // A move up the picture: pixel 0 of the bottom row, then 2 right and 2 rows up, the rest
    // left as palette entry 0; no end-of-row marks.
    BmpFile f = palettised(8);
    f.compression = 1;
    f.pixels = {1, 1, 0, 2, 1, 2, 1, 3, 0, 1};
    f.palette[0] = kGrey;
    Image im(5, 3, kGrey);
    im.set(0, 2, kColours[1]), im.set(2, 0, kColours[3]);
    cases.push_back({"RLE8 move", f, im, "8-bit palettised RLE8, bottom-up, 40-byte header"});
  }
  {
    // Top-down run-length data: the first stored row is the top one.
    BmpFile f = palettised(8);
    f.compression = 1;
    f.height = -1;
    f.pixels = {2, 3, 0, 3, 1, 2, 3, 0, 0, 1};
    Image im(5, 1);
    for (int x = 0; x < 5; ++x) im.set(x, 0, kColours[x < 2 ? 3 : x - 1]);
    cases.push_back({"RLE8 top-down", f, im, "8-bit palettised RLE8, top-down, 40-byte header"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = c.file.bytes();
    const Image got = decode_bmp(bytes, "fixture.bmp");
    EXPECT_EQ(got.width(), c.picture.width());
    EXPECT_EQ(got.height(), c.picture.height());
    for (int y = 0; y < std::min(got.height(), c.picture.height()); ++y)
      for (int x = 0; x < std::min(got.width(), c.picture.width()); ++x) {
        const Rgb g = got.at(x, y), e = c.picture.at(x, y);
        EXPECT_EQ(g, e) << "at " << x << ", " << y << ": " << int(g.r) << "," << int(g.g) << "," << int(g.b) << " for "
                        << int(e.r) << "," << int(e.g) << "," << int(e.b);
      }
    const BmpInfo info = read_bmp_info(std::span(bytes).first(std::min(bytes.size(), kBmpHeadBytes)), bytes.size(), "fixture.bmp");
    EXPECT_EQ(info.kind(), c.kind);
    EXPECT_EQ(info.width, c.picture.width());
    EXPECT_EQ(info.height, c.picture.height());
  }
}

TEST(Bmp, RefusesBrokenAndForeignFilesSayingWhat) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* says;
    BitmapError::Why why = BitmapError::Why::Unreadable;
    bool header_refuses = true;  // read_bmp_info, which reads no pixels, already refuses it
  };
  std::vector<Case> cases;
  const auto with = [](BmpFile f, auto change) {
    change(f);
    return f.bytes();
  };
  cases.push_back({"empty", {}, "does not begin with 'BM'"});
  cases.push_back({"a PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, "does not begin with 'BM'"});
  {
    std::vector<uint8_t> b = direct(24).bytes();
    b.resize(30);
    cases.push_back({"cut in the header", b, "cut short in its header: it has 30 bytes"});
  }
  {
    // The last row's padding may be missing; a byte of its pixels may not.
    std::vector<uint8_t> b = direct(24).bytes();
    b.resize(b.size() - 2);
    cases.push_back({"cut in the pixels", b, "cut short in its pixels: they take 47 bytes"});
  }
  {
    // Run-length data shorter than the header's image size says.
    std::vector<uint8_t> b = with(palettised(8), [](BmpFile& f) { f.compression = 1, f.pixels = rle8(); });
    b.resize(b.size() - 4);
    cases.push_back({"RLE8 cut", b, "cut short in its pixels: they take 32 bytes from offset 70, and the file has 98"});
  }
  {
    std::vector<uint8_t> b = palettised(8).bytes();
    b.resize(14 + 40 + 6);
    cases.push_back({"cut in the palette", b, "cut short in its palette"});
  }
  cases.push_back({"30000 x 30000", with(direct(24), [](BmpFile& f) { f.width = f.height = 30000; }),
                   "is 30000 x 30000 pixels, more than gaugehost draws (at most 16384 pixels a side and 16777216 pixels in all)",
                   BitmapError::Why::TooLarge});
  cases.push_back({"one side too long", with(direct(24), [](BmpFile& f) { f.width = 16385, f.height = 1; }),
                   "16385 x 1 pixels", BitmapError::Why::TooLarge});
  cases.push_back({"top-down, too tall", with(direct(24), [](BmpFile& f) { f.height = -20000; }), "5 x 20000 pixels",
                   BitmapError::Why::TooLarge});
  cases.push_back({"width 0", with(direct(24), [](BmpFile& f) { f.width = 0; }), "its width is 0"});
  cases.push_back({"negative width", with(direct(24), [](BmpFile& f) { f.width = -5; }), "its width is -5"});
  cases.push_back({"height 0", with(direct(24), [](BmpFile& f) { f.height = 0; }), "its height is 0"});
  cases.push_back({"height -2^31", with(direct(24), [](BmpFile& f) { f.height = INT32_MIN; }), "its height is -2147483648"});
  cases.push_back({"two planes", with(direct(24), [](BmpFile& f) { f.planes = 2; }), "2 colour planes, not 1"});
  cases.push_back({"2 bits", with(palettised(4), [](BmpFile& f) { f.bits = 2; }), "2 bits per pixel"});
  cases.push_back({"64 bits", with(direct(32), [](BmpFile& f) { f.bits = 64; }), "64 bits per pixel"});
  cases.push_back({"16 bits, 12-byte header", with(direct(24), [](BmpFile& f) { f.header = 12, f.bits = 16; }), "16 bits per pixel"});
  cases.push_back({"JPEG", with(direct(24), [](BmpFile& f) { f.compression = 4; }), "its pixels are JPEG-compressed"});
  cases.push_back({"PNG", with(direct(24), [](BmpFile& f) { f.compression = 5; }), "its pixels are PNG-compressed"});
  cases.push_back({"compression 9", with(direct(24), [](BmpFile& f) { f.compression = 9; }), "compression method 9"});
  cases.push_back({"RLE8 of 4 bits", with(palettised(4), [](BmpFile& f) { f.compression = 1; }), "RLE8 with 4 bits per pixel, not 8"});
  cases.push_back({"RLE4 of 8 bits", with(palettised(8), [](BmpFile& f) { f.compression = 2; }), "RLE4 with 8 bits per pixel, not 4"});
  cases.push_back({"masks of 24 bits", with(direct(24), [](BmpFile& f) { f.compression = 3, f.masks = {0xFF0000, 0xFF00, 0xFF}; }),
                   "bit masks with 24 bits per pixel"});
  {
    std::vector<uint8_t> b = direct(24).bytes();
    b[14] = 64;  // an OS/2 2.x header
    cases.push_back({"OS/2 2.x header", b, "OS/2 2.x header of 64 bytes"});
    b[14] = 20;
    cases.push_back({"20-byte header", b, "its header is 20 bytes, not 12, 40, 52, 56, 108 or 124"});
  }
  // Bad colour masks.
  const auto masks = [&](std::vector<uint32_t> m) {
    return BmpFile{.width = 5, .height = 3, .bits = 16, .compression = 3, .masks = m, .pixels = std::vector<uint8_t>(3 * 12)}.bytes();
  };
  cases.push_back({"a mask of 0", masks({0xF800, 0, 0x1F}), "its green mask is 0"});
  cases.push_back({"a mask with a gap", masks({0xF800, 0x07E0, 0x0015}), "its blue mask 0x15 is not one run of bits"});
  cases.push_back({"masks sharing bits", masks({0xF800, 0x0FE0, 0x001F}), "share bits"});
  cases.push_back({"a mask beyond 16 bits", masks({0x1F0000, 0x07E0, 0x001F}), "its red mask 0x1f0000 lies outside a 16-bit pixel"});
  {
    std::vector<uint8_t> b = with(direct(32), [](BmpFile& f) { f.compression = 3, f.masks = {0xFF0000, 0xFF00, 0xFF}; });
    b.resize(14 + 40 + 6);
    cases.push_back({"cut in the masks", b, "cut short in its colour masks"});
  }
  cases.push_back({"pixels inside the header", with(direct(24), [](BmpFile& f) { f.pixel_offset = 30; }),
                   "its pixels start at offset 30, inside its headers and palette, which end at 54"});
  // What only the pixels show: the headers are sound.
  cases.push_back({"a palette entry beyond the palette", with(palettised(8), [](BmpFile& f) { f.colours_used = 3; }),
                   "its pixel at 0, 2 uses palette entry 3 of 3", BitmapError::Why::Unreadable, false});
  const auto rle = [&](int bits, std::vector<uint8_t> data) {
    return with(palettised(bits), [&](BmpFile& f) { f.compression = bits == 8 ? 1 : 2, f.pixels = data; });
  };
  cases.push_back({"RLE8 ends early", rle(8, {5, 1, 0, 0}), "RLE8 data ends before the picture does at stored row 1, column 0",
                   BitmapError::Why::Unreadable, false});
  cases.push_back({"RLE8 ends after a move to the row's end", rle(8, {0, 2, 6, 0}),
                   "data ends before the picture does at stored row 0, column 5", BitmapError::Why::Unreadable, false});
  cases.push_back({"RLE8 cut in a literal run", rle(8, {0, 5, 1, 2}), "RLE8 data ends in the middle of a literal run",
                   BitmapError::Why::Unreadable, false});
  cases.push_back({"RLE4 cut in a literal run", rle(4, {0, 5, 0x12, 0x30}), "RLE4 data ends in the middle of a literal run",
                   BitmapError::Why::Unreadable, false});
  cases.push_back({"RLE8 cut in a move", rle(8, {0, 2, 1}), "ends in the middle of a move", BitmapError::Why::Unreadable, false});
  cases.push_back({"RLE8 beyond the palette", rle(8, {1, 9, 0, 1}), "uses palette entry 9 of 4", BitmapError::Why::Unreadable, false});
  cases.push_back({"RLE4 beyond the palette", rle(4, {0, 3, 0x1F, 0x20, 0, 1}), "its pixel at 1, 2 uses palette entry 15 of 4",
                   BitmapError::Why::Unreadable, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      decode_bmp(c.bytes, "broken.bmp");
      ADD_FAILURE() << "decoded";
    } catch (const BitmapError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.says));
      EXPECT_EQ(e.why, c.why);
      if (c.why == BitmapError::Why::Unreadable)
        EXPECT_THAT(e.what(), HasSubstr("bitmap 'broken.bmp' is of a kind gaugehost cannot read ("));
    }
    bool header_threw = false;
    try {
      read_bmp_info(std::span(c.bytes).first(std::min(c.bytes.size(), kBmpHeadBytes)), c.bytes.size(), "broken.bmp");
    } catch (const BitmapError&) {
      header_threw = true;
    }
    EXPECT_EQ(header_threw, c.header_refuses);
  }
}

// The last row may lack its padding (some writers leave it out); an RLE picture may end without
// its end-of-picture mark once every row is done; bytes after that mark are not read.
TEST(Bmp, AcceptsWhatWritersLeaveOffTheEnd) {
  std::vector<uint8_t> b = direct(24).bytes();
  b.pop_back();  // the bottom row comes first: the last stored row is the top one, 15 bytes and 1 of padding
  EXPECT_EQ(decode_bmp(b, "short.bmp"), expected());

  BmpFile f = palettised(8);
  f.compression = 1;
  f.height = 1;
  f.pixels = {5, 2, 0, 0};  // one row, its end mark, no end-of-picture mark
  const Image one = decode_bmp(f.bytes(), "rle.bmp");
  for (int x = 0; x < 5; ++x) EXPECT_EQ(one.at(x, 0), kColours[2]);
  f.pixels = {5, 2, 0, 1, 0xFF, 0xFF, 0xFF};  // after the end-of-picture mark
  EXPECT_EQ(decode_bmp(f.bytes(), "rle.bmp"), one);
}

// Run-length data past a row's end or past the picture, read as Windows reads it (and as
// ImageMagick writes it, encoding each row to its padded length): what lies outside is dropped.
TEST(Bmp, DropsRunLengthPixelsOutsideThePicture) {
  constexpr Rgb kGrey{7, 7, 7};
  BmpFile f = palettised(8);
  f.compression = 1;
  f.palette[0] = kGrey;
  f.pixels = {7, 1, 0, 0,                       // bottom row: a run of 7 in 5 pixels
              0, 6, 1, 2, 3, 1, 2, 3,           // middle row: a literal run of 6
              0, 2, 9, 1,                       // a move by 9 stops at the row's end, one row up
              2, 2,                             // a run there, past the end
              0, 0,                             // end of the top row: the picture is done
              5, 3, 0, 1};                      // not read
  Image im(5, 3, kGrey);
  for (int x = 0; x < 5; ++x) im.set(x, 2, kColours[1]);
  for (int x = 0; x < 5; ++x) im.set(x, 1, kColours[1 + x % 3]);
  EXPECT_EQ(decode_bmp(f.bytes(), "rle8.bmp"), im);

  // RLE4, a run and a literal run starting on an odd pixel; a move past the last row ends it.
  f = palettised(4);
  f.compression = 2;
  f.pixels = {1, 0x30, 6, 0x12, 0, 0, 0, 2, 3, 0, 0, 5, 0x23, 0x12, 0x30, 0, 0, 2, 0, 5};
  Image four(5, 3, kColours[0]);
  four.set(0, 2, kColours[3]);
  for (int x = 1; x < 5; ++x) four.set(x, 2, kColours[x % 2 ? 1 : 2]);
  for (int x = 3; x < 5; ++x) four.set(x, 1, kColours[x == 3 ? 2 : 3]);
  EXPECT_EQ(decode_bmp(f.bytes(), "rle4.bmp"), four);
}

class BmpFiles : public ::testing::Test {
 protected:
  // A folder of this process's own: other test processes (and worktrees) run beside it.
  std::string dir = ::testing::TempDir() + "bmp_files_" + std::to_string(::getpid()) + "/";
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir + name;
  }
  static BitmapError::Why why_of(const std::function<void()>& f, std::string& message) {
    try {
      f();
    } catch (const BitmapError& e) {
      message = e.what();
      return e.why;
    }
    ADD_FAILURE() << "read";
    return BitmapError::Why::Unreadable;
  }
};

TEST_F(BmpFiles, ReadsAFileAsItsBytesAndSaysWhatIsMissing) {
  const std::string rle = [&] {
    BmpFile f = palettised(8);
    f.compression = 1;
    f.pixels = rle8();
    return write("rle8.bmp", f.bytes());
  }();
  const Image from_bytes = [&] {
    std::ifstream in(rle, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
    return decode_bmp(b, rle);
  }();
  EXPECT_EQ(read_bmp_file(rle), from_bytes);
  const BmpInfo info = read_bmp_file_info(rle);
  EXPECT_EQ(info.width, 5);
  EXPECT_EQ(info.compression, 1u);

  std::string message;
  EXPECT_EQ(why_of([&] { read_bmp_file(dir + "none.bmp"); }, message), BitmapError::Why::Missing);
  EXPECT_EQ(message, "bitmap '" + dir + "none.bmp' is not found");
  EXPECT_EQ(why_of([&] { read_bmp_file_info(dir); }, message), BitmapError::Why::Missing);
  EXPECT_THAT(message, HasSubstr("is not a file"));

  // The headers of a picture whose pixels are damaged read; the picture does not.
  BmpFile broken = palettised(8);
  broken.compression = 1;
  broken.pixels = {1, 9, 0, 1};
  const std::string bad = write("bad.bmp", broken.bytes());
  EXPECT_EQ(read_bmp_file_info(bad).width, 5);
  EXPECT_EQ(why_of([&] { read_bmp_file(bad); }, message), BitmapError::Why::Unreadable);
  EXPECT_THAT(message, HasSubstr("bitmap '" + bad + "' is of a kind gaugehost cannot read (its pixel at 0, 2 uses palette entry 9 of 4)"));

  // A header that claims a huge picture is refused before anything of that size is read or made.
  BmpFile huge = direct(24);
  huge.width = huge.height = 30000;
  const std::string big = write("huge.bmp", huge.bytes());
  EXPECT_EQ(why_of([&] { read_bmp_file(big); }, message), BitmapError::Why::TooLarge);
  EXPECT_THAT(message, HasSubstr("is 30000 x 30000 pixels"));
}

// Files as netpbm's ppmtobmp writes them (a dependency of the live window's tests): 1, 4, 8 and
// 24 bits, with the 40-byte header and with the OS/2 12-byte one.
TEST_F(BmpFiles, ReadsWhatPpmtobmpWrites) {
  // Four colours (two for 1 bit), as a plain PPM.
  const auto ppm = [&](int colours) {
    std::string text = "P3\n5 3\n255\n";
    for (const auto& row : kIndex)
      for (uint8_t i : row) {
        const Rgb c = kColours[i % colours];
        text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\n";
      }
    return write("in" + std::to_string(colours) + ".ppm", std::vector<uint8_t>(text.begin(), text.end()));
  };
  struct Case {
    const char* options;
    int colours;
    int bits;
    uint32_t header;
  };
  for (const Case& c : {Case{"-bpp 1", 2, 1, 40}, Case{"-bpp 4", 4, 4, 40}, Case{"-bpp 8", 4, 8, 40}, Case{"-bpp 24", 4, 24, 40},
                        Case{"-os2 -bpp 4", 4, 4, 12}, Case{"-os2 -bpp 24", 4, 24, 12}}) {
    SCOPED_TRACE(c.options);
    const std::string out = dir + "ppmtobmp.bmp";
    const std::string command = std::string("ppmtobmp ") + c.options + " " + ppm(c.colours) + " >" + out + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (netpbm is installed by scripts/deps.sh)";
    const BmpInfo info = read_bmp_file_info(out);
    EXPECT_EQ(info.bits_per_pixel, c.bits);
    EXPECT_EQ(info.header_size, c.header);
    EXPECT_EQ(read_bmp_file(out), expected(c.colours));
  }
}

// Files ImageMagick wrote (tests/core/bitmaps, 13 by 7 pixels), each beside the 24-bit file it
// writes of its own reading of it (convert FILE -type truecolor BMP3:FILE-as-24.bmp): RLE8 that
// encodes each row to its padded length, 5-6-5 masks in a 124-byte header, 4-bit palettised;
// and 32-bit with alpha in a 124-byte header beside the 24-bit file it was made from.
TEST(Bmp, ReadsWhatImageMagickWritesAsImageMagickReadsIt) {
  const std::string dir = std::string(ZEL_SOURCE_DIR) + "/tests/core/bitmaps/imagemagick-";
  const std::pair<const char*, const char*> pairs[] = {
      {"rle8", "rle8-as-24"}, {"565", "565-as-24"}, {"4", "4-as-24"}, {"argb-v5", "24"}};
  for (const auto& [file, reference] : pairs) {
    SCOPED_TRACE(file);
    const Image got = read_bmp_file(dir + file + ".bmp"), want = read_bmp_file(dir + reference + ".bmp");
    EXPECT_EQ(got.width(), 13);
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(read_bmp_file_info(dir + "rle8.bmp").kind(), "8-bit palettised RLE8, bottom-up, 40-byte header");
  EXPECT_EQ(read_bmp_file_info(dir + "565.bmp").kind(), "16-bit 5-6-5, bottom-up, 124-byte header");
}

TEST(PictureLimit, HoldsWindowsGaugesAndResizedPictures) {
  struct Case {
    int64_t w, h;
    bool refused;
  };
  for (const Case& c : {Case{16384, 1024, false}, Case{4096, 4096, false}, Case{16385, 1, true}, Case{1, 16385, true},
                        Case{4097, 4096, true}, Case{100000, 100000, true}, Case{0, 100000, true}, Case{0, 0, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    bool refused = false;
    try {
      require_picture_size(c.w, c.h, "the window");
    } catch (const PictureTooLarge& e) {
      refused = true;
      EXPECT_EQ(std::string(e.what()), "the window is " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                                           " pixels, more than gaugehost draws (at most 16384 pixels a side and "
                                           "16777216 pixels in all)");
    }
    EXPECT_EQ(refused, c.refused);
  }
  // A resize to a huge size is refused before any picture of it is made.
  EXPECT_THROW(resample(Image(2, 2), 100000, 100000), PictureTooLarge);
  EXPECT_THROW(resample(Image(2, 2), 4097, 4096), PictureTooLarge);
  EXPECT_EQ(resample(Image(2, 1, {9, 9, 9}), 16384, 1).at(16383, 0), (Rgb{9, 9, 9}));
  // A placed gauge: given both sides, or its height worked out from a width on a tall gauge,
  // which would overflow an int.
  EXPECT_THROW(place_gauge(0, 0, 100, 100, 100000, 100000), PictureTooLarge);
  EXPECT_THROW(place_gauge(0, 0, 1, 16000, 16000, {}), PictureTooLarge);
  EXPECT_THROW(place_gauge(0, 0, 1, 1 << 30, 1 << 30, {}), PictureTooLarge);
  EXPECT_EQ(place_gauge(0, 0, 100, 50, 4000, {}).height, 2000);
}

}  // namespace
}  // namespace zel::host
