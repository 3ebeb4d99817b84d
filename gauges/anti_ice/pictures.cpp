// Pictures of the anti-ice panel: the panel face and the switch light pair that both icons show.
#include <cmath>
#include <string_view>

#include "layout.h"
#include "picgen.h"
#include "switch_light.h"

using namespace picgen;

namespace {

// The left and right switches. The host draws the light icons at (24, 52) and (98, 52), on the
// windows of these rocker faces.
constexpr SwitchPosition kLeftSwitch{.frame_x = 16, .frame_y = 29, .face_x = 21, .face_y = 33};
constexpr SwitchPosition kRightSwitch{.frame_x = 89, .frame_y = 29, .face_x = 95, .face_y = 33};

// Column between the two columns a legend is centred on.
constexpr double centre_of(int first, int last) { return (first + last) / 2.0; }

// A hyphenated legend centred on centre_x. The font's hyphen shrinks to a square dot at this
// size, so the hyphen is drawn as a bar across the middle of the capitals.
void draw_hyphenated_centred(Canvas& c, double centre_x, int top, std::string_view before,
                             std::string_view after, const TextStyle& style) {
  const int gap = 3, bar_width = 6, bar_height = 2;
  const int before_width = text_width(before, style);
  const int width = before_width + gap + bar_width + gap + text_width(after, style);
  const int left = static_cast<int>(std::lround(centre_x + 0.5 - width / 2.0));
  draw_text(c, left, top, before, style);
  const int bar_left = left + before_width + gap;
  const int bar_top = top + (style.cap_height - bar_height) / 2;
  c.fill_rect(bar_left, bar_top, bar_left + bar_width - 1, bar_top + bar_height - 1, style.colour);
  draw_text(c, bar_left + bar_width + gap, top, after, style);
}

// The panel face. The host leaves pure black unpainted, so the field stays exactly (0, 0, 0);
// lettering and frames are one light grey, drawn without blending.
Canvas background() {
  Canvas c(152, 119, kBlack);
  const TextStyle heading{.face = Face::SansBold, .cap_height = 12, .colour = kSwitchPanelMarking,
                          .tracking = 1};
  draw_hyphenated_centred(c, centre_of(0, 151), 7, "DE", "ICE", heading);

  for (const SwitchPosition& s : {kLeftSwitch, kRightSwitch}) draw_switch_position(c, s);

  const TextStyle label{.face = Face::SansCondensedBold, .cap_height = 12,
                        .colour = kSwitchPanelMarking, .tracking = 0.5};
  draw_text_centred(c, centre_of(kLeftSwitch.frame_x, kLeftSwitch.frame_x + kSwitchFrameWidth - 1),
                    98, "LEFT", label);
  draw_text_centred(c, centre_of(kRightSwitch.frame_x, kRightSwitch.frame_x + kSwitchFrameWidth - 1),
                    98, "RIGHT", label);
  return c;
}

}  // namespace

ZEL_PICTURES("anti_ice") {
  sink.add(0x1000, background(), Depth::Palette8);
  sink.add(zel::layout::kLightOff, switch_light(false), Depth::Palette8);
  sink.add(zel::layout::kLightOn, switch_light(true), Depth::Palette8);
}
