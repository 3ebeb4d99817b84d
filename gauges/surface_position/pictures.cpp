// Pictures of the control surface position indicator: the square face with the aircraft seen from
// above and the three printed scales, and the three pointers that the host slides along them.
//
// The host paints every pixel of the face, so the face holds no pure black: its ground is the
// near-black kGround, and the aircraft is a white outline round a dark airframe. Around the
// pointer shapes the pictures are pure black, which the host leaves unpainted, and no pointer
// pixel is dark enough to show as a fringe.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "layout.h"
#include "picgen.h"

using namespace picgen;

namespace {

constexpr int kFaceSize = 264;

constexpr Rgb kGround{8, 8, 8};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kOrange{255, 128, 0};
constexpr Rgb kCyan{0, 255, 255};
constexpr Rgb kAirframe{22, 24, 30};        // inside the aircraft's outline
constexpr Rgb kDetail{150, 150, 150};       // windscreen, intakes and fin inside the outline
constexpr Rgb kPointerEdge{140, 140, 140};  // edge pixels of the roll pointer

// An inclusive pixel box: columns x0..x1, rows y0..y1.
struct Box {
  int x0, y0, x1, y1;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

// ---------------------------------------------------------------------------------------------
// Legends

// Sets `text` in `face` so that its ink fills `box` exactly: capitals as tall as the box, and the
// letter spacing chosen so that the ink runs from the box's first column to its last.
void draw_legend_in_box(Canvas& c, const Box& box, std::string_view text, Face face, Rgb colour) {
  TextStyle style{.face = face, .cap_height = box.height(), .colour = colour};
  // Widths grow in whole pixels as the spacing grows; take the middle of the first spacing run
  // that gives the box's width, so that rounding inside the font code cannot tip it over.
  constexpr double kStep = 1.0 / 32;
  double first = 0, last = 0;
  bool found = false;
  for (double t = -3; t <= 8; t += kStep) {
    style.tracking = t;
    const bool fits = text_width(text, style) == box.width();
    if (fits && !found) first = t, found = true;
    if (fits) last = t;
    if (found && !fits) break;
  }
  if (!found) throw std::runtime_error("legend " + std::string(text) + " cannot fill its box");
  style.tracking = (first + last) / 2;
  draw_text(c, box.x0, box.y0, text, style);
}

// Stacks the letters of `text` from the top of `box` to its bottom, each centred across the box,
// the gaps between them shared out as evenly as whole rows allow.
void draw_stacked_legend(Canvas& c, const Box& box, std::string_view text, const TextStyle& style) {
  const int n = static_cast<int>(text.size());
  const double pitch = static_cast<double>(box.height() - style.cap_height) / (n - 1);
  const double centre = (box.x0 + box.x1) / 2.0;
  for (int i = 0; i < n; ++i) {
    const int top = box.y0 + static_cast<int>(std::lround(i * pitch));
    draw_text_centred(c, centre, top, text.substr(i, 1), style);
  }
}

constexpr Box kTrimLegend{18, 45, 65, 59};
constexpr Box kRollLegend{38, 183, 91, 197};
constexpr Box kPitchLegend{212, 46, 223, 147};
constexpr Box kYawLegend{17, 243, 65, 257};
constexpr int kTitleTop = 17, kTitleCapHeight = 12;

// ---------------------------------------------------------------------------------------------
// The aircraft: a twin-engine business jet seen from above, nose up, with a low swept wing, two
// engines on pylons at the rear fuselage and a T-tail. Each part is a filled planform; the parts
// are laid over one another from the lowest up (wing, pylons, nacelles, fuselage, tailplane), and
// each one's outline hides the lines of the parts below it, as the eye sees them from above.

// The aircraft is symmetric about the line between columns 128 and 129 (x = 129.0 in pixel units,
// where column c covers x from c to c + 1), the centre of the roll scale.
constexpr double kAxis = 129.0;

using Planform = std::vector<std::pair<double, double>>;

// A planform symmetric about the axis, from the points of its right half, given as (distance
// from the axis, row) going round from its front on the axis to its back on the axis.
Planform symmetric(std::initializer_list<std::pair<double, double>> right_half) {
  Planform p;
  for (auto [dx, y] : right_half) p.push_back({kAxis + dx, y});
  for (auto it = std::rbegin(right_half); it != std::rend(right_half); ++it)
    p.push_back({kAxis - it->first, it->second});
  return p;
}

// A planform that lies wholly right of the axis, from its points, and its mirror image.
std::vector<Planform> mirrored_pair(std::initializer_list<std::pair<double, double>> right) {
  Planform r, l;
  for (auto [dx, y] : right) {
    r.push_back({kAxis + dx, y});
    l.push_back({kAxis - dx, y});
  }
  return {r, l};
}

// Half-widths of a body at rows from its front to its back.
using Profile = std::vector<std::pair<double, double>>;

// The outline of a body whose centre line lies `offset` pixels right of the axis.
Planform body(const Profile& half_widths, double offset) {
  Planform p;
  for (auto [w, y] : half_widths) p.push_back({kAxis + offset + w, y});
  for (auto it = half_widths.rbegin(); it != half_widths.rend(); ++it)
    p.push_back({kAxis + offset - it->first, it->second});
  return p;
}

// The fuselage, from its half-width along its length: a pointed nose from row 71, a straight
// cabin and a tail cone that narrows under the tailplane.
Planform fuselage() {
  constexpr double kNose = 70.6, kNoseEnd = 106.0, kConeStart = 184.0, kTail = 228.0;
  constexpr double kHalfWidth = 11.0;
  Profile half_widths;
  for (double y = kNose; y <= kTail + 1e-9; y += 0.5) {
    double w;
    if (y < kNoseEnd) {
      const double t = (kNoseEnd - y) / (kNoseEnd - kNose);
      w = kHalfWidth * std::pow(1 - std::pow(t, 2.2), 0.75);
    } else if (y <= kConeStart) {
      w = kHalfWidth;
    } else {
      const double s = (y - kConeStart) / (kTail - kConeStart);
      w = 3.0 + (kHalfWidth - 3.0) * (1 - std::pow(s, 1.7));
    }
    half_widths.push_back({w, y});
  }
  return body(half_widths, 0);
}

// Wing: root chord from row 138 to 180 at the fuselage side, a swept leading edge out to tips
// 94 pixels from the axis (the last columns of the aircraft, 35 and 222) with a chord of about
// 11 rows. The roll scale runs across it, between the leading and the trailing edge.
Planform wing() {
  return symmetric({{0, 140}, {11, 138}, {90, 161.3}, {92.6, 162.4}, {94, 164.2},
                    {94, 174.6}, {92.8, 175.8}, {90, 176.2}, {11, 180.5}, {0, 180.5}});
}

// Short pylons from the rear fuselage out to the engines.
std::vector<Planform> pylons() {
  return mirrored_pair({{8, 195}, {19, 196.5}, {19, 204}, {8, 206.5}});
}

// Engine nacelles: a rounded intake lip in front, straight sides, and a taper to the exhaust.
std::vector<Planform> nacelles() {
  constexpr double kCentre = 22.6, kHalfWidth = 6.4, kFront = 183.6, kLip = 189.5;
  constexpr double kTaperStart = 201.0, kRear = 213.0, kExhaustHalfWidth = 4.0;
  Profile half_widths;
  for (double y = kFront; y <= kRear + 1e-9; y += 0.5) {
    double w = kHalfWidth;
    if (y < kLip) {
      const double t = (kLip - y) / (kLip - kFront);
      w = kHalfWidth * std::sqrt(std::max(0.0, 1 - t * t));
    } else if (y > kTaperStart) {
      const double s = (y - kTaperStart) / (kRear - kTaperStart);
      w = kHalfWidth - (kHalfWidth - kExhaustHalfWidth) * s * s;
    }
    half_widths.push_back({w, y});
  }
  return {body(half_widths, kCentre), body(half_widths, -kCentre)};
}

// The tailplane on top of the fin: swept, 70 pixels across, its tips the last pixels of the
// aircraft (row 234).
Planform tailplane() {
  return symmetric({{0, 212.5}, {6, 214}, {32.5, 224.6}, {34.5, 226.2}, {35, 228},
                    {35, 233.2}, {34, 235}, {30, 234.6}, {6, 230.6}, {0, 230.3}});
}

// Pixel coverage of a set of planforms, rasterised at pixel centres and made exactly symmetric
// about the axis (column c mirrors column 257 - c).
struct Mask {
  std::vector<uint8_t> in = std::vector<uint8_t>(kFaceSize * kFaceSize, 0);
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < kFaceSize && y < kFaceSize && in[y * kFaceSize + x];
  }
};

Mask rasterise(const std::vector<Planform>& parts) {
  Canvas scratch(kFaceSize, kFaceSize, kBlack);
  for (const Planform& p : parts) scratch.polygon(p, kWhite);
  Mask m;
  constexpr int kMirror = 2 * static_cast<int>(kAxis) - 1;  // 257
  for (int y = 0; y < kFaceSize; ++y)
    for (int x = 0; x < kFaceSize; ++x) {
      const int rx = std::max(x, kMirror - x);  // the right half decides for both
      if (rx < kFaceSize && scratch.at(rx, y) == kWhite) m.in[y * kFaceSize + x] = 1;
    }
  return m;
}

// Lays one part over what is drawn: paints its inside in the airframe colour, hiding the lines of
// the parts below, and its edge pixels (those with a side neighbour outside the part) in white.
void lay_part(Canvas& c, const Mask& m) {
  for (int y = 0; y < kFaceSize; ++y)
    for (int x = 0; x < kFaceSize; ++x) {
      if (!m.at(x, y)) continue;
      const bool edge = !m.at(x - 1, y) || !m.at(x + 1, y) || !m.at(x, y - 1) || !m.at(x, y + 1);
      c.set(x, y, edge ? kWhite : kAirframe);
    }
}

// Symmetric pair of detail lines, the right one from (dx0, y0) to (dx1, y1).
void detail_pair(Canvas& c, double dx0, double y0, double dx1, double y1) {
  c.line(kAxis + dx0, y0, kAxis + dx1, y1, 1.0, kDetail);
  c.line(kAxis - dx0, y0, kAxis - dx1, y1, 1.0, kDetail);
}

void draw_aircraft(Canvas& c) {
  lay_part(c, rasterise({wing()}));
  lay_part(c, rasterise(pylons()));
  lay_part(c, rasterise(nacelles()));
  lay_part(c, rasterise({fuselage()}));
  // Windscreen: two panes meeting on the centre line.
  detail_pair(c, 0.0, 90.0, 8.2, 95.0);
  detail_pair(c, 8.2, 95.0, 9.6, 99.5);
  // Intake faces of the engines.
  detail_pair(c, 17.6, 187.5, 27.6, 187.5);
  // The fin under the tailplane, along the centre line of the tail cone.
  c.fill_rect(128, 199, 129, 211, kDetail);
  lay_part(c, rasterise({tailplane()}));
}

// ---------------------------------------------------------------------------------------------
// Scales. Each is a straight line with marks on one side: at the ends, at a quarter, half and
// three quarters of each half, and a longer mark at the centre, two pixels wide. The marks hang
// from the line; the pitch scale's centre mark is a bar that stands one pixel off its line.

constexpr int kMinorLength = 4;    // quarter marks
constexpr int kMajorLength = 7;    // half and end marks
constexpr int kCentreLength = 12;  // the centre mark, counted from the line

struct Scale {
  bool horizontal;   // horizontal line with marks below; otherwise vertical with marks left
  int across;        // the line's row (horizontal) or column (vertical)
  int first, last;   // its end pixels along its length
  int centre_first;  // the first of the two pixels of the centre mark
  int centre_gap;    // pixels between the line and the centre mark
  Rgb colour;
};

constexpr Scale kRollScale{true, 165, 53, 204, 128, 0, kWhite};
constexpr Scale kPitchScale{false, 239, 67, 242, 154, 1, kOrange};
constexpr Scale kYawScale{true, 248, 82, 176, 129, 0, kCyan};

// Calls put(x, y) for every pixel of a scale's line and marks.
template <class Put>
void scale_pixels(const Scale& s, Put put) {
  // A mark over the pixels `from` to `to` off the line, at position p along it.
  auto mark = [&](int p, int from, int to) {
    for (int d = from; d <= to; ++d) s.horizontal ? put(p, s.across + d) : put(s.across - d, p);
  };
  for (int p = s.first; p <= s.last; ++p) s.horizontal ? put(p, s.across) : put(s.across, p);
  // The centre mark's middle lies between its two pixels; quarter marks go to the pixel under
  // their exact place, the end marks to the end pixels.
  const double middle = s.centre_first + 1.0;
  const double left_half = middle - (s.first + 0.5), right_half = (s.last + 0.5) - middle;
  for (int q = 1; q <= 3; ++q) {
    const int length = q == 2 ? kMajorLength : kMinorLength;
    mark(static_cast<int>(std::floor(middle - left_half * q / 4)), 1, length);
    mark(static_cast<int>(std::floor(middle + right_half * q / 4)), 1, length);
  }
  mark(s.first, 1, kMajorLength);
  mark(s.last, 1, kMajorLength);
  mark(s.centre_first, 1 + s.centre_gap, kCentreLength);
  mark(s.centre_first + 1, 1 + s.centre_gap, kCentreLength);
}

// Draws a scale over what is drawn, clearing a one-pixel border of ground round its strokes so
// that where it crosses the aircraft's lines it stays clear and unbroken.
void draw_scale(Canvas& c, const Scale& s) {
  scale_pixels(s, [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) c.set(x + dx, y + dy, kGround);
  });
  scale_pixels(s, [&](int x, int y) { c.set(x, y, s.colour); });
}

