// Pictures of the standby compass: the instrument face, the compass card strip that the host
// scrolls behind the face's window, and the window picture that the host lays over the strip.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "layout.h"
#include "picgen.h"

using namespace picgen;

namespace {

// ---------------------------------------------------------------------------------------------
// Shared geometry

// The host leaves pure black unpainted on the face and the card, so every dark area that must be
// drawn uses this near-black instead.
constexpr Rgb kNearBlack{8, 8, 8};

// The card element's left edge on the face, and the window picture's size (that of the strip's
// visible part).
constexpr int kCardX = 41;
constexpr int kWindowPictureWidth = 190, kStripHeight = 84;
// The lubber line on the window picture; on the face it falls on columns 131 to 133.
constexpr int kLubberLeft = 90, kLubberRight = 92;

// ---------------------------------------------------------------------------------------------
// Shading helpers

// Signed distance from the point (px, py) to the outline of a rectangle with rounded corners,
// given by its continuous edges left..right, top..bottom (pixel x spans x to x + 1) and its corner
// radius; negative inside.
double rounded_rect_distance(double px, double py, double left, double top, double right,
                             double bottom, double radius) {
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double qx = std::abs(px - cx) - ((right - left) / 2 - radius);
  const double qy = std::abs(py - cy) - ((bottom - top) / 2 - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// How much a surface whose outward normal points along (nx, ny) faces the light, which falls from
// the upper left as on every gauge of the panel: 1 facing it, -1 facing away.
double facing_light(double nx, double ny) {
  const double len = std::hypot(nx, ny);
  if (len == 0) return 0;
  return (-nx - ny) / (len * std::sqrt(2.0));
}

Rgb shade(Rgb base, double light, Rgb highlight, Rgb shadow) {
  return light >= 0 ? mix(base, highlight, light) : mix(base, shadow, -light);
}

// ---------------------------------------------------------------------------------------------
// 0x1000: the instrument face

constexpr int kFaceWidth = 260, kFaceHeight = 265;
// The case is a 260-pixel square with rounded corners; the rows below it stay pure black.
constexpr double kCaseSize = 260, kCaseCornerRadius = 14;
constexpr Rgb kCasePaint{52, 43, 60};
// The round bezel, centred on the lubber line.
constexpr double kBezelCx = 132.5, kBezelCy = 133, kBezelOuter = 125.5, kBezelInner = 119;
// The window: columns 42 to 229 and rows 61 to 208 at its widest, corners rounded.
constexpr double kWindowLeft = 42, kWindowTop = 61, kWindowRight = 230, kWindowBottom = 209;
constexpr double kWindowCornerRadius = 26;
// The fixed lubber line of the face, over the window's full height.
constexpr int kFaceLubberLeft = kCardX + kLubberLeft, kFaceLubberRight = kCardX + kLubberRight;
// The four compensator placards below the window.
constexpr int kPlacardTop = 219, kPlacardBottom = 230, kPlacardWidth = 16;
struct Placard {
  const char* letter;
  int left;
};
constexpr Placard kPlacards[] = {{"N", 80}, {"S", 104}, {"E", 145}, {"W", 169}};

// The crinkle paint of the case and bezel.
Rgb paint(Rgb base, int x, int y, uint32_t seed) {
  const double n = noise(x, y, seed) + noise(x / 2, y / 2, seed + 1) - 1.0;  // -1 .. 1
  return mix(base, n >= 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}, std::abs(n) * 0.035);
}

void draw_case(Canvas& c) {
  // Four-by-four samples per pixel give the rounded corners a smooth edge against the black.
  for (int y = 0; y < kFaceHeight; ++y)
    for (int x = 0; x < kFaceWidth; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (rounded_rect_distance(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4, 0, 0, kCaseSize,
                                    kCaseSize, kCaseCornerRadius) <= 0)
            ++hits;
      if (hits == 0) continue;
      const double d = rounded_rect_distance(x + 0.5, y + 0.5, 0, 0, kCaseSize, kCaseSize,
                                             kCaseCornerRadius);
      Rgb col = paint(kCasePaint, x, y, 11);
      if (d > -3) {
        // A rounded edge three pixels wide, lit along the top and left: its normal points out
        // of the nearer side (out of both along a corner's diagonal).
        const double off_x = x + 0.5 - kCaseSize / 2, off_y = y + 0.5 - kCaseSize / 2;
        const double nx = std::abs(off_x) >= std::abs(off_y) ? off_x : 0;
        const double ny = std::abs(off_y) >= std::abs(off_x) ? off_y : 0;
        col = shade(col, facing_light(nx, ny) * (d + 3) / 3, Rgb{96, 86, 106}, Rgb{22, 18, 26});
      }
      // Edge pixels fade towards black but never reach it: pure black would be left unpainted.
      c.set(x, y, hits == 16 ? col : mix(kBlack, col, std::max(hits, 2) / 16.0));
    }
}

void draw_bezel(Canvas& c) {
  for (int y = 0; y < kFaceHeight; ++y)
    for (int x = 0; x < kFaceWidth; ++x) {
      const double dx = x + 0.5 - kBezelCx, dy = y + 0.5 - kBezelCy;
      const double r = std::hypot(dx, dy);
      if (r > kBezelOuter + 1.5) continue;
      const double light = facing_light(dx, dy);
      const Rgb under = c.at(x, y);
      Rgb col;
      if (r > kBezelOuter) {
        // The shadow the raised ring throws on the case, deeper at the lower right.
        col = mix(under, Rgb{20, 16, 24}, 0.55 - 0.25 * light);
      } else if (r > kBezelInner) {
        // The ring, rounded: its outer half faces outwards, its inner half inwards.
        const double across = (r - kBezelInner) / (kBezelOuter - kBezelInner);  // 0 .. 1
        const double bend = std::cos(across * std::numbers::pi);  // 1 at the inner edge, -1 at the outer
        const double l = light * (-bend) * 0.9;
        col = shade(paint(Rgb{60, 50, 69}, x, y, 23), l, Rgb{128, 118, 140}, Rgb{24, 20, 28});
      } else if (r > kBezelInner - 1.5) {
        col = Rgb{26, 21, 30};  // the seam between ring and face plate
      } else {
        col = paint(Rgb{46, 38, 54}, x, y, 31);
      }
      c.set(x, y, col);
    }
}

void draw_window(Canvas& c) {
  for (int y = 0; y < kFaceHeight; ++y)
    for (int x = 0; x < kFaceWidth; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double d = rounded_rect_distance(px, py, kWindowLeft, kWindowTop, kWindowRight,
                                             kWindowBottom, kWindowCornerRadius);
      if (d <= 0) {
        c.set(x, y, kNearBlack);
      } else if (d <= 3) {
        // The recess of the window: its lower and right walls catch the light.
        const double cx = (kWindowLeft + kWindowRight) / 2, cy = (kWindowTop + kWindowBottom) / 2;
        const double hx = (kWindowRight - kWindowLeft) / 2 - kWindowCornerRadius;
        const double hy = (kWindowBottom - kWindowTop) / 2 - kWindowCornerRadius;
        const double nx = std::clamp(px - cx, -hx, hx), ny = std::clamp(py - cy, -hy, hy);
        const double light = facing_light(-(px - cx - nx), -(py - cy - ny));
        const Rgb wall = shade(Rgb{34, 28, 40}, light, Rgb{92, 82, 104}, Rgb{12, 10, 14});
        c.set(x, y, d <= 1 ? mix(kNearBlack, wall, 0.6) : wall);
      }
    }
  c.fill_rect(kFaceLubberLeft, static_cast<int>(kWindowTop), kFaceLubberRight,
              static_cast<int>(kWindowBottom) - 1, kWhite);
}

void draw_screw(Canvas& c, double cx, double cy, double slot_angle) {
  c.disc(cx + 0.6, cy + 0.8, 8.6, Rgb{22, 18, 26}, true);  // shadow on the case
  c.disc(cx, cy, 8, Rgb{70, 68, 76}, true);
  for (int y = static_cast<int>(cy) - 8; y <= static_cast<int>(cy) + 8; ++y)
    for (int x = static_cast<int>(cx) - 8; x <= static_cast<int>(cx) + 8; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (std::hypot(dx, dy) > 7) continue;
      // A domed head: bright towards the light, dark away from it.
      const double light = facing_light(dx, dy) * std::hypot(dx, dy) / 7;
      c.set(x, y, shade(Rgb{150, 148, 156}, light, Rgb{214, 212, 220}, Rgb{84, 82, 90}));
    }
  const double ux = std::cos(slot_angle) * 6, uy = std::sin(slot_angle) * 6;
  c.line(cx - ux, cy - uy, cx + ux, cy + uy, 2.2, Rgb{38, 36, 44});
}

void draw_placards(Canvas& c) {
  const TextStyle letter{.face = Face::SansBold, .cap_height = 8, .colour = Rgb{22, 20, 26}};
  for (const Placard& p : kPlacards) {
    const int right = p.left + kPlacardWidth - 1;
    c.fill_rect(p.left, kPlacardTop, right, kPlacardBottom, Rgb{236, 236, 230});
    c.hline(p.left, right, kPlacardBottom, Rgb{196, 196, 190});
    c.vline(right, kPlacardTop, kPlacardBottom, Rgb{196, 196, 190});
    draw_text_centred(c, p.left + (kPlacardWidth - 1) / 2.0, kPlacardTop + 2, p.letter, letter);
  }
}

Canvas face() {
  Canvas c(kFaceWidth, kFaceHeight, kBlack);
  draw_case(c);
  draw_bezel(c);
  constexpr double kScrew = 20;
  draw_screw(c, kScrew, kScrew, 0.6);
  draw_screw(c, kCaseSize - kScrew, kScrew, 2.1);
  draw_screw(c, kScrew, kCaseSize - kScrew, 2.6);
  draw_screw(c, kCaseSize - kScrew, kCaseSize - kScrew, 1.1);
  draw_window(c);
  draw_placards(c);
  return c;
}

// ---------------------------------------------------------------------------------------------
// 0x2000: the compass card strip

constexpr int kStripWidth = 1817;
// The host's value t (360 minus the heading) belongs to column 106 + t * 1605 / 360: the left N
// at column 106, the right one at 1711.
constexpr double kNorthColumn = 106, kColumnsPer360 = 1605;
// The card runs 20 degrees past north at either end: t from -20 to 380.
constexpr int kFirstT = -20, kLastT = 380;

double strip_column(double t) { return kNorthColumn + t * kColumnsPer360 / 360; }

// Heading 0..359 that the card shows at value t.
int heading_at(int t) { return ((360 - t) % 360 + 360) % 360; }

int tick_height(int heading) {
  if (heading % 30 == 0) return 34;  // the labelled marks stand a little lower than the tens
  if (heading % 10 == 0) return 40;
  return 28;
}

std::string label_for(int heading) {
  switch (heading) {
    case 0: return "N";
    case 90: return "E";
    case 180: return "S";
    case 270: return "W";
    default: return std::to_string(heading / 10);
  }
}

Canvas strip() {
  Canvas c(kStripWidth, kStripHeight, kNearBlack);
  for (int t = kFirstT; t <= kLastT; t += 5) {
    // A tick covers columns floor(at) - 2 to round(at) + 2: five columns, six where the exact
    // position lies in the right half between two column centres. So the N ticks cover columns
    // 104 to 108 and 1709 to 1713, the 20-degree mark at the left end 14 to 19 and the
    // 340-degree mark at the right end 1798 to 1802.
    const double at = strip_column(t);
    const int left = static_cast<int>(std::floor(at)) - 2;
    const int right = static_cast<int>(std::lround(at)) + 2;
    c.fill_rect(left, kStripHeight - tick_height(heading_at(t)), right, kStripHeight - 1, kWhite);
  }
  // Labels over every 30-degree tick, drawn also for the marks just beyond either end (t = -30
  // and 390) so that the ends show what a continuous card would: the left edge of 33 at the
  // right border.
  const TextStyle label{.face = Face::SansBold, .cap_height = 36, .colour = kWhite,
                        .render = Render::Smooth, .tracking = 5};
  for (int t = -30; t <= 390; t += 30)
    draw_text_centred(c, strip_column(t), 7, label_for(heading_at(t)), label);
  return c;
}

// ---------------------------------------------------------------------------------------------
// 0x2003: the window picture, the size of the visible part of the strip

Canvas window_picture() {
  Canvas c(kWindowPictureWidth, kStripHeight, Rgb{1, 1, 1});
  c.fill_rect(kLubberLeft, 0, kLubberRight, kStripHeight - 1, kWhite);
  return c;
}

}  // namespace

ZEL_PICTURES("standby_compass") {
  sink.add(zel::layout::kFace, face(), Depth::Rgb24);
  sink.add(zel::layout::kStrip, strip(), Depth::Palette8);
  sink.add(zel::layout::kWindow, window_picture(), Depth::Rgb24);
}
