// Pictures of the engine caution light panel: the strip with its two dark windows, and the six
// lights that stand in those windows, one picture per legend colour.
//
// The host leaves pure black unpainted in these elements, and every pixel of these pictures is
// meant to show, so none of them holds pure black: the darkest colours are near-black blue-greys.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gauge_records.h"
#include "layout.h"
#include "picgen.h"

using namespace picgen;

namespace {

constexpr int kStripWidth = 630;
constexpr int kStripHeight = 103;

// Columns and rows (inclusive) of the two windows, the left one behind the three left lights.
struct Window {
  int x0, y0, x1, y1;
};
constexpr Window kWindows[] = {{60, 9, 308, 92}, {322, 9, 568, 92}};

// The mounting flanges at each end of the strip, and the screw heads in them.
constexpr int kFlangeWidth = 50;
constexpr double kScrewRows[] = {16.5, 86.5};
constexpr double kScrewColumns[] = {25.0, kStripWidth - 25.0};
constexpr double kScrewAngles[] = {0.45, -0.35, 1.25, 2.6};  // slot directions, in radians

constexpr Rgb kFace{62, 63, 66};
constexpr Rgb kFlange{104, 105, 108};
constexpr Rgb kGround{24, 24, 33};  // the windows, and the lights over them
constexpr Rgb kWindowHighlight{86, 88, 98};
constexpr Rgb kWindowHighlightSoft{44, 45, 56};
constexpr Rgb kWindowShadow{14, 14, 20};

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kGreen{0, 255, 0};

// One light: its place on the strip and its pictures (the layout the records share), and its
// legend.
struct Light {
  zel::layout::Light at;
  const char* upper;
  const char* lower;
};

constexpr Light kLights[] = {
    {zel::layout::kLeftTurbine, "LEFT", "TURB"}, {zel::layout::kRightTurbine, "RIGHT", "TURB"},
    {zel::layout::kLeftTemp, "LEFT", "TEMP"},    {zel::layout::kRightTemp, "RIGHT", "TEMP"},
    {zel::layout::kLeftFuel, "LEFT", "FUEL"},    {zel::layout::kRightFuel, "RIGHT", "FUEL"},
};

// Legend lettering, the same on every light so that the six legends line up along the strip.
// Solid rendering: a legend is one colour, and swapping that colour is the only difference
// between the pictures of a light.
constexpr int kLegendCap = 14;
constexpr int kLegendTop[] = {18, 42};  // rows of the two lines' capitals, in the light picture
constexpr double kLegendTracking = 1.0;

Rgb shade(Rgb c, int d) {
  auto ch = [d](uint8_t v) { return static_cast<uint8_t>(std::clamp(v + d, 1, 255)); };
  return {ch(c.r), ch(c.g), ch(c.b)};
}

// Smooth value noise in [0, 1): picgen::noise on a lattice of `cell` pixels, interpolated.
double value_noise(int x, int y, int cell, uint32_t seed) {
  const double fx = static_cast<double>(x) / cell, fy = static_cast<double>(y) / cell;
  const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  auto ease = [](double t) { return t * t * (3 - 2 * t); };
  const double tx = ease(fx - ix), ty = ease(fy - iy);
  const double a = noise(ix, iy, seed), b = noise(ix + 1, iy, seed);
  const double c = noise(ix, iy + 1, seed), d = noise(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// Texture of the window ground at pixel (x, y) of the strip. The lights take the same texture at
// the same strip pixel, so that where a light stands nothing shows but its legend.
Rgb ground(int x, int y) {
  const double v = 0.55 * value_noise(x, y, 5, 11) + 0.45 * noise(x, y, 12);
  const int d = v < 0.28 ? -2 : v < 0.42 ? -1 : v < 0.60 ? 0 : v < 0.74 ? 1 : 2;
  return shade(kGround, d);
}

Rgb face(int x, int y) {
  const double v = 0.6 * value_noise(x, y, 6, 21) + 0.4 * noise(x, y, 22);
  const int d = v < 0.3 ? -2 : v < 0.45 ? -1 : v < 0.6 ? 0 : v < 0.72 ? 1 : 2;
  return shade(kFace, d);
}

// The flanges have a cast, stippled finish.
Rgb flange(int x, int y) {
  const double v = 0.5 * value_noise(x, y, 3, 31) + 0.5 * noise(x, y, 32);
  const int step = static_cast<int>(std::floor(v * 7));  // 0..6
  return shade(kFlange, (step - 3) * 3);
}

// A slotted pan-head screw centred on (cx, cy), lit from the upper left, over the flange colour.
// Edges are smoothed over a plain flange colour by 4x4 samples, and the result kept to a few
// levels so that the four screws stay within a small share of the palette.
void screw(Canvas& c, double cx, double cy, double slot_angle) {
  constexpr double r_head = 6.2, r_seat = 7.6;
  const double sx = std::cos(slot_angle), sy = std::sin(slot_angle);
  auto sample = [&](double px, double py) -> Rgb {
    const double dx = px - cx, dy = py - cy, d = std::hypot(dx, dy);
    if (d > r_seat) return kFlange;
    if (d > r_head) {
      // The seat: shadowed below right, catching light above left.
      const double lit = d > 0 ? (-dx - dy) / (d * std::sqrt(2.0)) : 0;
      return lit > 0.3 ? Rgb{128, 129, 132} : lit < -0.3 ? Rgb{44, 44, 48} : Rgb{70, 71, 74};
    }
    // Distance from the slot's centre line.
    const double across = std::abs(dx * -sy + dy * sx);
    if (across < 0.9 && d < r_head - 0.8) return Rgb{34, 34, 38};
    const double nx = dx / r_head, ny = dy / r_head;
    const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
    const double light = std::clamp(0.45 + 0.55 * (-0.5 * nx - 0.5 * ny + 0.7 * nz), 0.0, 1.0);
    return mix(Rgb{92, 93, 98}, Rgb{204, 206, 210}, light);
  };
  const int x0 = static_cast<int>(std::floor(cx - r_seat)) - 1;
  const int y0 = static_cast<int>(std::floor(cy - r_seat)) - 1;
  for (int y = y0; y <= static_cast<int>(std::ceil(cy + r_seat)); ++y)
    for (int x = x0; x <= static_cast<int>(std::ceil(cx + r_seat)); ++x) {
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > r_seat + 1) continue;
      int r = 0, g = 0, b = 0, inside = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          const double px = x + (i + 0.5) / 4, py = y + (j + 0.5) / 4;
          const Rgb s = sample(px, py);
          r += s.r, g += s.g, b += s.b;
          inside += std::hypot(px - cx, py - cy) <= r_seat;
        }
      if (!inside) continue;  // wholly outside the seat: the flange texture stays
      // Keep each channel to multiples of 6 so that the screws share a handful of colours.
      auto q = [](int sum) { return static_cast<uint8_t>(std::max(6, (sum / 16 + 3) / 6 * 6)); };
      c.set(x, y, Rgb{q(r), q(g), q(b)});
    }
}

Canvas strip() {
  Canvas c(kStripWidth, kStripHeight);
  c.map([](int x, int y, Rgb) {
    const bool in_flange = x < kFlangeWidth || x >= kStripWidth - kFlangeWidth;
    return in_flange ? flange(x, y) : face(x, y);
  });

  // Flanges stand proud of the face: lit along their top and outer-left edges, shadowed below,
  // with a dark joint where they meet the face.
  const int left_joint = kFlangeWidth - 1, right_joint = kStripWidth - kFlangeWidth;
  for (int x0 : {0, right_joint}) {
    const int x1 = x0 + kFlangeWidth - 1;
    c.hline(x0, x1, 0, Rgb{150, 151, 154});
    c.vline(x0, 0, kStripHeight - 1, Rgb{140, 141, 144});
    c.hline(x0 + 1, x1, kStripHeight - 1, Rgb{60, 60, 63});
    c.vline(x1, 1, kStripHeight - 1, Rgb{66, 66, 69});
  }
  c.vline(left_joint + 1, 0, kStripHeight - 1, Rgb{30, 30, 33});
  c.vline(right_joint - 1, 0, kStripHeight - 1, Rgb{78, 79, 82});
  // The face's own edges, a touch lighter above and darker below.
  c.hline(left_joint + 2, right_joint - 2, 0, Rgb{82, 83, 86});
  c.hline(left_joint + 2, right_joint - 2, kStripHeight - 1, Rgb{40, 40, 43});

  int n = 0;
  for (double sx : kScrewColumns)
    for (double sy : kScrewRows) screw(c, sx, sy, kScrewAngles[n++]);

  for (const Window& w : kWindows) {
    // The face steps down into the window: a dark lip around it, the ground inside, and a thin
    // highlight where light catches the window's top and left edges.
    c.frame_rect(w.x0 - 1, w.y0 - 1, w.x1 + 1, w.y1 + 1, 1, Rgb{38, 38, 42});
    for (int y = w.y0; y <= w.y1; ++y)
      for (int x = w.x0; x <= w.x1; ++x) c.set(x, y, ground(x, y));
    c.hline(w.x0 + 1, w.x1, w.y1, kWindowShadow);
    c.vline(w.x1, w.y0 + 1, w.y1, kWindowShadow);
    c.hline(w.x0 + 1, w.x1 - 1, w.y0 + 1, kWindowHighlightSoft);
    c.vline(w.x0 + 1, w.y0 + 1, w.y1 - 1, kWindowHighlightSoft);
    c.hline(w.x0, w.x1, w.y0, kWindowHighlight);
    c.vline(w.x0, w.y0, w.y1, kWindowHighlight);
  }
  return c;
}

// Picture of a light with its legend in `colour`, its ground cut from the window behind it.
Canvas light_picture(const Light& l, Rgb colour) {
  Canvas c(l.at.width, l.at.height);
  c.map([&](int x, int y, Rgb) { return ground(l.at.x + x, l.at.y + y); });
  const TextStyle legend{.face = Face::SansBold,
                         .cap_height = kLegendCap,
                         .colour = colour,
                         .render = Render::Solid,
                         .tracking = kLegendTracking};
  const double centre = (l.at.width - 1) / 2.0;
  draw_text_centred(c, centre, kLegendTop[0], l.upper, legend);
  draw_text_centred(c, centre, kLegendTop[1], l.lower, legend);
  return c;
}

}  // namespace

ZEL_PICTURES("caution_lights") {
  sink.add(zel::layout::kStrip, strip(), Depth::Palette8);
  for (const Light& l : kLights) {
    const Rgb two[] = {kRed, kGreen};
    const Rgb three[] = {kRed, kYellow, kGreen};
    for (uint32_t k = 0; k < l.at.picture_count; ++k)
      sink.add(l.at.bitmap_id + zel::kPictureStep * k, light_picture(l, l.at.picture_count == 2 ? two[k] : three[k]),
               Depth::Palette8);
  }
}
