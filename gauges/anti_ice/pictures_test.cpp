// Checks the anti-ice panel's pictures against the geometry the host and the icon records rely
// on: picture sizes, the frames, rocker faces and light windows, the legends, the pure black
// field that the host leaves unpainted, and the two light pictures.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "picgen.h"

using picgen::Canvas;
using picgen::Rgb;

namespace {

constexpr Rgb kField{0, 0, 0};
constexpr Rgb kMarking{216, 208, 208};
constexpr Rgb kLightGrey{64, 64, 64};
constexpr Rgb kLightGreen{0, 255, 0};

// Inclusive columns x0..x1 and rows y0..y1.
struct Box {
  int x0, y0, x1, y1;
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  Box grown(int n) const { return {x0 - n, y0 - n, x1 + n, y1 + n}; }
  bool on_edge(int x, int y) const {
    return contains(x, y) && (x == x0 || x == x1 || y == y0 || y == y1);
  }
};

std::string describe(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Bounding box of the pixels of colour `c` inside `region`; x0 > x1 when there are none.
Box ink_box(const Canvas& pic, const Box& region, Rgb c) {
  Box ink{region.x1 + 1, region.y1 + 1, region.x0 - 1, region.y0 - 1};
  for (int y = region.y0; y <= region.y1; ++y)
    for (int x = region.x0; x <= region.x1; ++x)
      if (pic.at(x, y) == c) {
        ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
        ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
      }
  return ink;
}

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

TEST(AntiIcePictures, IdsSizesAndDepths) {
  struct Case {
    uint32_t id;
    int width, height;
  };
  const Case cases[] = {{0x1000, 152, 119}, {0x2000, 24, 16}, {0x2003, 24, 16}};
  ASSERT_EQ(pictures().size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << c.id);
    ASSERT_EQ(pictures().count(c.id), 1u);
    const picgen::Picture& p = pictures().at(c.id);
    EXPECT_EQ(p.canvas.width(), c.width);
    EXPECT_EQ(p.canvas.height(), c.height);
    EXPECT_EQ(p.depth, picgen::Depth::Palette8);
    const auto bytes = picgen::encode_bmp(p.canvas, p.depth);  // throws past 256 colours
    EXPECT_EQ(bytes[28], 8) << "bits per pixel";
  }
}

TEST(AntiIcePictures, LightPictures) {
  struct Case {
    uint32_t id;
    bool lit;
  };
  const Box green_field{2, 2, 21, 13};  // 20 by 12 inside a 2-pixel border
  for (const Case& c : {Case{0x2000, false}, Case{0x2003, true}}) {
    SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << c.id);
    const Canvas& pic = pictures().at(c.id).canvas;
    int wrong = 0;
    for (int y = 0; y < pic.height(); ++y)
      for (int x = 0; x < pic.width(); ++x) {
        const Rgb want = c.lit && green_field.contains(x, y) ? kLightGreen : kLightGrey;
        if (pic.at(x, y) != want && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << " is " << describe(pic.at(x, y))
                        << ", not " << describe(want);
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(AntiIcePictures, FramesAreTwoPixelsWideOnPureBlack) {
  const Canvas& bg = background();
  for (const SwitchGeometry& s : kSwitches) {
    SCOPED_TRACE(s.name);
    const Box line_inner = s.frame.grown(-2);
    for (int y = s.frame.y0; y <= s.frame.y1; ++y)
      for (int x = s.frame.x0; x <= s.frame.x1; ++x)
        if (!line_inner.contains(x, y)) {
          ASSERT_EQ(bg.at(x, y), kMarking) << "frame pixel " << x << ", " << y;
        }
    // Pure black just outside the frame and just inside its lines.
    for (const Box& edge : {s.frame.grown(1), s.frame.grown(-2)})
      for (int y = edge.y0; y <= edge.y1; ++y)
        for (int x = edge.x0; x <= edge.x1; ++x)
          if (edge.on_edge(x, y)) {
            ASSERT_EQ(bg.at(x, y), kField) << "pixel " << x << ", " << y;
          }
  }
}

TEST(AntiIcePictures, RockerFacesAreDarkPaintedAndHoldTheLightWindows) {
  const Canvas& bg = background();
  for (const SwitchGeometry& s : kSwitches) {
    SCOPED_TRACE(s.name);
    std::set<uint32_t> shades;
    for (int y = s.face.y0; y <= s.face.y1; ++y)
      for (int x = s.face.x0; x <= s.face.x1; ++x) {
        const Rgb p = bg.at(x, y);
        if (s.window.contains(x, y)) {
          ASSERT_EQ(p, kLightGrey) << "window pixel " << x << ", " << y;
          continue;
        }
        // The face is painted: pure black there would let the panel behind show through.
        ASSERT_NE(p, kField) << "face pixel " << x << ", " << y;
        ASSERT_LT(std::max({p.r, p.g, p.b}), 128) << "face pixel " << x << ", " << y << " is "
                                                  << describe(p) << ", not dark";
        // The window ends where stated: its surround is not window grey.
        if (s.window.grown(1).on_edge(x, y)) {
          ASSERT_NE(p, kLightGrey) << "pixel " << x << ", " << y << " beside the window";
        }
        shades.insert(p.r << 16 | p.g << 8 | p.b);
      }
    EXPECT_GE(shades.size(), 4u) << "a flat face does not read as a rocker";
    for (int y = s.face.y0 - 1; y <= s.face.y1 + 1; ++y)
      for (int x = s.face.x0 - 1; x <= s.face.x1 + 1; ++x)
        if (s.face.grown(1).on_edge(x, y)) {
          ASSERT_EQ(bg.at(x, y), kField) << "pixel " << x << ", " << y << " around the face";
        }
  }
}

TEST(AntiIcePictures, UnlitIconsMatchTheWindowsTheyCover) {
  const Canvas& bg = background();
  const Canvas& unlit = pictures().at(0x2000).canvas;
  for (const SwitchGeometry& s : kSwitches) {
    SCOPED_TRACE(s.name);
    for (int y = 0; y < unlit.height(); ++y)
      for (int x = 0; x < unlit.width(); ++x)
        ASSERT_EQ(bg.at(s.icon_x + x, s.icon_y + y), unlit.at(x, y))
            << "icon pixel " << x << ", " << y;
  }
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
