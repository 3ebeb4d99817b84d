/*
 * Moves pictures between Windows bitmaps, PNG files and the RGB Image, and draws, scales and
 * compares them. Bitmaps pass through read_dib_header, which checks sizes before decode_dib
 * touches a pixel; PNG files are read and written through stb. The encoders return bytes, empty on
 * failure, and the write functions pass those to save, which refuses empty data. stb's writer
 * takes its memory from the arena that t_arena points to, so a UseArena must be alive on the
 * thread during any compression. An animation compresses its frames on several threads, each with
 * its own arena, and then assembles the chunks in order.
 */
#include "image.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <cstdio>

#include "bytes.h"

namespace zel::host {
namespace {

// stb's compressor makes thousands of small allocations for each picture. From one thread's
// arena, which is rewound after each picture, they cost nothing and do not contend for the
// process heap when several frames compress at once.
class Arena {
 public:
  // Hands out memory from the current block and moves to the next when it runs out. Single pieces
  // are never given back; they last until rewind lets the blocks be used again or the arena goes.
  void* alloc(size_t n) {
    // Rounds up to a multiple of 16, so 20 becomes 32 and each piece starts at a multiple of 16
    // within its block.
    n = (n + 15) & ~size_t{15};
    if (n > left_) {
      const size_t size = std::max(n, kBlock);
      if (next_block_ < blocks_.size() && blocks_[next_block_].size >= size) {
        at_ = blocks_[next_block_].bytes.get();
      } else {
        // The next block is missing or too small for this request, so a new one goes in front of
        // it and the small one stays for later. Shifting the vector moves only the owning
        // pointers, not the bytes, so pieces already handed out keep their addresses.
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(next_block_), {std::make_unique<uint8_t[]>(size), size});
        at_ = blocks_[next_block_].bytes.get();
      }
      left_ = blocks_[next_block_].size;
      ++next_block_;
    }
    void* p = at_;
    at_ += n;
    left_ -= n;
    return p;
  }
  // Always copies to a new piece, leaving the old one unused until rewind. The arena does not
  // record the size of a piece, so the caller has to give the old size.
  void* grow(void* old, size_t old_size, size_t new_size) {
    void* p = alloc(new_size);
    if (old) std::memcpy(p, old, std::min(old_size, new_size));
    return p;
  }
  void rewind() {
    // Keeps the blocks for the next picture. With nothing left in the current block, the next
    // request starts again at the first one. Everything handed out before is then open to being
    // overwritten.
    next_block_ = 0;
    left_ = 0;
  }

 private:
  static constexpr size_t kBlock = size_t{4} << 20;
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
  };
  std::vector<Block> blocks_;
  size_t next_block_ = 0, left_ = 0;
  uint8_t* at_ = nullptr;
};

// The arena of the picture being compressed on this thread (a plain pointer: MinGW's
// thread_local objects with destructors are not safe to end with the thread).
thread_local Arena* t_arena = nullptr;

// Lends the thread an arena while it lives.
class UseArena {
 public:
  // Remembers the arena that was lent before, so that nested uses restore it in turn. t_arena
  // points into this object, which is why it cannot be copied.
  UseArena() : previous_(t_arena) { t_arena = &arena_; }
  ~UseArena() { t_arena = previous_; }
  UseArena(const UseArena&) = delete;
  UseArena& operator=(const UseArena&) = delete;

 private:
  Arena arena_;
  Arena* previous_;
};

}  // namespace
}  // namespace zel::host

