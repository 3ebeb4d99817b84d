// Picture of the blank switch panel: the electrical switch panel with its bus-line schematic, and
// beside it the three selectors of the REVISION section. It is the gauge's only picture and
// nothing is drawn over it, so every switch and knob is painted in the position it always shows.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "layout.h"
#include "picgen.h"

using namespace picgen;

namespace {

constexpr int kWidth = 429;
constexpr int kHeight = 219;

// The host leaves pure black unpainted, so the field stays exactly (0, 0, 0) and every painted
// part uses colours that are not. Lettering, frames and bus lines are one light grey, drawn without
// blending so that the field around them keeps exactly two colours.
constexpr Rgb kMarking{216, 208, 208};
constexpr Rgb kLightOn{255, 128, 0};

// Rocker switch, framed: 24 by 34 pixels.
constexpr int kSwitchW = 24;
constexpr int kSwitchH = 34;
constexpr Rgb kBezel{30, 30, 33};
constexpr Rgb kPaddleEdgeLight{118, 118, 124};
constexpr Rgb kPaddleUpper{70, 70, 75};
constexpr Rgb kPaddleLowerTop{104, 104, 110};
constexpr Rgb kPaddleLowerBottom{62, 62, 67};
constexpr Rgb kPaddleShadow{42, 42, 46};
constexpr Rgb kWindowRim{20, 20, 22};
constexpr Rgb kWindowDark{58, 56, 56};

// The rows of the schematic: the top of each row's legends and the top of its switches.
constexpr int kLegendCap = 7;
constexpr int kRowLegendTop[3] = {24, 88, 152};
constexpr int row_switch_top(int row) { return kRowLegendTop[row] + kLegendCap + 3; }
// Row on which bus lines meet a switch: the middle of its frame.
constexpr int row_bus_y(int row) { return row_switch_top(row) + kSwitchH / 2; }

// The two sections: frames with the heading set into the top edge.
struct Section {
  int x0, x1;
  std::string_view heading;
};
constexpr int kSectionTop = 7;
constexpr int kSectionBottom = 212;
constexpr Section kElectrical{2, 308, "ELECTRICAL"};
constexpr Section kRevision{316, 426, "REVISION"};

// Switch columns (centre column of each switch).
constexpr int kOuterLeft = 44, kOuterRight = 266, kCentre = 155;
constexpr int kInnerLeft = 118, kInnerRight = 192;
// The bus bars down each side, joining the outer column of switches.
constexpr int kBarLeft = 16, kBarRight = 294;

struct Switch {
  int centre_x;
  int row;
  std::string_view legend;
  bool lit;
};
constexpr Switch kSwitches[] = {
    {kOuterLeft, 0, "L AV MSTR", false},  {kCentre, 0, "EMER BATT", false},
    {kOuterRight, 0, "R AV MSTR", false}, {kOuterLeft, 1, "L MAIN", false},
    {kInnerLeft, 1, "L NONESS", false},   {kInnerRight, 1, "R NONESS", false},
    {kOuterRight, 1, "R MAIN", false},    {kOuterLeft, 2, "L GEN", true},
    {kCentre, 2, "BUS - TIE", true},      {kOuterRight, 2, "R GEN", true},
};

constexpr int switch_left(int centre_x) { return centre_x - kSwitchW / 2; }
constexpr int switch_right(int centre_x) { return switch_left(centre_x) + kSwitchW - 1; }

const TextStyle kHeadingStyle{
    .face = Face::SansBold, .cap_height = 9, .colour = kMarking, .tracking = 1};
const TextStyle kLegendStyle{
    .face = Face::SansBold, .cap_height = kLegendCap, .colour = kMarking, .tracking = 0.8};

// Legends set word by word: at this size the font's own space is under three pixels and "L ESS"
// would read as one word, so words stand a fixed gap apart.
constexpr int kWordGap = 5;

template <class F>
void for_each_word(std::string_view text, F f) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) f(text.substr(start, end - start));
    start = end + 1;
  }
}

int legend_width(std::string_view text) {
  int w = -kWordGap;
  for_each_word(text,
                [&](std::string_view word) { w += text_width(word, kLegendStyle) + kWordGap; });
  return w;
}

void draw_legend(Canvas& c, int left, int top, std::string_view text) {
  for_each_word(text, [&](std::string_view word) {
    draw_text(c, left, top, word, kLegendStyle);
    left += text_width(word, kLegendStyle) + kWordGap;
  });
}

// Centred on column `centre_x` (a .5 centre lies between two columns).
void draw_legend_centred(Canvas& c, double centre_x, int top, std::string_view text) {
  draw_legend(c, static_cast<int>(std::lround(centre_x + 0.5 - legend_width(text) / 2.0)), top,
              text);
}

