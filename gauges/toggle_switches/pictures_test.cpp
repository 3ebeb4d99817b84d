// Checks the toggle switch panel's pictures against the geometry the host and the icon records
// rely on: picture sizes, the four frames, rocker faces and light windows, the two-line labels,
// the pure black field that the host leaves unpainted, and the two light pictures, which must be
// the anti-ice panel's byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "picgen.h"
#include "switch_panel_checks.h"

using picgen::Canvas;
using picgen::Rgb;
using namespace picgen::switch_panel_checks;

namespace {

bool row_has(const Canvas& pic, const Box& region, int y, Rgb c) {
  for (int x = region.x0; x <= region.x1; ++x)
    if (pic.at(x, y) == c) return true;
  return false;
}

const std::map<uint32_t, picgen::Picture>& pictures() {
  static const auto p = picgen::draw_gauge("toggle_switches");
  return p;
}
const Canvas& background() { return pictures().at(0x1000).canvas; }

struct SwitchGeometry {
  const char* name;
  Box frame;
  Box face;
  Box window;
  int icon_x, icon_y;  // where the host draws the light icon
  Box label_region;    // where its label must lie and nothing else is lettered
  int label_top, label_bottom;
};

// In the order of the icons: landing, panel, strobe, pitot.
constexpr SwitchGeometry kSwitches[] = {
    {"landing lights", {12, 150, 53, 213}, {17, 154, 47, 208}, {20, 173, 43, 188}, 20, 173,
     {0, 106, 69, 149}, 115, 140},
    {"panel lights", {87, 150, 128, 213}, {93, 154, 123, 208}, {96, 173, 119, 188}, 96, 173,
     {70, 106, 138, 149}, 115, 140},
    {"strobe lights", {14, 42, 55, 105}, {19, 46, 49, 100}, {22, 65, 45, 80}, 22, 65,
     {0, 0, 69, 41}, 7, 32},
    {"pitot heat", {87, 42, 128, 105}, {93, 46, 123, 100}, {96, 65, 119, 80}, 96, 65,
     {70, 0, 138, 41}, 7, 32},
};

}  // namespace

TEST(ToggleSwitchPictures, IdsSizesAndDepths) { expect_ids_sizes_and_depths(pictures(), 139, 220); }

TEST(ToggleSwitchPictures, LightPictures) {
  expect_light_pictures(pictures());
}

TEST(ToggleSwitchPictures, LightPicturesAreTheAntiIcePanelsByteForByte) {
  const auto& gauges = picgen::registry();
  if (std::none_of(gauges.begin(), gauges.end(),
                   [](const picgen::GaugePictures& g) { return std::string(g.gauge) == "anti_ice"; }))
    GTEST_SKIP() << "the anti-ice panel's pictures are not linked into this test";
  const auto anti_ice = picgen::draw_gauge("anti_ice");
  for (uint32_t id : {0x2000u, 0x2003u}) {
    SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << id);
    const picgen::Picture& ours = pictures().at(id);
    const picgen::Picture& theirs = anti_ice.at(id);
    EXPECT_EQ(picgen::encode_bmp(ours.canvas, ours.depth),
              picgen::encode_bmp(theirs.canvas, theirs.depth));
  }
}

TEST(ToggleSwitchPictures, FramesAreTwoPixelsWideOnPureBlack) {
  expect_frames_two_pixels_on_black(background(), kSwitches);
}

TEST(ToggleSwitchPictures, RockerFacesAreDarkPaintedAndHoldTheLightWindows) {
  expect_dark_painted_rocker_faces(background(), kSwitches);
}

TEST(ToggleSwitchPictures, RockerFacesAreAllDrawnAlike) {
  // The four faces differ only in place, so a light looks the same in every switch.
  const Canvas& bg = background();
  const Box& first = kSwitches[0].face;
  for (const SwitchGeometry& s : kSwitches) {
    SCOPED_TRACE(s.name);
    for (int y = 0; y <= first.y1 - first.y0; ++y)
      for (int x = 0; x <= first.x1 - first.x0; ++x)
        ASSERT_EQ(bg.at(s.face.x0 + x, s.face.y0 + y), bg.at(first.x0 + x, first.y0 + y))
            << "face pixel " << x << ", " << y;
  }
}

TEST(ToggleSwitchPictures, UnlitIconsMatchTheWindowsTheyCover) {
  expect_unlit_icons_match_windows(background(), pictures().at(0x2000).canvas, kSwitches);
}

TEST(ToggleSwitchPictures, LabelsAreTwoLinesOnTheirRowsCentredOverTheirFrames) {
  const Canvas& bg = background();
  for (const SwitchGeometry& s : kSwitches) {
    SCOPED_TRACE(s.name);
    const Box ink = ink_box(bg, s.label_region, kMarking);
    ASSERT_LE(ink.x0, ink.x1) << "no lettering";
    EXPECT_EQ(ink.y0, s.label_top);
    EXPECT_EQ(ink.y1, s.label_bottom);
    EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, (s.frame.x0 + s.frame.x1) / 2.0, 1.0);
    // Two lines: a run of empty rows separates them, in the middle of the label's rows.
    const int middle = (s.label_top + s.label_bottom) / 2;
    EXPECT_FALSE(row_has(bg, s.label_region, middle, kMarking));
    EXPECT_FALSE(row_has(bg, s.label_region, middle + 1, kMarking));
  }
}

TEST(ToggleSwitchPictures, FieldIsPureBlackAroundMarkingsInOneColour) {
  const Canvas& bg = background();
  int wrong = 0;
  for (int y = 0; y < bg.height(); ++y)
    for (int x = 0; x < bg.width(); ++x) {
      bool in_face = false, in_marking = false;
      for (const SwitchGeometry& s : kSwitches) {
        in_face |= s.face.contains(x, y);
        in_marking |= s.frame.contains(x, y) && !s.frame.grown(-2).contains(x, y);
        in_marking |= s.label_region.contains(x, y) && y >= s.label_top && y <= s.label_bottom;
      }
      if (in_face) continue;
      const Rgb p = bg.at(x, y);
      // Lettering and frames are one colour with no blended edges; everything else is field.
      const bool ok = p == kField || (p == kMarking && in_marking);
      if (!ok && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << ", " << y << " is " << describe(p);
    }
  EXPECT_EQ(wrong, 0);
}