// These have to be defined before the stb header, which otherwise falls back on malloc. They use
// t_arena without a test, so calling stb's writer with no UseArena alive would go through a null
// pointer. stb's reader has its own allocation macros and is not affected.
#define STBIW_MALLOC(n) zel::host::t_arena->alloc(n)
#define STBIW_REALLOC_SIZED(p, old_size, new_size) zel::host::t_arena->grow(p, old_size, new_size)
// Freeing does nothing, as the arena releases its memory as a whole.
#define STBIW_FREE(p) ((void)(p))
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_UTF8
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace zel::host {

// Copies p with its top left corner at x, y, which may be negative or outside this image; only the
// overlap is drawn. With black_unpainted, pixels of kPureBlack leave what is already there.
void Image::draw(const Image& p, int x, int y, bool black_unpainted) {
  // Clipped once, row by row: the live window draws every gauge 18 times a second.
  const int x0 = std::max(0, -x), x1 = std::min(p.width(), width_ - x);
  // The limits are in p's coordinates: with y = -4 drawing starts at p's row 4. Where the two do
  // not overlap, the end is not above the start and the loops do nothing.
  const int y0 = std::max(0, -y), y1 = std::min(p.height(), height_ - y);
  for (int sy = y0; sy < y1; ++sy) {
    const Rgb* from = p.px_.data() + static_cast<size_t>(sy) * p.width_;
    Rgb* to = px_.data() + static_cast<size_t>(y + sy) * width_ + x;
    for (int sx = x0; sx < x1; ++sx)
      if (!black_unpainted || !(from[sx] == kPureBlack)) to[sx] = from[sx];
  }
}

// Checks everything that decode_dib relies on and returns the header in a simpler form: a positive
// height, the row order as a flag and the real number of palette entries.
DibHeader read_dib_header(std::span<const uint8_t> data) {
  const Bytes b(data);
  DibHeader d;
  const uint32_t header = b.u32(0, "bitmap header size");
  if (header != 40) throw FormatError("bitmap header is " + std::to_string(header) + " bytes, not 40");
  const int32_t w = static_cast<int32_t>(b.u32(4, "bitmap width"));
  const int32_t h = static_cast<int32_t>(b.u32(8, "bitmap height"));
  const uint16_t planes = b.u16(12, "bitmap planes");
  d.bits_per_pixel = b.u16(14, "bitmap depth");
  d.compression = b.u32(16, "bitmap compression");
  uint32_t colours = b.u32(32, "bitmap palette size");
  // A negative height is allowed and means the rows run from the top down. The lower limit also
  // keeps the later -h from overflowing.
  if (w <= 0 || h == 0 || w > 16384 || h > 16384 || h < -16384)
    throw FormatError("bitmap size " + std::to_string(w) + " by " + std::to_string(h) + " is not plausible");
  if (planes != 1) throw FormatError("bitmap has " + std::to_string(planes) + " planes, not 1");
  if (d.compression != 0) throw FormatError("bitmap is compressed (method " + std::to_string(d.compression) + ")");
  if (d.bits_per_pixel != 8 && d.bits_per_pixel != 24)
    throw FormatError("bitmap has " + std::to_string(d.bits_per_pixel) + " bits per pixel, not 8 or 24");
  // In an 8-bit bitmap a palette size of zero stands for the full 256 colours.
  if (d.bits_per_pixel == 8 && colours == 0) colours = 256;
  if (d.bits_per_pixel == 24) colours = 0;
  if (colours > 256) throw FormatError("bitmap palette has " + std::to_string(colours) + " entries");
  d.palette_entries = colours;
  d.bottom_up = h > 0;
  d.width = w;
  d.height = h > 0 ? h : -h;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored in
  // 16. The sum is done in 64 bits so that it cannot overflow.
  const uint64_t stride = (static_cast<uint64_t>(w) * d.bits_per_pixel / 8 + 3) & ~3ull;
  // Called only for its bounds check: the palette and all the rows must lie within the data.
  b.slice(40 + 4ull * colours, stride * d.height, "bitmap pixels");
  return d;
}

Dib decode_dib(std::span<const uint8_t> data) {
  const DibHeader h = read_dib_header(data);
  Dib d;
  d.bits_per_pixel = h.bits_per_pixel;
  d.compression = h.compression;
  d.palette_entries = h.palette_entries;
  d.bottom_up = h.bottom_up;
  const uint64_t stride = (static_cast<uint64_t>(h.width) * h.bits_per_pixel / 8 + 3) & ~3ull;
  const uint64_t pixels = 40 + 4ull * h.palette_entries;
  // Every byte read below lies inside these two spans, which read_dib_header has checked.
  const std::span<const uint8_t> palette = data.subspan(40, 4ull * h.palette_entries);
  const std::span<const uint8_t> bits = data.subspan(pixels, stride * h.height);
  d.image = Image(h.width, h.height);
  for (int row = 0; row < h.height; ++row) {
    // In a bottom-up bitmap the first stored row is the lowest: of 3 rows, row 0 goes to y = 2.
    const int y = h.bottom_up ? h.height - 1 - row : row;
    const uint8_t* line = bits.data() + stride * row;
    for (int x = 0; x < h.width; ++x) {
      Rgb c;
      if (h.bits_per_pixel == 8) {
        const uint8_t i = line[x];
        // The palette may have fewer than 256 entries, so a pixel byte can point past its end.
        if (i >= h.palette_entries)
          throw FormatError("bitmap pixel uses palette entry " + std::to_string(i) + " of " + std::to_string(h.palette_entries));
        const uint8_t* p = palette.data() + 4ull * i;
        // Colours are stored blue, green, red; a palette entry has a fourth byte, which is not
        // used.
        c = {p[2], p[1], p[0]};
      } else {
        const uint8_t* p = line + 3ull * x;
        c = {p[2], p[1], p[0]};
      }
      d.image.set(x, y, c);
    }
  }
  return d;
}

namespace {

// stb's output callback: context is the byte vector that the encoder passed in, and each call adds
// to its end.
void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Encoders return nothing when they fail; testing first keeps an existing file from being
  // emptied.
  if (bytes.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and an error on closing counts too, since
  // buffered bytes may only be written then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// Packs the pixels row after row with no padding, which is why encode_png gives a row length of
// width times 3.
std::vector<uint8_t> rgb_bytes(const Image& image) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(image.width()) * image.height() * 3);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const Rgb c = image.at(x, y);
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  return rgb;
}

std::vector<uint8_t> encode_png(const Image& image) {
  const std::vector<uint8_t> rgb = rgb_bytes(image);
  std::vector<uint8_t> png;
  UseArena arena;
  if (!stbi_write_png_to_func(append, &png, image.width(), image.height(), 3, rgb.data(), image.width() * 3)) png.clear();
  return png;
}

std::vector<uint8_t> encode_png_with_alpha(const Image& image, const Image& transparent) {
  std::vector<uint8_t> rgba;
  rgba.reserve(static_cast<size_t>(image.width()) * image.height() * 4);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const Rgb c = image.at(x, y);
      // transparent works as a mask: where it is pure black the picture is opaque, and any other
      // colour makes the pixel fully clear. It is read at every position of image, so it must be
      // at least as large.
      const bool clear = transparent.at(x, y) != kPureBlack;
      rgba.insert(rgba.end(), {c.r, c.g, c.b, static_cast<uint8_t>(clear ? 0 : 255)});
    }
  std::vector<uint8_t> png;
  UseArena arena;
  if (!stbi_write_png_to_func(append, &png, image.width(), image.height(), 4, rgba.data(), image.width() * 4)) png.clear();
  return png;
}

