// Bitmap files as paint programs write them, for panel window backgrounds: one decoder, bounded
// on any input. It reads the 12-byte core header and the 40-, 52-, 56-, 108- and 124-byte
// information headers; 1-, 4- and 8-bit palettised pixels, uncompressed or (8 and 4 bits)
// run-length encoded; 16-bit (555, or any red, green and blue masks); 24-bit; 32-bit (8 bits a
// channel, or masks); rows bottom-up or top-down. An alpha channel is not used: the panel
// system draws a background opaque.
//
// Bounded: every read from the file is checked against its size, no picture larger than the
// host's picture limit is decoded, and every loop over the pixel data ends within the data or
// the pixel count. The header alone (read_bmp_info) tells the size and kind without the pixels.
//
// The module resources' bitmaps are not read here: a module's own pictures must be what
// read_dib_header (image.h) accepts, uncompressed 8 or 24 bits, and the module checks say so.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "errors.h"
#include "image.h"

namespace zel::host {

// The largest picture gaugehost decodes, lays out or draws for a panel: at most kMaxPictureSide
// pixels a side and kMaxPicturePixels in all (48 MiB as RGB). A window background, a window's
// design size, a placed gauge and a resized window picture are each held to it.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 24;

// A picture larger than the limit: the message gives its size and the limit.
struct PictureTooLarge : FormatError {
  using FormatError::FormatError;
};
// "W x H pixels, more than gaugehost draws (at most ...)".
std::string picture_limit_text(uint64_t width, uint64_t height);
// Whether width by height is within the limit; sizes of 0 or less are the caller's to judge.
bool within_picture_limit(int64_t width, int64_t height);
// Throws PictureTooLarge ("WHAT is W x H pixels, more than gaugehost draws ...") where width by
// height is not within the limit.
void require_picture_size(int64_t width, int64_t height, const std::string& what);

// A bitmap that cannot be used, and why: the file is not there (or cannot be opened), it is of
// a kind or in a state the decoder cannot read, or it is larger than the picture limit.
struct BitmapError : FormatError {
  enum class Why { Missing, Unreadable, TooLarge };
  // The message names the bitmap `name`: "bitmap 'NAME' is not found", "... is of a kind
  // gaugehost cannot read (DETAIL)", "... is W x H pixels, more than gaugehost draws (...)";
  // `detail` is what it says of it without the name ("not found", "its RLE8 data ends ...",
  // "W x H pixels, more than ...").
  BitmapError(Why why, const std::string& name, const std::string& detail);
  Why why;
  std::string detail;
};

// What a bitmap file's headers say, checked against the file's size.
struct BmpInfo {
  int width = 0, height = 0;
  int bits_per_pixel = 0;
  uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit masks
  uint32_t header_size = 0;  // 12, 40, 52, 56, 108 or 124
  bool top_down = false;
  uint32_t palette_entries = 0;            // the colours the pixels may use (1, 4 and 8 bits)
  uint64_t palette_offset = 0;             // in the file; entries of 3 bytes (12-byte header) or 4
  uint32_t masks[3] = {};                  // red, green, blue (16 and 32 bits)
  uint64_t pixel_offset = 0, pixel_bytes = 0;  // the pixel data, in the file

  // "8-bit palettised, RLE8, bottom-up, 40-byte header".
  std::string kind() const;
};

// The first bytes of a file that read_bmp_info needs: the file header, the largest information
// header and the three masks that may follow the 40-byte one.
inline constexpr size_t kBmpHeadBytes = 14 + 124 + 12;

// Reads and checks the headers from `head`, the file's first kBmpHeadBytes bytes (all of it where
// the file is shorter); `file_size` is the whole file's. The pixels are not looked at. Throws
// BitmapError (Unreadable or TooLarge), its message naming the bitmap `name`.
BmpInfo read_bmp_info(std::span<const uint8_t> head, uint64_t file_size, const std::string& name);

// Decodes a whole bitmap file's bytes. Throws BitmapError (Unreadable or TooLarge) naming `name`.
Image decode_bmp(std::span<const uint8_t> file, const std::string& name);

// The headers of the bitmap file at `path`, reading no more of it than they take. Throws
// BitmapError (Missing, Unreadable or TooLarge).
BmpInfo read_bmp_file_info(const std::string& path);
// The bitmap file at `path`, decoded, reading from it only the headers, the palette and the
// pixel data. Throws BitmapError (Missing, Unreadable or TooLarge).
Image read_bmp_file(const std::string& path);

}  // namespace zel::host