void draw_section(Canvas& c, const Section& s) {
  c.frame_rect(s.x0, kSectionTop, s.x1, kSectionBottom, 1, kMarking);
  // The heading interrupts the top edge, with a clear gap each side.
  const double centre = (s.x0 + s.x1) / 2.0;
  const int w = text_width(s.heading, kHeadingStyle);
  const int left = static_cast<int>(std::lround(centre + 0.5 - w / 2.0));
  c.hline(left - 5, left + w + 4, kSectionTop, kBlack);
  draw_text(c, left, kSectionTop - kHeadingStyle.cap_height / 2, s.heading, kHeadingStyle);
}

// A rocker in its frame, top-left corner at (x, y): the upper half of the paddle pressed in, the
// lower half standing out towards the viewer, and the light window in the upper half.
void draw_rocker(Canvas& c, int x, int y, bool lit) {
  c.frame_rect(x, y, x + kSwitchW - 1, y + kSwitchH - 1, 1, kMarking);
  c.fill_rect(x + 1, y + 1, x + kSwitchW - 2, y + kSwitchH - 2, kBezel);

  const int px0 = x + 3, px1 = x + kSwitchW - 4;
  const int top = y + 3, bottom = y + kSwitchH - 4, split = y + 17;
  // Pressed upper half: flat, lit only along its top edge.
  c.fill_rect(px0, top, px1, split - 1, kPaddleUpper);
  c.hline(px0, px1, top, kPaddleEdgeLight);
  // The step where the lower half rises out of the bezel throws a shadow on the upper half.
  c.hline(px0, px1, split - 1, kPaddleShadow);
  // Raised lower half: catches the light at its upper edge and darkens towards the foot.
  for (int row = split; row <= bottom; ++row) {
    const double t = static_cast<double>(row - split) / (bottom - split);
    c.hline(px0, px1, row, mix(kPaddleLowerTop, kPaddleLowerBottom, std::round(t * 6) / 6));
  }
  c.hline(px0, px1, split, kPaddleEdgeLight);
  c.hline(px0, px1, bottom, kPaddleShadow);
  // Ridges across the raised half, for the thumb.
  for (int row = split + 4; row <= bottom - 3; row += 3)
    c.hline(px0 + 3, px1 - 3, row, kPaddleShadow);

  // The light window: 10 by 6 pixels behind a thin dark rim.
  const int wx0 = x + 7, wy0 = y + 7;
  c.frame_rect(wx0 - 1, wy0 - 1, wx0 + 10, wy0 + 6, 1, kWindowRim);
  c.fill_rect(wx0, wy0, wx0 + 9, wy0 + 5, lit ? kLightOn : kWindowDark);
}

void draw_switch(Canvas& c, const Switch& s) {
  draw_legend_centred(c, s.centre_x, kRowLegendTop[s.row], s.legend);
  draw_rocker(c, switch_left(s.centre_x), row_switch_top(s.row), s.lit);
}

// A boxed bus name sitting on a bus line, centred on `centre_x` (a .5 centre lies between columns).
void draw_bus_box(Canvas& c, double centre_x, int bus_y, std::string_view name) {
  const int w = legend_width(name);
  const int x0 = static_cast<int>(std::lround(centre_x + 0.5 - w / 2.0)) - 5;
  const int x1 = x0 + w + 9;
  const int y0 = bus_y - 7, y1 = bus_y + 7;
  c.fill_rect(x0, y0, x1, y1, kBlack);
  c.frame_rect(x0, y0, x1, y1, 1, kMarking);
  draw_legend(c, x0 + 5, y0 + 4, name);
}

// The bus lines: drawn first, so that switches and boxes stand on them.
void draw_schematic(Canvas& c) {
  const int top = row_bus_y(0), middle = row_bus_y(1), bottom = row_bus_y(2);
  // Essential bus row, through both essential boxes and the emergency battery switch.
  c.hline(switch_right(kOuterLeft), switch_left(kOuterRight), top, kMarking);
  // Main buses to their non-essential buses; the two sides stay apart in the middle.
  c.hline(switch_right(kOuterLeft), switch_left(kInnerLeft), middle, kMarking);
  c.hline(switch_right(kInnerRight), switch_left(kOuterRight), middle, kMarking);
  // Generators through the bus tie.
  c.hline(switch_right(kOuterLeft), switch_left(kOuterRight), bottom, kMarking);
  // Side bus bars: generator, main bus and avionics master of each side.
  for (auto [bar, edge] : {std::pair{kBarLeft, switch_left(kOuterLeft)},
                           std::pair{kBarRight, switch_right(kOuterRight)}}) {
    c.vline(bar, top, bottom, kMarking);
    for (int y : {top, middle, bottom})
      c.hline(std::min(bar, edge), std::max(bar, edge), y, kMarking);
    // Junction where the main bus joins the bar.
    c.fill_rect(bar - 1, middle - 1, bar + 1, middle + 1, kMarking);
  }
  draw_bus_box(c, (kOuterLeft + kCentre) / 2.0, top, "L ESS");
  draw_bus_box(c, (kCentre + kOuterRight) / 2.0, top, "R ESS");
}

