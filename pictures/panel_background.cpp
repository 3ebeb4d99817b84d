// The background of the sample panel window (panels/zel/panel.cfg): a section of the business
// jet's main panel in its grey paint, the glareshield's dark band across the top behind the
// caution lights, a recess for each group of gauges with its placard, and the screws that hold
// the panel. Where a switch panel's pure black field is left unpainted, this grey shows through.
#include "picgen.h"

using namespace picgen;

namespace {

constexpr int kWidth = 1130;
constexpr int kHeight = 500;
constexpr uint32_t kPanelBitmap = 0x0001;

constexpr Rgb kPaint{70, 74, 78};
constexpr Rgb kGlareshield{30, 31, 34};
constexpr Rgb kRecess{52, 55, 59};
constexpr Rgb kRecessShadow{38, 40, 43};
constexpr Rgb kRecessLight{92, 96, 100};
constexpr Rgb kScrew{120, 122, 126};
constexpr Rgb kScrewSlot{44, 45, 48};

const TextStyle kPlacard{Face::SansBold, 8, {206, 202, 196}, Render::Smooth, 1.0};

// A recess around a group of gauges, columns x0..x1 and rows y0..y1, with its placard below.
void recess(Canvas& c, int x0, int y0, int x1, int y1, const char* placard) {
  c.fill_rect(x0, y0, x1, y1, kRecess);
  c.hline(x0, x1, y0, kRecessShadow);
  c.vline(x0, y0, y1, kRecessShadow);
  c.hline(x0, x1, y1, kRecessLight);
  c.vline(x1, y0, y1, kRecessLight);
  if (placard) draw_text_centred(c, (x0 + x1) / 2.0, y1 + 4, placard, kPlacard);
}

void screw(Canvas& c, double x, double y) {
  c.disc(x, y, 4.5, kScrew, true);
  c.line(x - 3, y + 1, x + 3, y - 1, 1.2, kScrewSlot);
}

}  // namespace

ZEL_PICTURES("zel_panel") {
  Canvas c(kWidth, kHeight, kPaint);
  c.map([](int x, int y, Rgb p) { return mix(p, {96, 100, 104}, 0.10 * noise(x, y, 7)); });
  // The glareshield, with its lip.
  c.fill_rect(0, 0, kWidth - 1, 122, kGlareshield);
  c.hline(0, kWidth - 1, 123, kRecessShadow);
  c.hline(0, kWidth - 1, 124, kRecessLight);
  // The gauges' recesses: compass, surface positions, electrical and light switches, fuel and
  // de-ice switches.
  recess(c, 16, 132, 231, 346, "STBY COMPASS");
  recess(c, 238, 132, 513, 406, nullptr);
  recess(c, 522, 132, 962, 360, nullptr);
  recess(c, 970, 132, 1120, 360, "LIGHTS");
  recess(c, 522, 362, 686, 488, nullptr);
  recess(c, 694, 362, 858, 488, nullptr);
  for (double x : {8.0, 565.0, 1121.0}) {
    screw(c, x, 138);
    screw(c, x, 490);
  }
  screw(c, 990, 490);
  sink.add(kPanelBitmap, c, Depth::Rgb24);
}
