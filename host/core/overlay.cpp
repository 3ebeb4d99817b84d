#include "overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include <stb/stb_easy_font.h>

#include "known_names.h"

namespace zel::host {
namespace {

// A rectangle of image pixels, both corners included.
struct Rect {
  int x0, y0, x1, y1;
  bool meets(const Rect& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
  bool holds(const Rect& o) const { return x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1; }
  long long overlap(const Rect& o) const {
    if (!meets(o)) return 0;
    return static_cast<long long>(std::min(x1, o.x1) - std::max(x0, o.x0) + 1) * (std::min(y1, o.y1) - std::max(y0, o.y0) + 1);
  }
};

// An outlined area and the labels it may carry, the preferred first.
struct Mark {
  Rect box;
  bool outlined;
  std::vector<std::string> texts;
  Rgb colour;
  size_t owner;  // the gauge it belongs to
};

constexpr Rgb kBacking{16, 16, 16};

void outline(Image& im, const Rect& r, Rgb c) {
  for (int x = r.x0; x <= r.x1; ++x) im.set(x, r.y0, c), im.set(x, r.y1, c);
  for (int y = r.y0; y <= r.y1; ++y) im.set(r.x0, y, c), im.set(r.x1, y, c);
}

std::string hex_id(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

std::vector<char> c_text(const std::string& s) {
  std::vector<char> t(s.begin(), s.end());
  t.push_back(0);
  return t;
}

// The size of a label on its opaque backing, in stb's built-in font, each font pixel `size`
// image pixels wide: one font pixel of backing around glyphs 7 pixels high (capitals and digits;
// the labels hold no descenders but the names' own).
int label_width(const std::string& text, int size) { return (stb_easy_font_width(c_text(text).data()) + 1) * size; }
int label_height(int size) { return 10 * size; }

void draw_label(Image& im, int x, int y, const std::string& text, Rgb colour, int size) {
  std::vector<char> t = c_text(text);
  const int w = label_width(text, size), h = label_height(size);
  for (int py = y; py < y + h; ++py)
    for (int px = x; px < x + w; ++px) im.set(px, py, kBacking);
  std::vector<float> quads(16 * 4 * t.size() * 4);  // four vertices of 16 bytes per quad
  unsigned char rgba[4] = {colour.r, colour.g, colour.b, 255};
  const int n = stb_easy_font_print(1, 1, t.data(), rgba, quads.data(), static_cast<int>(quads.size() * sizeof(float)));
  for (int q = 0; q < n; ++q) {
    const float* v = &quads[static_cast<size_t>(q) * 16];  // x, y, z, colour for each vertex
    for (int py = y + static_cast<int>(v[1]) * size; py < std::min(y + h, y + static_cast<int>(v[9]) * size); ++py)
      for (int px = x + static_cast<int>(v[0]) * size; px < x + static_cast<int>(v[8]) * size; ++px) im.set(px, py, colour);
  }
}

// Pixels that stand out from a neighbour: the edges of legends, markings and outlines, summed
// over rectangles in constant time.
class Ink {
 public:
  explicit Ink(const Image& im) : w_(im.width()), sum_(static_cast<size_t>(im.width() + 1) * (im.height() + 1)) {
    const auto differs = [](Rgb a, Rgb b) {
      return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 40;
    };
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x) {
        const Rgb c = im.at(x, y);
        const bool ink = (x + 1 < im.width() && differs(c, im.at(x + 1, y))) || (y + 1 < im.height() && differs(c, im.at(x, y + 1)));
        at(x + 1, y + 1) = ink + at(x, y + 1) + at(x + 1, y) - at(x, y);
      }
  }
  long long in(const Rect& r) const { return at(r.x1 + 1, r.y1 + 1) - at(r.x0, r.y1 + 1) - at(r.x1 + 1, r.y0) + at(r.x0, r.y0); }

 private:
  long long& at(int x, int y) { return sum_[static_cast<size_t>(y) * (w_ + 1) + x]; }
  long long at(int x, int y) const { return sum_[static_cast<size_t>(y) * (w_ + 1) + x]; }
  int w_;
  std::vector<long long> sum_;
};

// Where a label of w by h may stand for its box, against its outline so that it reads as the
// box's own: inside each corner, and outside along each side at both ends.
std::vector<Rect> spots(const Rect& b, int w, int h) {
  std::vector<Rect> s;
  const auto add = [&](int x, int y) { s.push_back({x, y, x + w - 1, y + h - 1}); };
  for (int y : {b.y0 + 1, b.y1 - h})
    for (int x : {b.x0 + 1, b.x1 - w}) add(x, y);
  for (int x : {b.x0, b.x1 + 1 - w}) add(x, b.y0 - h), add(x, b.y1 + 1);
  for (int y : {b.y0, b.y1 + 1 - h}) add(b.x0 - w, y), add(b.x1 + 1, y);
  return s;
}

// Outlines every mark, then sets each label at the spot of least cost: the legend edges it
// covers, then the other areas of its gauge it reaches into. It never covers a label set before
// it, nor the rectangle of another gauge (`frames`, one per owner; empty for a lone gauge). A mark
// with no spot free of those keeps its label inside its own top-left corner.
void draw_marks(Image& im, const std::vector<Mark>& marks, const std::vector<Rect>& frames, int size) {
  for (const Mark& m : marks)
    if (m.outlined) outline(im, m.box, m.colour);
  const Ink ink(im);
  const Rect image{0, 0, im.width() - 1, im.height() - 1};
  std::vector<Rect> taken;
  for (const Mark& m : marks) {
    double best = std::numeric_limits<double>::infinity();
    const std::string* text = &m.texts.back();
    Rect at{m.box.x0 + 1, m.box.y0 + 1, 0, 0};
    for (const std::string& t : m.texts)
      for (const Rect& s : spots(m.box, label_width(t, size), label_height(size))) {
        if (!image.holds(s) || std::any_of(taken.begin(), taken.end(), [&](const Rect& o) { return o.meets(s); })) continue;
        bool foreign = false;
        for (size_t g = 0; g < frames.size(); ++g) foreign |= g != m.owner && frames[g].meets(s);
        if (foreign) continue;
        double cost = 8.0 * static_cast<double>(ink.in(s));
        for (const Mark& o : marks)
          if (&o != &m && o.owner == m.owner && o.outlined && !o.box.holds(m.box))
            cost += static_cast<double>(o.box.overlap(s)) / size;
        if (cost < best) best = cost, text = &t, at = s;
      }
    const int w = label_width(*text, size), h = label_height(size);
    draw_label(im, at.x0, at.y0, *text, m.colour, size);
    taken.push_back({at.x0, at.y0, at.x0 + w - 1, at.y0 + h - 1});
  }
}

// The labels an area may carry: with the set's name for its number, and without.
std::vector<std::string> texts(const std::string& bare, const char* name) {
  if (!name) return {bare};
  return {bare + " " + name, bare};
}

// Click areas first, so that the labels the user clicks by take the best spots; then the help
// areas, the gauge's own edge (the outer parent, `outer` its box) last. `gauge_name` leads that
// label, and the edge is outlined where it is given.
template <class Place>
void add_marks(std::vector<Mark>& marks, const MouseMap& map, size_t owner, const std::string& gauge_name, bool names,
               const Rect& outer, Place place) {
  for (const MouseArea& c : map.children())
    marks.push_back({place(c.box), true, texts(hex_id(c.event_id), names ? event_name(c.event_id) : nullptr),
                     kClickAreaColour, owner});
  for (const MouseArea& p : map.parents())
    if (p.depth != 1)
      marks.push_back({place(p.box), true, texts("help " + hex_id(p.help_id), names ? help_name(p.help_id) : nullptr),
                       kHelpAreaColour, owner});
  for (const MouseArea& p : map.parents())
    if (p.depth == 1 && p.help_id)
      marks.push_back({outer, !gauge_name.empty(),
                       texts(gauge_name + "help " + hex_id(p.help_id), names ? help_name(p.help_id) : nullptr),
                       kHelpAreaColour, owner});
}

// Labels grow with the picture, so that they read alike at every scale.
int text_size(double scale) { return std::max(1, static_cast<int>((scale + 1) / 2)); }

}  // namespace

void draw_mouse_overlay(Image& im, const MouseMap& map, int scale) {
  std::vector<Mark> marks;
  add_marks(marks, map, 0, "", true, {0, 0, im.width() - 1, im.height() - 1}, [&](const MouseBox& b) {
    return Rect{b.x * scale, b.y * scale, (b.x + b.width) * scale - 1, (b.y + b.height) * scale - 1};
  });
  draw_marks(im, marks, {}, text_size(scale));
}

void draw_panel_overlay(Image& window, std::span<const OverlayGauge> gauges, double scale) {
  std::vector<Mark> marks;
  std::vector<Rect> frames;
  for (size_t g = 0; g < gauges.size(); ++g) {
    const GaugeFrame& f = gauges[g].frame;
    frames.push_back({f.x, f.y, f.x + f.width - 1, f.y + f.height - 1});
    const auto wx = [&](int gx) { return f.x + static_cast<int>(std::lround(static_cast<double>(gx) * f.width / f.own_width)); };
    const auto wy = [&](int gy) { return f.y + static_cast<int>(std::lround(static_cast<double>(gy) * f.height / f.own_height)); };
    // A box as the host reads it: clipped to the gauge.
    add_marks(marks, *gauges[g].map, g, gauges[g].name + " ", false, frames.back(), [&](const MouseBox& b) {
      return Rect{std::max(wx(b.x), f.x), std::max(wy(b.y), f.y), std::min(wx(b.x + b.width), f.x + f.width) - 1,
                  std::min(wy(b.y + b.height), f.y + f.height) - 1};
    });
  }
  draw_marks(window, marks, frames, text_size(scale));
}


}  // namespace zel::host
