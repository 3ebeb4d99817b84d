// The picture generator: every bitmap of every gauge is drawn here, from geometry in code, with
// deterministic bytes. A gauge's pictures.cpp draws its pictures on Canvas objects and hands them
// to the PictureSink under their resource ids; the generator writes them as Windows bitmaps.
//
// Coordinates are pixels from the top-left corner, x to the right and y downwards, the way the
// gauge records give them. Ranges are inclusive at both ends ("columns 17 to 58").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace picgen {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};

// Linear mix of a and b: t = 0 gives a, t = 1 gives b.
Rgb mix(Rgb a, Rgb b, double t);

class Canvas {
 public:
  Canvas(int width, int height, Rgb fill = kBlack);

  int width() const { return width_; }
  int height() const { return height_; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  Rgb at(int x, int y) const { return px_[static_cast<size_t>(y) * width_ + x]; }
  // Writes outside the canvas are dropped, so shapes may run over its edges.
  void set(int x, int y, Rgb c);
  void blend(int x, int y, Rgb c, double alpha);

  // Solid rectangle over columns x0..x1 and rows y0..y1.
  void fill_rect(int x0, int y0, int x1, int y1, Rgb c);
  // Outline of that rectangle, `thickness` pixels wide, drawn inward.
  void frame_rect(int x0, int y0, int x1, int y1, int thickness, Rgb c);
  void hline(int x0, int x1, int y, Rgb c) { fill_rect(x0, y, x1, y, c); }
  void vline(int x, int y0, int y1, Rgb c) { fill_rect(x, y0, x, y1, c); }
  // Straight line from (x0, y0) to (x1, y1), `thickness` pixels wide, without anti-aliasing.
  void line(double x0, double y0, double x1, double y1, double thickness, Rgb c);
  // Filled disc and ring (inner radius r_in to outer r_out) around a centre in pixel units;
  // pixel centres are at x + 0.5. `aa` blends the edge pixels by coverage.
  void disc(double cx, double cy, double r, Rgb c, bool aa = false);
  void ring(double cx, double cy, double r_in, double r_out, Rgb c, bool aa = false);
  // Filled polygon (even-odd), pixel centres inside the outline are painted.
  void polygon(const std::vector<std::pair<double, double>>& pts, Rgb c);
  // Copies src with its top-left corner at (x, y).
  void blit(const Canvas& src, int x, int y);
  // Replaces every pixel by f(x, y, pixel).
  void map(const std::function<Rgb(int x, int y, Rgb)>& f);

  const std::vector<Rgb>& pixels() const { return px_; }

 private:
  int width_, height_;
  std::vector<Rgb> px_;
};

enum class Face { SansBold, Sans, SansCondensedBold, Mono };

enum class Render {
  Solid,      // every pixel at least half covered takes the colour: two colours, crisp edges
  Smooth,     // edge pixels blend the colour over what is under them
};

struct TextStyle {
  Face face = Face::SansBold;
  int cap_height = 10;  // height of a capital letter in pixels
  Rgb colour = kWhite;
  Render render = Render::Solid;
  double tracking = 0;  // extra pixels between letters
};

// Width in pixels of `text` set in `style`, from the left edge of the first letter's ink to the
// right edge of the last letter's ink.
int text_width(std::string_view text, const TextStyle& style);
// Draws `text` with the top of its capitals on row `top` and the left edge of its ink at `left`.
void draw_text(Canvas& c, int left, int top, std::string_view text, const TextStyle& style);
// The same, centred on column `centre_x` (a .5 centre lies between two columns).
void draw_text_centred(Canvas& c, double centre_x, int top, std::string_view text,
                       const TextStyle& style);

// Deterministic noise in [0, 1) for a pixel, for textures.
double noise(int x, int y, uint32_t seed);

enum class Depth { Palette8, Rgb24 };

class PictureSink {
 public:
  virtual ~PictureSink() = default;
  virtual void add(uint32_t id, const Canvas& picture, Depth depth) = 0;
};

struct GaugePictures {
  const char* gauge;  // folder name under gauges/
  void (*draw)(PictureSink&);
};

// Registers a gauge's drawing routine; the generator finds it by the folder name.
struct Registration {
  explicit Registration(GaugePictures g);
};

const std::vector<GaugePictures>& registry();

struct Picture {
  Canvas canvas;
  Depth depth;
};
// Draws the pictures of the gauge in folder `gauge` into memory, by resource id (for tests).
std::map<uint32_t, Picture> draw_gauge(std::string_view gauge);

// Bitmap file bytes: 40-byte information header, bottom-up rows, no compression; 8-bit pictures
// get a full 256-entry palette of their colours in order of first use (error if over 256).
std::vector<uint8_t> encode_bmp(const Canvas& c, Depth depth);

}  // namespace picgen

#define ZEL_PICTURES(folder)                                                     \
  static void zel_draw_pictures(picgen::PictureSink&);                           \
  static const picgen::Registration zel_pictures_registration{{folder, zel_draw_pictures}}; \
  static void zel_draw_pictures(picgen::PictureSink& sink)
