// Pictures as the host holds them: decoded bitmaps and the canvas a gauge is drawn on.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace zel::host {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};
static_assert(sizeof(Rgb) == 3);

inline constexpr Rgb kPureBlack{0, 0, 0};
// What a gauge is drawn over where its background leaves pixels unpainted, unless told otherwise.
inline constexpr Rgb kDefaultBackdrop{72, 76, 84};

// The two greys of the checkerboard that shows unpainted pixels (render --unpainted
// checkerboard): each keeps a contrast of at least 3:1 with white legends and with black ones.
inline constexpr Rgb kCheckerboardLight{146, 146, 146}, kCheckerboardDark{92, 92, 92};
// The checkerboard's colour at pixel (x, y), in squares of `cell` pixels, light at the corner.
inline constexpr Rgb checkerboard_at(int x, int y, int cell) {
  return (x / cell + y / cell) % 2 ? kCheckerboardDark : kCheckerboardLight;
}

class Image {
 public:
  Image() = default;
  Image(int width, int height, Rgb fill = {}) : width_(width), height_(height), px_(static_cast<size_t>(width) * height, fill) {}

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return px_.empty(); }
  Rgb at(int x, int y) const { return px_[static_cast<size_t>(y) * width_ + x]; }
  void set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) px_[static_cast<size_t>(y) * width_ + x] = c;
  }
  // Row y's pixels, left to right: for drawing that is clipped once, not pixel by pixel.
  const Rgb* row(int y) const { return px_.data() + static_cast<size_t>(y) * width_; }
  Rgb* row(int y) { return px_.data() + static_cast<size_t>(y) * width_; }
  // Makes this image width by height pixels of colour `c`, keeping its storage where it can.
  void reset(int width, int height, Rgb c) {
    width_ = width;
    height_ = height;
    px_.assign(static_cast<size_t>(width) * height, c);
  }
  // Draws `picture` with its top-left corner at (x, y), clipped to this image; with
  // `black_unpainted`, pure black pixels of the picture leave what is under them.
  void draw(const Image& picture, int x, int y, bool black_unpainted);

  friend bool operator==(const Image& a, const Image& b) {
    // Byte by byte: Rgb has no padding, and the live window compares a picture at every frame.
    return a.width_ == b.width_ && a.height_ == b.height_ &&
           std::memcmp(a.px_.data(), b.px_.data(), a.px_.size() * sizeof(Rgb)) == 0;
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<Rgb> px_;
};

// A device-independent bitmap as stored in a bitmap resource: 40-byte information header,
// palette for 8 bits per pixel, uncompressed rows.
struct Dib {
  int bits_per_pixel = 0;
  uint32_t compression = 0;
  uint32_t palette_entries = 0;
  bool bottom_up = true;
  Image image;
};

// A bitmap's header, read and checked without its pixels: what decoding it would cost.
struct DibHeader {
  int width = 0, height = 0;  // height positive; bottom_up says which way the rows run
  int bits_per_pixel = 0;
  uint32_t compression = 0;
  uint32_t palette_entries = 0;
  bool bottom_up = true;
  uint64_t pixels() const { return static_cast<uint64_t>(width) * height; }
};
// Throws FormatError for anything but an uncompressed 8- or 24-bit bitmap whose pixels are all
// inside `resource`.
DibHeader read_dib_header(std::span<const uint8_t> resource);

// Throws FormatError for anything but an uncompressed 8- or 24-bit bitmap it can read whole.
Dib decode_dib(std::span<const uint8_t> resource);

// An 8-bit RGB PNG of the image.
std::vector<uint8_t> encode_png(const Image& image);
// An 8-bit RGBA PNG: pixels where `transparent` is not black are fully transparent, every other
// pixel opaque. `transparent` has the image's size.
std::vector<uint8_t> encode_png_with_alpha(const Image& image, const Image& transparent);
// The frames, all of one size, as an animated PNG that loops forever, each frame shown for
// delay_ms; a viewer without animation shows the first frame. Empty if the sizes differ.
std::vector<uint8_t> encode_animated_png(const std::vector<Image>& frames, int delay_ms);
// The pixels row by row from the top, three bytes (red, green, blue) each.
std::vector<uint8_t> rgb_bytes(const Image& image);

// Writes an 8-bit RGB PNG; returns false if the file cannot be written.
bool write_png(const std::string& path, const Image& image);
// Writes the frames, all of one size, as an animated PNG that loops forever, each frame shown
// for delay_ms; a viewer without animation shows the first frame. Returns false if the file
// cannot be written.
bool write_animated_png(const std::string& path, const std::vector<Image>& frames, int delay_ms);

// Where two pictures differ.
struct ImageDiff {
  bool same_size = true;
  size_t differing = 0;           // pixels that differ
  int left = 0, top = 0, right = -1, bottom = -1;  // their bounding box (right < left: none)
  Image picture;                  // `actual` greyed, differing pixels in magenta
};
// A pixel whose every channel is within `tolerance` of the expected one counts as the same.
ImageDiff compare_images(const Image& actual, const Image& expected, int tolerance = 0);

// An image scaled up `factor` times by repeating pixels.
Image scaled(const Image& image, int factor);
// Reads a PNG back; throws FormatError if it cannot.
Image read_png(const std::string& path);
// A PNG from its bytes; throws FormatError, naming the picture `name`, if it cannot.
Image decode_png(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace zel::host
