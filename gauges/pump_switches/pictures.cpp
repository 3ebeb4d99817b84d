// Pictures of the fuel pump switch panel.
#include "layout.h"
#include "picgen.h"

using namespace picgen;

namespace {

// Background: two colours only, pure black field (left unpainted by the host) and white marks.
Canvas background() {
  Canvas c(152, 119, kBlack);
  const TextStyle heading{.face = Face::SansBold, .cap_height = 12, .colour = kWhite, .tracking = 1};
  draw_text_centred(c, 75.5, 4, "FUEL PUMPS", heading);
  const TextStyle label{.face = Face::SansBold, .cap_height = 9, .colour = kWhite, .tracking = 0.5};
  draw_text_centred(c, 37.5, 33, "LEFT", label);
  draw_text_centred(c, 110.5, 33, "RIGHT", label);
  c.frame_rect(17, 50, 58, 113, 2, kWhite);
  c.frame_rect(90, 50, 131, 113, 2, kWhite);
  return c;
}

constexpr Rgb kFace{198, 198, 192};
constexpr Rgb kFaceEdge{142, 142, 136};
constexpr Rgb kFaceLight{228, 228, 222};
constexpr Rgb kInk{24, 24, 24};

// A switch face in a pure black margin: face on columns 2 to 34 and rows 2 to 56, so that the two
// rightmost columns and the four lowest rows hold only margin and the foot of the face.
Canvas switch_picture(bool on) {
  Canvas c(zel::layout::kSwitchWidth, zel::layout::kSwitchHeight, kBlack);
  c.fill_rect(2, 2, 34, 56, kFace);
  c.frame_rect(2, 2, 34, 56, 1, kFaceEdge);
  c.hline(3, 33, 3, kFaceLight);
  c.vline(3, 3, 55, kFaceLight);
  // The foot of the face, darker where the rocker meets the panel.
  c.hline(3, 33, 55, kFaceEdge);

  // The window: dark when off, lit green when on.
  const Rgb rim{60, 62, 60};
  c.frame_rect(8, 22, 28, 37, 1, rim);
  if (on) {
    c.fill_rect(9, 23, 27, 36, Rgb{0, 230, 0});
    c.fill_rect(11, 25, 25, 34, Rgb{0, 255, 0});
    c.fill_rect(13, 27, 23, 32, Rgb{150, 255, 150});
  } else {
    c.fill_rect(9, 23, 27, 36, Rgb{34, 40, 34});
    c.hline(9, 27, 23, Rgb{52, 58, 52});
  }

  const TextStyle legend{.face = Face::SansBold, .cap_height = 8, .colour = kInk, .tracking = 0.5};
  if (on)
    draw_text_centred(c, 18, 43, "ON", legend);
  else
    draw_text_centred(c, 18, 9, "OFF", legend);
  return c;
}

}  // namespace

ZEL_PICTURES("pump_switches") {
  sink.add(zel::layout::kBackground, background(), Depth::Palette8);
  sink.add(zel::layout::kSwitchOff, switch_picture(false), Depth::Palette8);
  sink.add(zel::layout::kSwitchOn, switch_picture(true), Depth::Palette8);
}