bool write_png(const std::string& path, const Image& image) { return save(path, encode_png(image)); }

bool write_animated_png(const std::string& path, const std::vector<Image>& frames, int delay_ms) {
  return save(path, encode_animated_png(frames, delay_ms));
}

namespace {

// Passing an earlier result as crc continues it over more bytes, because the inversion at the end
// is undone at the start of the next call.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  // A byte at a time from a table: a sweep's picture is a megabyte of chunks.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
      // applied without a branch.
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xff];
  return ~crc;
}

void put_be32(std::vector<uint8_t>& b, uint32_t v) {
  b.insert(b.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                     static_cast<uint8_t>(v)});
}

// Writes one PNG chunk: length, four-letter type, data and checksum. The length counts the data
// alone, while the checksum covers the type as well, so an empty IEND has length 0 but still a
// checksum over its four letters.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32(out.data() + start, out.size() - start));
}

struct Region {
  int x = 0, y = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel that differs between two frames of one size; one
// pixel where none differs.
Region changed_region(const Image& a, const Image& b) {
  // Starts with an inside-out rectangle that the first differing pixel sets right; if right is
  // still -1 at the end, the frames are equal.
  int left = a.width(), top = a.height(), right = -1, bottom = -1;
  for (int y = 0; y < a.height(); ++y) {
    // Most rows of a sweep's frames are the same as before: those are compared as bytes.
    if (std::memcmp(a.row(y), b.row(y), static_cast<size_t>(a.width()) * sizeof(Rgb)) == 0) continue;
    int x = 0;
    while (a.at(x, y) == b.at(x, y)) ++x;
    // Neither this scan nor the one from the left needs a bound, because the row is known to hold
    // a differing pixel.
    int last = a.width() - 1;
    while (a.at(last, y) == b.at(last, y)) --last;
    left = std::min(left, x), right = std::max(right, last);
    top = std::min(top, y), bottom = y;
  }
  // Both edges are included, hence the + 1: changes from x = 3 to 7 give a width of 5. Equal
  // frames still need one pixel, since a frame in an animated PNG cannot have a zero size.
  return right < 0 ? Region{0, 0, 1, 1} : Region{left, top, right - left + 1, bottom - top + 1};
}

// Filter type 0 rows of a region, deflated with stb's compressor.
std::vector<uint8_t> deflate_rows(const Image& im, Region r) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(r.height) * (r.width * 3 + 1));
  for (int y = r.y; y < r.y + r.height; ++y) {
    // Each PNG row starts with its filter type; 0 means that the bytes follow unchanged.
    raw.push_back(0);
    const auto* from = reinterpret_cast<const uint8_t*>(im.row(y) + r.x);  // Rgb is 3 bytes, r g b
    raw.insert(raw.end(), from, from + static_cast<size_t>(r.width) * sizeof(Rgb));
  }
  int len = 0;
  unsigned char* z = stbi_zlib_compress(raw.data(), static_cast<int>(raw.size()), &len, 8);
  // z lies in the arena, so it has to be copied out before the rewind.
  std::vector<uint8_t> out(z, z + len);
  t_arena->rewind();
  return out;
}

}  // namespace

