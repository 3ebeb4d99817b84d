/*
 * Turns a canvas into the bytes of an uncompressed BMP, and keeps the list of gauges whose
 * pictures can be drawn. Constructing a Registration appends to that list, and draw_gauge searches
 * it by name and collects the matching gauge's pictures in memory, keyed by id. A repeated id or
 * an unregistered gauge throws.
 */
#include <map>
#include <stdexcept>
#include <string>

#include "picgen.h"

namespace picgen {
namespace {

void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

}  // namespace

std::vector<uint8_t> encode_bmp(const Canvas& c, Depth depth) {
  const uint32_t w = c.width(), h = c.height();
  const uint32_t bpp = depth == Depth::Palette8 ? 8 : 24;
  // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes, so the stride
  // is 16.
  const uint32_t stride = (w * bpp / 8 + 3) & ~3u;
  const uint32_t palette_bytes = depth == Depth::Palette8 ? 256 * 4 : 0;
  const uint32_t offset = 14 + 40 + palette_bytes;

  std::vector<Rgb> palette;
  std::map<uint32_t, uint8_t> index;
  if (depth == Depth::Palette8) {
    for (Rgb p : c.pixels()) {
      const uint32_t key = p.r << 16 | p.g << 8 | p.b;
      if (index.count(key)) continue;
      // Checked before the insertion, so the highest index is 255 and fits the uint8_t.
      if (palette.size() == 256) throw std::runtime_error("picture has more than 256 colours");
      index[key] = static_cast<uint8_t>(palette.size());
      palette.push_back(p);
    }
  }

  std::vector<uint8_t> b;
  b.reserve(offset + stride * h);
  b.push_back('B');
  b.push_back('M');
  put32(b, offset + stride * h);
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);         // biSize
  put32(b, w);          // biWidth
  put32(b, h);          // biHeight, positive: rows bottom-up
  put16(b, 1);          // biPlanes
  put16(b, bpp);        // biBitCount
  put32(b, 0);          // biCompression: BI_RGB
  put32(b, stride * h); // biSizeImage
  put32(b, 2835);       // 72 dpi
  put32(b, 2835);
  put32(b, depth == Depth::Palette8 ? 256 : 0);  // biClrUsed
  put32(b, 0);                                   // biClrImportant
  if (depth == Depth::Palette8)
    for (size_t i = 0; i < 256; ++i) {
      // Unused entries are filled too, because the pixel offset and biClrUsed count on a full
      // table of 256.
      const Rgb p = i < palette.size() ? palette[i] : Rgb{};
      b.push_back(p.b), b.push_back(p.g), b.push_back(p.r), b.push_back(0);
    }
  for (uint32_t row = 0; row < h; ++row) {
    // The canvas's last row goes first: with h = 3, row 0 reads y = 2.
    const int y = static_cast<int>(h - 1 - row);
    const size_t start = b.size();
    for (uint32_t x = 0; x < w; ++x) {
      const Rgb p = c.at(static_cast<int>(x), y);
      if (depth == Depth::Palette8)
        b.push_back(index[p.r << 16 | p.g << 8 | p.b]);
      else
        b.push_back(p.b), b.push_back(p.g), b.push_back(p.r);
    }
    b.resize(start + stride, 0);
  }
  return b;
}

// A function-local static is built on first use, so a Registration in another file can run during
// static initialisation, whatever the order.
std::vector<GaugePictures>& registry_storage() {
  static std::vector<GaugePictures> r;
  return r;
}
const std::vector<GaugePictures>& registry() { return registry_storage(); }
Registration::Registration(GaugePictures g) { registry_storage().push_back(g); }

std::map<uint32_t, Picture> draw_gauge(std::string_view gauge) {
  struct MemorySink : PictureSink {
    std::map<uint32_t, Picture> out;
    void add(uint32_t id, const Canvas& c, Depth d) override {
      if (!out.emplace(id, Picture{c, d}).second) throw std::runtime_error("picture id drawn twice");
    }
  } sink;
  for (auto& g : registry())
    if (gauge == g.gauge) {
      g.draw(sink);
      return std::move(sink.out);
    }
  throw std::runtime_error("no pictures registered for gauge " + std::string(gauge));
}

}  // namespace picgen