// Rotary selector centred on column `cx` (its pixel centre) and row `cy`, pointer upright, with
// position 1 to the left and 2 to the right.
constexpr double kSkirtR = 15.5;
constexpr double kKnobR = 10;
constexpr double kTickAngle = 55 * std::numbers::pi / 180;

void draw_selector(Canvas& c, int cx, int cy, int legend_top, std::string_view legend) {
  const double ox = cx + 0.5, oy = cy + 0.5;
  draw_legend_centred(c, cx, legend_top, legend);

  // Scale: index marks at the three positions, the numbers beyond the side marks.
  for (double a : {-kTickAngle, 0.0, kTickAngle}) {
    const double sx = std::sin(a), sy = -std::cos(a);
    c.line(ox + 17.5 * sx, oy + 17.5 * sy, ox + 20.5 * sx, oy + 20.5 * sy, 1.6, kMarking);
  }
  const int nx = static_cast<int>(std::lround(27 * std::sin(kTickAngle)));
  const int ny = static_cast<int>(std::lround(27 * std::cos(kTickAngle)));
  draw_text_centred(c, cx - nx, cy - ny - kLegendCap / 2, "1", kLegendStyle);
  draw_text_centred(c, cx + nx, cy - ny - kLegendCap / 2, "2", kLegendStyle);

  // Skirt: lit from above, fluted around its rim.
  const Rgb skirt_top{112, 112, 118}, skirt_bottom{50, 50, 55};
  c.disc(ox, oy, kSkirtR, mix(skirt_top, skirt_bottom, 0.5), true);
  for (int y = cy - 16; y <= cy + 16; ++y)
    for (int x = cx - 16; x <= cx + 16; ++x) {
      const double dx = x + 0.5 - ox, dy = y + 0.5 - oy, r = std::hypot(dx, dy);
      if (r > kSkirtR - 0.75) continue;  // leave the blended edge as drawn
      const double t = std::round((dy / kSkirtR + 1) / 2 * 8) / 8;
      Rgb col = mix(skirt_top, skirt_bottom, t);
      if (r > kSkirtR - 3.5) {
        // Flutes every 15 degrees, mirrored about the upright so the knob reads straight.
        const double deg = std::abs(std::atan2(dx, -dy)) * 180 / std::numbers::pi;
        if (std::fmod(deg + 7.5, 15) < 5) col = mix(col, kBezel, 0.35);
      }
      c.set(x, y, col);
    }
  // Body of the knob, a shade darker, with a lit upper rim.
  c.ring(ox, oy, kKnobR - 1, kKnobR, Rgb{96, 96, 102});
  c.disc(ox, oy, kKnobR - 1, Rgb{44, 44, 48});

  // Pointer bar across the knob, tapered to a point at the top end.
  const Rgb bar{88, 88, 94}, bar_light{128, 128, 134}, bar_dark{58, 58, 63};
  c.polygon({{ox - 4.5, oy + 12},
             {ox - 4.5, oy - 9},
             {ox, oy - 14.5},
             {ox + 4.5, oy - 9},
             {ox + 4.5, oy + 12}},
            bar);
  c.vline(cx - 4, cy - 8, cy + 11, bar_light);
  c.vline(cx + 4, cy - 8, cy + 11, bar_light);
  c.hline(cx - 4, cx + 4, cy + 12, bar_dark);
  // White index line along the pointing half of the bar.
  c.vline(cx, cy - 12, cy - 2, kMarking);
}

// The selectors stand in the rows of the switches, their legends level with the switch legends.
constexpr int kSelectorX = 371;
constexpr int selector_y(int row) { return kRowLegendTop[row] + 34; }

Canvas background() {
  Canvas c(kWidth, kHeight, kBlack);
  draw_section(c, kElectrical);
  draw_section(c, kRevision);
  draw_schematic(c);
  for (const Switch& s : kSwitches) draw_switch(c, s);
  const std::string_view selectors[3] = {"IC/SG NORM", "ADC NORM", "AHRS NORM"};
  for (int row = 0; row < 3; ++row)
    draw_selector(c, kSelectorX, selector_y(row), kRowLegendTop[row], selectors[row]);
  return c;
}

}  // namespace

ZEL_PICTURES("blank_switches") { sink.add(zel::layout::kBackground, background(), Depth::Palette8); }