// Builds an animated PNG that loops forever and shows each frame for delay_ms, which is stored in
// 16 bits and so can be at most 65535. The result is empty when there are no frames or their sizes
// differ.
std::vector<uint8_t> encode_animated_png(const std::vector<Image>& frames, int delay_ms) {
  if (frames.empty()) return {};
  const Image& first = frames.front();
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> d;
  put_be32(d, first.width());
  put_be32(d, first.height());
  d.insert(d.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  chunk(png, "IHDR", d);
  d.clear();
  put_be32(d, static_cast<uint32_t>(frames.size()));
  put_be32(d, 0);  // loop forever
  chunk(png, "acTL", d);
  // After the first frame, only the part that changed is stored, over the frame before it.
  std::vector<Region> regions;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].width() != first.width() || frames[i].height() != first.height()) return {};
    // Comparing with the frame just before works because each frame is left on the canvas and the
    // next one overwrites only its own region.
    regions.push_back(i ? changed_region(frames[i], frames[i - 1]) : Region{0, 0, first.width(), first.height()});
  }
  // Compressing is most of the time a sweep takes; the frames compress on their own, side by side.
  std::vector<std::vector<uint8_t>> compressed(frames.size());
  // The threads share this counter. Each index goes to one thread, which writes only that element
  // of compressed, so no lock is needed and frames may finish in any order.
  std::atomic<size_t> next{0};
  const auto work = [&] {
    UseArena arena;
    for (size_t i; (i = next++) < frames.size();) compressed[i] = deflate_rows(frames[i], regions[i]);
  };
  std::vector<std::thread> workers;
  // hardware_concurrency may return 0, which counts as 1. With 16 hardware threads and 5 frames
  // there are 5 workers: 4 new threads and this one.
  const size_t n_workers = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, frames.size()});
  for (size_t k = 1; k < n_workers; ++k) workers.emplace_back(work);
  work();
  // After this all the compressed frames are complete and may be read.
  for (std::thread& t : workers) t.join();

  // fcTL and fdAT chunks share one run of numbers, while IDAT has none: the first frame uses 0,
  // the second 1 and 2, the third 3 and 4.
  uint32_t sequence = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Region r = regions[i];
    d.clear();
    put_be32(d, sequence++);
    put_be32(d, r.width);
    put_be32(d, r.height);
    put_be32(d, r.x);
    put_be32(d, r.y);
    // The delay is a fraction of two 16-bit numbers; 0x03e8 is 1000, so 55 ms is stored as
    // 55/1000.
    d.insert(d.end(), {static_cast<uint8_t>(delay_ms >> 8), static_cast<uint8_t>(delay_ms), 0x03, 0xe8});  // delay/1000 s
    d.insert(d.end(), {0, 0});  // dispose none, blend source
    chunk(png, "fcTL", d);
    const std::vector<uint8_t>& z = compressed[i];
    // The first frame goes into the ordinary IDAT, so a viewer that knows nothing of animation
    // shows it as a still picture.
    if (i == 0) {
      chunk(png, "IDAT", z);
    } else {
      d.clear();
      put_be32(d, sequence++);
      d.insert(d.end(), z.begin(), z.end());
      chunk(png, "fdAT", d);
    }
  }
  chunk(png, "IEND", {});
  return png;
}

