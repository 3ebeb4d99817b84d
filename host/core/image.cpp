#include "image.h"

#include "bytes.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_UTF8
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace zel::host {

void Image::draw(const Image& p, int x, int y, bool black_unpainted) {
  for (int sy = 0; sy < p.height(); ++sy)
    for (int sx = 0; sx < p.width(); ++sx) {
      const Rgb c = p.at(sx, sy);
      if (black_unpainted && c == kPureBlack) continue;
      set(x + sx, y + sy, c);
    }
}

Dib decode_dib(std::span<const uint8_t> data) {
  const Bytes b(data);
  Dib d;
  const uint32_t header = b.u32(0, "bitmap header size");
  if (header != 40) throw FormatError("bitmap header is " + std::to_string(header) + " bytes, not 40");
  const int32_t w = static_cast<int32_t>(b.u32(4, "bitmap width"));
  const int32_t h = static_cast<int32_t>(b.u32(8, "bitmap height"));
  const uint16_t planes = b.u16(12, "bitmap planes");
  d.bits_per_pixel = b.u16(14, "bitmap depth");
  d.compression = b.u32(16, "bitmap compression");
  uint32_t colours = b.u32(32, "bitmap palette size");
  if (w <= 0 || h == 0 || w > 16384 || h > 16384 || h < -16384)
    throw FormatError("bitmap size " + std::to_string(w) + " by " + std::to_string(h) + " is not plausible");
  if (planes != 1) throw FormatError("bitmap has " + std::to_string(planes) + " planes, not 1");
  if (d.compression != 0) throw FormatError("bitmap is compressed (method " + std::to_string(d.compression) + ")");
  if (d.bits_per_pixel != 8 && d.bits_per_pixel != 24)
    throw FormatError("bitmap has " + std::to_string(d.bits_per_pixel) + " bits per pixel, not 8 or 24");
  if (d.bits_per_pixel == 8 && colours == 0) colours = 256;
  if (d.bits_per_pixel == 24) colours = 0;
  if (colours > 256) throw FormatError("bitmap palette has " + std::to_string(colours) + " entries");
  d.palette_entries = colours;
  d.bottom_up = h > 0;
  const int height = h > 0 ? h : -h;
  const uint64_t stride = (static_cast<uint64_t>(w) * d.bits_per_pixel / 8 + 3) & ~3ull;
  const uint64_t pixels = 40 + 4ull * colours;
  b.slice(pixels, stride * height, "bitmap pixels");
  d.image = Image(w, height);
  for (int row = 0; row < height; ++row) {
    const int y = d.bottom_up ? height - 1 - row : row;
    const uint64_t line = pixels + stride * row;
    for (int x = 0; x < w; ++x) {
      Rgb c;
      if (d.bits_per_pixel == 8) {
        const uint8_t i = b.u8(line + x, "bitmap pixel");
        if (i >= colours) throw FormatError("bitmap pixel uses palette entry " + std::to_string(i) + " of " + std::to_string(colours));
        const uint64_t p = 40 + 4ull * i;
        c = {b.u8(p + 2, "palette"), b.u8(p + 1, "palette"), b.u8(p, "palette")};
      } else {
        const uint64_t p = line + 3ull * x;
        c = {b.u8(p + 2, "bitmap pixel"), b.u8(p + 1, "bitmap pixel"), b.u8(p, "bitmap pixel")};
      }
      d.image.set(x, y, c);
    }
  }
  return d;
}

bool write_png(const std::string& path, const Image& image) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(image.width()) * image.height() * 3);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const Rgb c = image.at(x, y);
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  return stbi_write_png(path.c_str(), image.width(), image.height(), 3, rgb.data(), image.width() * 3) != 0;
}

Image read_png(const std::string& path) {
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (!px) throw FormatError("cannot read picture " + path + ": " + stbi_failure_reason());
  Image out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 3;
      out.set(x, y, {p[0], p[1], p[2]});
    }
  stbi_image_free(px);
  return out;
}

}  // namespace zel::host
