#include "bmp.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bytes.h"
#include "device_names.h"

namespace zel::host {
namespace {

// Compression methods of the information header.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5;
constexpr uint32_t kBiAlphaBitfields = 6;

constexpr uint64_t kFileHeader = 14;  // "BM", file size, two reserved words, pixel offset

[[noreturn]] void unreadable(const std::string& name, const std::string& what) {
  throw BitmapError(BitmapError::Why::Unreadable, name, what);
}

std::string n(uint64_t v) { return std::to_string(v); }

// Bytes of one row of `width` pixels of `bits` each, padded to a whole 32-bit word.
uint64_t stride_of(uint64_t width, int bits) { return (width * static_cast<uint64_t>(bits) + 31) / 32 * 4; }

// The most bytes of run-length data a picture needs: a run of one pixel is two bytes (for each
// pixel of a row padded to whole words, as some writers encode it), and each row ends with a
// two-byte mark. Data beyond that is never read.
uint64_t rle_cap(const BmpInfo& i) { return 2 * (static_cast<uint64_t>(i.width) + 8) * i.height + 2ull * i.height + 16; }

// One colour channel under a bit mask, as 0..255 the way Windows widens it: a channel of fewer
// than 8 bits has its bits repeated below it (5 bits abcde become abcdeabc), one of more keeps
// its top 8.
struct Channel {
  uint32_t mask = 0;
  int shift = 0, bits = 8;
  uint8_t operator()(uint32_t px) const {
    const uint32_t v = (px & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    uint32_t out = 0;
    for (int at = 8 - bits; at > -bits; at -= bits) out |= at >= 0 ? v << at : v >> -at;
    return static_cast<uint8_t>(out);
  }
};
Channel channel_of(uint32_t mask) { return {mask, std::countr_zero(mask), std::popcount(mask)}; }

// Red, green and blue masks of a 16- or 32-bit bitmap must each be one run of bits, within the
// pixel, not sharing a bit.
void check_masks(const uint32_t (&m)[3], int bits, const std::string& name) {
  static const char* const kNames[] = {"red", "green", "blue"};
  const uint64_t pixel = (uint64_t{1} << bits) - 1;
  for (int i = 0; i < 3; ++i) {
    const uint32_t v = m[i];
    if (v == 0) unreadable(name, std::string("its ") + kNames[i] + " mask is 0");
    if (v > pixel) unreadable(name, std::string("its ") + kNames[i] + " mask " + hex(v) + " lies outside a " + n(bits) + "-bit pixel");
    const uint32_t run = v >> std::countr_zero(v);
    if ((run & (run + 1)) != 0) unreadable(name, std::string("its ") + kNames[i] + " mask " + hex(v) + " is not one run of bits");
  }
  if ((m[0] & m[1]) || (m[0] & m[2]) || (m[1] & m[2]))
    unreadable(name, "its colour masks " + hex(m[0]) + ", " + hex(m[1]) + ", " + hex(m[2]) + " share bits");
}

// A compression method the decoder does not read, for messages, named as paint programs name it.
std::string compression_text(uint32_t c) {
  switch (c) {
    case kBiJpeg: return "its pixels are JPEG-compressed";
    case kBiPng: return "its pixels are PNG-compressed";
    case kBiAlphaBitfields: return "its pixels use alpha bit masks (compression 6)";
    default: return "compression method " + n(c);
  }
}

// Where a stored row of the picture lands: stored rows run bottom-up unless the height was negative.
int picture_row(const BmpInfo& i, uint64_t stored) {
  return i.top_down ? static_cast<int>(stored) : i.height - 1 - static_cast<int>(stored);
}

class Palette {
 public:
  Palette(const BmpInfo& info, std::span<const uint8_t> bytes, const std::string& name) : name_(name) {
    const size_t entry = info.header_size == 12 ? 3 : 4;
    colours_.reserve(info.palette_entries);
    for (uint32_t k = 0; k < info.palette_entries; ++k) {
      const uint8_t* p = bytes.data() + k * entry;  // read_bmp_info has checked the palette lies in the file
      colours_.push_back({p[2], p[1], p[0]});
    }
  }
  Rgb operator()(uint32_t index, int x, int y) const {
    if (index >= colours_.size())
      unreadable(name_, "its pixel at " + n(x) + ", " + n(y) + " uses palette entry " + n(index) + " of " + n(colours_.size()));
    return colours_[index];
  }
  Rgb first() const { return colours_.empty() ? Rgb{} : colours_[0]; }