namespace {

// Each channel is judged alone; the subtraction is done in int, so it can go below zero.
bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}  // namespace

// Compares pixel by pixel over the area of actual and draws a picture of the result, with the
// differing pixels in magenta. Pixels of actual outside expected count as different. Where
// expected is the larger, its extra pixels are not counted and only same_size shows it.
ImageDiff compare_images(const Image& actual, const Image& expected, int tolerance) {
  ImageDiff d;
  d.same_size = actual.width() == expected.width() && actual.height() == expected.height();
  d.picture = Image(actual.width(), actual.height());
  // Starts at the far edges so that min can pull them in; they stay there when nothing differs.
  d.left = actual.width();
  d.top = actual.height();
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x) {
      const Rgb a = actual.at(x, y);
      const bool inside = x < expected.width() && y < expected.height();
      if (inside && near(expected.at(x, y), a, tolerance)) {
        // Matching pixels become a grey of half the contrast, from 64 for black to 191 for white,
        // so that the magenta stands out.
        const uint8_t g = static_cast<uint8_t>(64 + (a.r * 30 + a.g * 59 + a.b * 11) / 100 / 2);
        d.picture.set(x, y, {g, g, g});
        continue;
      }
      ++d.differing;
      d.picture.set(x, y, {255, 0, 255});
      d.left = std::min(d.left, x), d.top = std::min(d.top, y);
      d.right = std::max(d.right, x), d.bottom = std::max(d.bottom, y);
    }
  return d;
}

// Enlarges by a whole factor, repeating pixels without smoothing: with f = 3, columns 0 to 2 all
// come from column 0.
Image scaled(const Image& im, int f) {
  Image out(im.width() * f, im.height() * f);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) out.set(x, y, im.at(x / f, y / f));
  return out;
}

Image read_png(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw FormatError("cannot read picture " + path + ": it cannot be opened");
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  // Reads until fread returns nothing; a last, shorter piece is added with its real length.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return decode_png(bytes, path);
}

Image decode_png(std::span<const uint8_t> bytes, const std::string& name) {
  int w = 0, h = 0, n = 0;
  // Asks for 3 channels whatever the file holds, so grey is spread over the three colours and
  // alpha is dropped. n receives the file's own channel count, which is not used.
  unsigned char* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 3);
  if (!px) throw FormatError(name + " is not a PNG picture it can read (" + stbi_failure_reason() + ")");
  Image out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 3;
      out.set(x, y, {p[0], p[1], p[2]});
    }
  // px belongs to stb and is released once its pixels are in out.
  stbi_image_free(px);
  return out;
}

}  // namespace zel::host
