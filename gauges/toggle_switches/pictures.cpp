// Pictures of the toggle switch panel: the panel face and the switch light pair that all four
// icons show.
#include "layout.h"
#include "picgen.h"
#include "switch_light.h"

using namespace picgen;

namespace {

// The four switches, each with its two-line label. The host draws the light icons on the
// windows of these rocker faces. The lower-left switch sits two columns further left than the
// upper-left one; the right-hand switches are aligned.
struct LabelledSwitch {
  SwitchPosition position;
  const char* line1;
  const char* line2;
  int label_top;  // top of the first line's capitals
};

constexpr LabelledSwitch kSwitches[] = {
    {{.frame_x = 14, .frame_y = 42, .face_x = 19, .face_y = 46}, "STROBE", "LIGHTS", 7},
    {{.frame_x = 87, .frame_y = 42, .face_x = 93, .face_y = 46}, "PITOT", "HEAT", 7},
    {{.frame_x = 12, .frame_y = 150, .face_x = 17, .face_y = 154}, "LANDING", "LIGHTS", 115},
    {{.frame_x = 87, .frame_y = 150, .face_x = 93, .face_y = 154}, "PANEL", "LIGHTS", 115},
};

// Two lines of 11-pixel capitals 4 rows apart fill 26 rows.
constexpr int kLabelCap = 11, kLabelLineStep = 15;

// The panel face. The host leaves pure black unpainted, so the field stays exactly (0, 0, 0);
// lettering and frames are one light grey, drawn without blending.
Canvas background() {
  Canvas c(139, 220, kBlack);
  const TextStyle label{.face = Face::SansCondensedBold, .cap_height = kLabelCap,
                        .colour = kSwitchPanelMarking, .tracking = 0.5};
  for (const LabelledSwitch& s : kSwitches) {
    draw_switch_position(c, s.position);
    const double centre = s.position.frame_x + (kSwitchFrameWidth - 1) / 2.0;
    draw_text_centred(c, centre, s.label_top, s.line1, label);
    draw_text_centred(c, centre, s.label_top + kLabelLineStep, s.line2, label);
  }
  return c;
}

}  // namespace

ZEL_PICTURES("toggle_switches") {
  sink.add(zel::layout::kBackground, background(), Depth::Palette8);
  sink.add(zel::layout::kLightOff, switch_light(false), Depth::Palette8);
  sink.add(zel::layout::kLightOn, switch_light(true), Depth::Palette8);
}
