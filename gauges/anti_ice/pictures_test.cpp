// Checks the anti-ice panel's pictures against the geometry the host and the icon records rely
// on: picture sizes, the frames, rocker faces and light windows, the legends, the pure black
// field that the host leaves unpainted, and the two light pictures.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "picgen.h"
#include "switch_panel_checks.h"

using picgen::Canvas;
using picgen::Rgb;
using namespace picgen::switch_panel_checks;

namespace {


const std::map<uint32_t, picgen::Picture>& pictures() {
  static const auto p = picgen::draw_gauge("anti_ice");
  return p;
}
const Canvas& background() { return pictures().at(0x1000).canvas; }

struct SwitchGeometry {
  const char* name;
  Box frame;
  Box face;
  Box window;
  int icon_x, icon_y;  // where the host draws the light icon
};

constexpr SwitchGeometry kSwitches[] = {
    {"left", {16, 29, 57, 92}, {21, 33, 51, 87}, {24, 52, 47, 67}, 24, 52},
    {"right", {89, 29, 130, 92}, {95, 33, 125, 87}, {98, 52, 121, 67}, 98, 52},
};

struct Legend {
  const char* text;
  Box region;  // where its letters must lie and nothing else is lettered
  int top, bottom;
  double centre;  // column the legend is centred on
};

constexpr Legend kLegends[] = {
    {"DE-ICE", {0, 0, 151, 28}, 7, 18, 75.5},
    {"LEFT", {0, 93, 75, 118}, 98, 109, 36.5},
    {"RIGHT", {76, 93, 151, 118}, 98, 109, 109.5},
};

}  // namespace

TEST(AntiIcePictures, IdsSizesAndDepths) { expect_ids_sizes_and_depths(pictures(), 152, 119); }

TEST(AntiIcePictures, LightPictures) {
  expect_light_pictures(pictures());
}

TEST(AntiIcePictures, FramesAreTwoPixelsWideOnPureBlack) {
  expect_frames_two_pixels_on_black(background(), kSwitches);
}

TEST(AntiIcePictures, RockerFacesAreDarkPaintedAndHoldTheLightWindows) {
  expect_dark_painted_rocker_faces(background(), kSwitches);
}

TEST(AntiIcePictures, UnlitIconsMatchTheWindowsTheyCover) {
  expect_unlit_icons_match_windows(background(), pictures().at(0x2000).canvas, kSwitches);
}

TEST(AntiIcePictures, LegendsStandOnTheirRowsAndAreCentred) {
  const Canvas& bg = background();
  for (const Legend& l : kLegends) {
    SCOPED_TRACE(l.text);
    const Box ink = ink_box(bg, l.region, kMarking);
    ASSERT_LE(ink.x0, ink.x1) << "no lettering";
    EXPECT_EQ(ink.y0, l.top);
    EXPECT_EQ(ink.y1, l.bottom);
    EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, l.centre, 1.0);
  }
  // LEFT and RIGHT differ in width: the wider one is the right-hand legend.
  const Box left = ink_box(bg, kLegends[1].region, kMarking);
  const Box right = ink_box(bg, kLegends[2].region, kMarking);
  EXPECT_GT(right.x1 - right.x0, left.x1 - left.x0);
}

TEST(AntiIcePictures, FieldIsPureBlackAroundMarkingsInOneColour) {
  const Canvas& bg = background();
  int wrong = 0;
  for (int y = 0; y < bg.height(); ++y)
    for (int x = 0; x < bg.width(); ++x) {
      bool in_face = false, in_frame = false, in_legend = false;
      for (const SwitchGeometry& s : kSwitches) {
        in_face |= s.face.contains(x, y);
        in_frame |= s.frame.contains(x, y) && !s.frame.grown(-2).contains(x, y);
      }
      for (const Legend& l : kLegends)
        in_legend |= l.region.contains(x, y) && y >= l.top && y <= l.bottom;
      if (in_face) continue;
      const Rgb p = bg.at(x, y);
      // Lettering and frames are one colour with no blended edges; everything else is field.
      const bool ok = p == kField || (p == kMarking && (in_frame || in_legend));
      if (!ok && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << ", " << y << " is " << describe(p);
    }
  EXPECT_EQ(wrong, 0);
  // The gap between the two switches is field.
  EXPECT_EQ(bg.at(70, 60), kField);
}