// ---------------------------------------------------------------------------------------------
// The pictures

Canvas background() {
  Canvas c(kFaceSize, kFaceSize, kGround);

  const TextStyle title{.face = Face::SansBold, .cap_height = kTitleCapHeight, .colour = kWhite,
                        .tracking = 0.5};
  draw_text_centred(c, (kFaceSize - 1) / 2.0, kTitleTop, "CONTROL SURFACES", title);

  draw_legend_in_box(c, kTrimLegend, "TRIM", Face::SansBold, kGreen);

  draw_aircraft(c);
  draw_scale(c, kRollScale);
  draw_legend_in_box(c, kRollLegend, "ROLL", Face::SansBold, kWhite);

  const TextStyle pitch{.face = Face::SansBold, .cap_height = 13, .colour = kOrange};
  draw_stacked_legend(c, kPitchLegend, "PITCH", pitch);
  draw_scale(c, kPitchScale);

  draw_legend_in_box(c, kYawLegend, "YAW", Face::SansBold, kCyan);
  draw_scale(c, kYawScale);
  return c;
}

// A wedge pointing down, 20 by 12: a triangle narrowing by one pixel a side per row from the full
// width on row 0 to four pixels on row 8, then a four-pixel tip on columns 8 to 11 down to row 11.
// `edge` colours the outermost pixel of each row and the last two rows of the tip.
Canvas wedge(Rgb fill, Rgb edge) {
  Canvas c(20, 12, kBlack);
  for (int y = 0; y < 12; ++y) {
    const int x0 = std::min(y, 8), x1 = 19 - x0;
    for (int x = x0; x <= x1; ++x) c.set(x, y, (x == x0 || x == x1 || y >= 10) ? edge : fill);
  }
  return c;
}

// The pitch pointer, 20 by 33: an arrow pointing left whose head widens in steps of two rows a
// column from its tip (column 0, rows 13 to 18) to rows 1 to 30 on column 6, then a shaft on rows
// 11 to 20 back to column 19.
Canvas stepped_arrow() {
  Canvas c(20, 33, kBlack);
  for (int x = 0; x <= 6; ++x) c.vline(x, 13 - 2 * x, 18 + 2 * x, kOrange);
  c.fill_rect(7, 11, 19, 20, kOrange);
  return c;
}

}  // namespace

ZEL_PICTURES("surface_position") {
  sink.add(zel::layout::kBackground, background(), Depth::Palette8);
  sink.add(zel::layout::kRollPointer, wedge(kWhite, kPointerEdge), Depth::Palette8);
  sink.add(zel::layout::kPitchPointer, stepped_arrow(), Depth::Palette8);
  sink.add(zel::layout::kYawPointer, wedge(kCyan, kCyan), Depth::Palette8);
}