 private:
  std::string name_;
  std::vector<Rgb> colours_;
};

Image decode_uncompressed(const BmpInfo& info, const Palette& palette, std::span<const uint8_t> data) {
  Image im(info.width, info.height);
  const uint64_t stride = stride_of(static_cast<uint64_t>(info.width), info.bits_per_pixel);
  const int bits = info.bits_per_pixel;
  const Channel r = channel_of(info.masks[0]), g = channel_of(info.masks[1]), b = channel_of(info.masks[2]);
  for (int stored = 0; stored < info.height; ++stored) {
    // read_bmp_info has checked that every row's pixels (the last row's padding aside) are in `data`.
    const uint8_t* row = data.data() + stride * static_cast<uint64_t>(stored);
    const int y = picture_row(info, static_cast<uint64_t>(stored));
    Rgb* out = im.row(y);
    for (int x = 0; x < info.width; ++x) {
      switch (bits) {
        case 1: out[x] = palette((row[x >> 3] >> (7 - (x & 7))) & 1, x, y); break;
        case 4: out[x] = palette((row[x >> 1] >> (x & 1 ? 0 : 4)) & 15, x, y); break;
        case 8: out[x] = palette(row[x], x, y); break;
        case 16: {
          const uint32_t px = row[2 * x] | row[2 * x + 1] << 8;
          out[x] = {r(px), g(px), b(px)};
          break;
        }
        case 24: out[x] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]}; break;
        default: {
          const uint8_t* p = row + 4ull * x;
          const uint32_t px = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
          out[x] = {r(px), g(px), b(px)};
        }
      }
    }
  }
  return im;
}

// Run-length encoded 8- or 4-bit pixels: pairs of bytes, a run (count, index or two indices
// taking turns) or an escape (0, then 0 end of row, 1 end of picture, 2 a move by the next two
// bytes, or 3 and more that many indices as they stand, padded to a pair of bytes). As Windows
// reads them: pixels past a row's end are dropped (writers that encode each row to its padded
// length put some there), a move stops at the row's end, and the picture ends at its last row,
// whatever data follows. Pixels the data moves over are palette entry 0. Data that ends before
// the picture does, or in the middle of a code, is a cut file. Every step reads at least two
// bytes and writes at most the row's pixels, so the loop ends within the data.
Image decode_rle(const BmpInfo& info, const Palette& palette, std::span<const uint8_t> data, const std::string& name) {
  const bool four = info.compression == kBiRle4;
  const char* const method = four ? "RLE4" : "RLE8";
  Image im(info.width, info.height, palette.first());
  const uint64_t w = static_cast<uint64_t>(info.width), h = static_cast<uint64_t>(info.height);
  uint64_t x = 0, row = 0, at = 0;  // row < h and x <= w throughout
  const auto cut = [&](const char* what) {
    unreadable(name, std::string("its ") + method + " data ends " + what + " at stored row " + n(row) + ", column " + n(x));
  };
  const auto put = [&](uint32_t index) {
    const int px = static_cast<int>(x), py = picture_row(info, row);
    im.row(py)[px] = palette(index, px, py);
    ++x;
  };
  for (;;) {
    if (at + 2 > data.size()) {
      if (row == h - 1 && x == w) break;  // the last pixel written, only the end marks left out
      cut("before the picture does");
    }
    const uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      const uint64_t shown = std::min<uint64_t>(count, w - x);
      for (uint32_t k = 0; k < shown; ++k) put(four ? (k & 1 ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of row
      x = 0;
      if (++row == h) break;
      continue;
    }
    if (value == 1) break;  // end of picture
    if (value == 2) {       // a move right and up (on to later stored rows)
      if (data.size() - at < 2) cut("in the middle of a move");
      x = std::min<uint64_t>(x + data[at], w);
      row += data[at + 1];
      at += 2;
      if (row >= h) break;
      continue;
    }
    const uint64_t bytes = ((four ? (value + 1u) / 2 : value) + 1) & ~uint64_t{1};  // padded to a pair
    if (data.size() - at < bytes) cut("in the middle of a literal run");
    const uint64_t shown = std::min<uint64_t>(value, w - x);
    for (uint32_t k = 0; k < shown; ++k) {
      const uint8_t byte = data[at + (four ? k / 2 : k)];
      put(four ? (k & 1 ? byte & 15 : byte >> 4) : byte);
    }
    at += bytes;
  }
  return im;
}

Image decode_parts(const BmpInfo& info, std::span<const uint8_t> palette_bytes, std::span<const uint8_t> pixels,
                   const std::string& name) {
  const Palette palette(info, palette_bytes, name);
  if (info.compression == kBiRle8 || info.compression == kBiRle4) return decode_rle(info, palette, pixels, name);
  return decode_uncompressed(info, palette, pixels);
}

uint64_t palette_bytes(const BmpInfo& i) { return static_cast<uint64_t>(i.palette_entries) * (i.header_size == 12 ? 3 : 4); }

// Opens `path` for reading, or throws BitmapError (Missing). A name that is not a plain file (a
// folder, or a device such as COM1) is not opened: reading a device could wait for ever.
std::ifstream open_bitmap(const std::string& path) {
  if (const std::string device = device_named(path); !device.empty())
    throw BitmapError(BitmapError::Why::Missing, path, "not a file: " + device + " is the name of a device");
  // The name is UTF-8, whatever the system's code page: on Windows the path is opened by its
  // wide name.
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(file, ec);
  const auto missing = [&](const char* what) { throw BitmapError(BitmapError::Why::Missing, path, what); };
  if (!std::filesystem::exists(st)) missing("not found");
  if (!std::filesystem::is_regular_file(st)) missing("not a file (a folder or a device)");
  std::ifstream in(file, std::ios::binary);
  if (!in) missing("not readable (it cannot be opened)");
  return in;
}

// `n` bytes of the file from `offset` (checked by read_bmp_info to lie inside it).
std::vector<uint8_t> read_at(std::ifstream& in, uint64_t offset, uint64_t n, const std::string& path) {
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  if (n == 0) return bytes;
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
  if (!in || static_cast<uint64_t>(in.gcount()) != n)
    throw BitmapError(BitmapError::Why::Missing, path, "not readable (it changed or failed while being read)");
  return bytes;
}

struct OpenBitmap {
  std::ifstream in;
  BmpInfo info;
};

OpenBitmap open_with_info(const std::string& path) {
  OpenBitmap b{open_bitmap(path), {}};
  b.in.seekg(0, std::ios::end);
  const std::streamoff end = b.in.tellg();
  if (end < 0) throw BitmapError(BitmapError::Why::Missing, path, "not readable (its size is unknown)");
  const uint64_t size = static_cast<uint64_t>(end);
  const std::vector<uint8_t> head = read_at(b.in, 0, std::min<uint64_t>(size, kBmpHeadBytes), path);
  b.info = read_bmp_info(head, size, path);
  return b;
}

std::string bitmap_message(BitmapError::Why why, const std::string& name, const std::string& detail) {
  const std::string bitmap = "bitmap '" + name + "' ";
  if (why == BitmapError::Why::Unreadable) return bitmap + "is of a kind gaugehost cannot read (" + detail + ")";
  return bitmap + "is " + detail;
}

}  // namespace

BitmapError::BitmapError(Why why, const std::string& name, const std::string& detail)
    : FormatError(bitmap_message(why, name, detail)), why(why), detail(detail) {}

std::string picture_limit_text(uint64_t width, uint64_t height) {
  return n(width) + " x " + n(height) + " pixels, more than gaugehost draws (at most " + n(kMaxPictureSide) +
         " pixels a side and " + n(kMaxPicturePixels) + " pixels in all)";
}

bool within_picture_limit(int64_t width, int64_t height) {
  return width <= kMaxPictureSide && height <= kMaxPictureSide &&
         (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPicturePixels);
}

void require_picture_size(int64_t width, int64_t height, const std::string& what) {
  if (!within_picture_limit(width, height))
    throw PictureTooLarge(what + " is " + picture_limit_text(static_cast<uint64_t>(width), static_cast<uint64_t>(height)));
}

std::string BmpInfo::kind() const {
  std::string s = n(bits_per_pixel) + "-bit";
  if (bits_per_pixel <= 8) s += " palettised";
  if (compression == kBiRle8) s += " RLE8";
  if (compression == kBiRle4) s += " RLE4";
  if (bits_per_pixel == 16 || bits_per_pixel == 32)
    s += " " + n(std::popcount(masks[0])) + "-" + n(std::popcount(masks[1])) + "-" + n(std::popcount(masks[2]));
  return s + (top_down ? ", top-down" : ", bottom-up") + ", " + n(header_size) + "-byte header";
}

BmpInfo read_bmp_info(std::span<const uint8_t> head, uint64_t file_size, const std::string& name) {
  if (head.size() < 2 || head[0] != 'B' || head[1] != 'M') unreadable(name, "it does not begin with 'BM', as a bitmap file does");
  const Bytes b(head);
  const auto cut = [&](const char* what) {
    unreadable(name, std::string("the file is cut short in its ") + what + ": it has " + n(file_size) + " bytes");
  };
  if (!b.has(0, kFileHeader + 4)) cut("file header");
  BmpInfo i;
  const uint32_t pixel_offset = b.u32(10, "pixel offset");
  i.header_size = b.u32(14, "header size");
  const uint64_t h0 = kFileHeader;  // the information header's start
  int64_t width = 0, height = 0;
  uint32_t planes = 1, colours_used = 0, image_size = 0;
  switch (i.header_size) {
    case 12:
      if (!b.has(0, h0 + 12)) cut("header");
      width = b.u16(h0 + 4, "width");
      height = b.u16(h0 + 6, "height");
      planes = b.u16(h0 + 8, "planes");
      i.bits_per_pixel = b.u16(h0 + 10, "depth");
      break;
    case 40: case 52: case 56: case 108: case 124:
      if (!b.has(0, h0 + i.header_size)) cut("header");
      width = static_cast<int32_t>(b.u32(h0 + 4, "width"));
      height = static_cast<int32_t>(b.u32(h0 + 8, "height"));
      planes = b.u16(h0 + 12, "planes");
      i.bits_per_pixel = b.u16(h0 + 14, "depth");
      i.compression = b.u32(h0 + 16, "compression");
      image_size = b.u32(h0 + 20, "image size");
      colours_used = b.u32(h0 + 32, "colours used");
      break;
    case 16: case 64:
      unreadable(name, "it has an OS/2 2.x header of " + n(i.header_size) + " bytes");
    default:
      unreadable(name, "its header is " + n(i.header_size) + " bytes, not 12, 40, 52, 56, 108 or 124");
  }
  if (width <= 0) unreadable(name, "its width is " + std::to_string(width));
  if (height == 0 || height == INT32_MIN) unreadable(name, "its height is " + std::to_string(height));
  i.top_down = height < 0;
  height = height < 0 ? -height : height;
  if (!within_picture_limit(width, height))
    throw BitmapError(BitmapError::Why::TooLarge, name,
                      picture_limit_text(static_cast<uint64_t>(width), static_cast<uint64_t>(height)));
  i.width = static_cast<int>(width);
  i.height = static_cast<int>(height);
  if (planes != 1) unreadable(name, "it has " + n(planes) + " colour planes, not 1");

  const int bits = i.bits_per_pixel;
  const bool core = i.header_size == 12;
  const bool depth_ok = core ? (bits == 1 || bits == 4 || bits == 8 || bits == 24)
                             : (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
  if (!depth_ok) unreadable(name, "it has " + n(bits) + " bits per pixel");
  switch (i.compression) {
    case kBiRgb: break;
    case kBiRle8:
      if (bits != 8) unreadable(name, "RLE8 with " + n(bits) + " bits per pixel, not 8");
      break;
    case kBiRle4:
      if (bits != 4) unreadable(name, "RLE4 with " + n(bits) + " bits per pixel, not 4");
      break;
    case kBiBitfields:
      if (bits != 16 && bits != 32) unreadable(name, "bit masks with " + n(bits) + " bits per pixel, not 16 or 32");
      break;
    default: unreadable(name, compression_text(i.compression));
  }
  // Run-length data of a top-down bitmap (which Windows does not write) is read as it stands,
  // its first row the top one.

  // Bit masks: after a 40-byte header, three words; in a longer header, its words 10 to 12.
  uint64_t after_header = h0 + i.header_size;
  if (bits == 16) i.masks[0] = 0x7C00, i.masks[1] = 0x03E0, i.masks[2] = 0x001F;
  if (bits == 32) i.masks[0] = 0xFF0000, i.masks[1] = 0xFF00, i.masks[2] = 0xFF;
  if (i.compression == kBiBitfields) {
    if (i.header_size == 40) {
      if (!b.has(0, after_header + 12)) cut("colour masks");
      after_header += 12;
    }
    for (int k = 0; k < 3; ++k) i.masks[k] = b.u32(h0 + 40 + 4 * k, "colour mask");
    check_masks(i.masks, bits, name);
  }

  // The palette, of 2^bits entries or as many as the header says (1, 4 and 8 bits); for the
  // 12-byte header, as many as fit before the pixels.
  i.palette_offset = after_header;
  const uint64_t entry = core ? 3 : 4;
  if (bits <= 8) {
    const uint32_t full = 1u << bits;
    i.palette_entries = colours_used == 0 ? full : std::min(colours_used, full);
    if (core && pixel_offset > after_header)
      i.palette_entries = static_cast<uint32_t>(std::min<uint64_t>(full, (pixel_offset - after_header) / entry));
    if (i.palette_entries == 0) unreadable(name, "its palette has no colours");
  }
  const uint64_t palette_end = i.palette_offset + palette_bytes(i);
  if (palette_end > file_size) cut("palette");
  i.pixel_offset = pixel_offset == 0 ? palette_end : pixel_offset;
  if (i.pixel_offset < palette_end)
    unreadable(name, "its pixels start at offset " + n(i.pixel_offset) + ", inside its headers and palette, which end at " +
                         n(palette_end));
  if (i.pixel_offset >= file_size) cut("pixels");
  const uint64_t rest = file_size - i.pixel_offset;
  if (i.compression == kBiRle8 || i.compression == kBiRle4) {
    // The header's image size is the length of the run-length data: a file shorter is cut.
    if (image_size > rest)
      unreadable(name, "the file is cut short in its pixels: they take " + n(image_size) + " bytes from offset " +
                           n(i.pixel_offset) + ", and the file has " + n(file_size));
    i.pixel_bytes = std::min(image_size ? image_size : rest, rle_cap(i));
  } else {
    // Every row's pixels; the last row's padding may be left out.
    const uint64_t stride = stride_of(static_cast<uint64_t>(i.width), bits);
    i.pixel_bytes = stride * (static_cast<uint64_t>(i.height) - 1) + (static_cast<uint64_t>(i.width) * bits + 7) / 8;
    if (i.pixel_bytes > rest)
      unreadable(name, "the file is cut short in its pixels: they take " + n(i.pixel_bytes) + " bytes from offset " +
                           n(i.pixel_offset) + ", and the file has " + n(file_size));
  }
  return i;
}

Image decode_bmp(std::span<const uint8_t> file, const std::string& name) {
  const BmpInfo info = read_bmp_info(file.first(std::min(file.size(), kBmpHeadBytes)), file.size(), name);
  return decode_parts(info, file.subspan(info.palette_offset, palette_bytes(info)), file.subspan(info.pixel_offset, info.pixel_bytes),
                      name);
}

BmpInfo read_bmp_file_info(const std::string& path) { return open_with_info(path).info; }

Image read_bmp_file(const std::string& path) {
  OpenBitmap b = open_with_info(path);
  const std::vector<uint8_t> palette = read_at(b.in, b.info.palette_offset, palette_bytes(b.info), path);
  const std::vector<uint8_t> pixels = read_at(b.in, b.info.pixel_offset, b.info.pixel_bytes, path);
  return decode_parts(b.info, palette, pixels, path);
}

}  // namespace zel::host
