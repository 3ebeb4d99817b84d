// Checks shared by the tests of the two switch panels whose positions and lights
// switch_light.cpp draws (the anti-ice and toggle switch panels): the pictures' ids, sizes and
// depths, the two light pictures, the
// 2-pixel frames on the pure black field, the painted rocker faces with their windows, and the
// unlit light matching the window it covers. A panel's test gives its switch positions as any
// array of structs with name, frame, face, window, icon_x and icon_y.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "picgen.h"

namespace picgen::switch_panel_checks {

inline constexpr Rgb kField{0, 0, 0};
inline constexpr Rgb kMarking{216, 208, 208};
inline constexpr Rgb kLightGrey{64, 64, 64};
inline constexpr Rgb kLightGreen{0, 255, 0};

// Inclusive columns x0..x1 and rows y0..y1.
struct Box {
  int x0, y0, x1, y1;
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  Box grown(int n) const { return {x0 - n, y0 - n, x1 + n, y1 + n}; }
  bool on_edge(int x, int y) const { return contains(x, y) && (x == x0 || x == x1 || y == y0 || y == y1); }
};

inline std::string describe(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Bounding box of the pixels of colour `c` inside `region`; x0 > x1 when there are none.
inline Box ink_box(const Canvas& pic, const Box& region, Rgb c) {
  Box ink{region.x1 + 1, region.y1 + 1, region.x0 - 1, region.y0 - 1};
  for (int y = region.y0; y <= region.y1; ++y)
    for (int x = region.x0; x <= region.x1; ++x)
      if (pic.at(x, y) == c) {
        ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
        ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
      }
  return ink;
}

// 0x2000 all mid-grey; 0x2003 a green field of 20 by 12 inside a 2-pixel grey border.
// The panel's three pictures, all 8-bit: the background of width by height (0x1000) and the two
// 24 by 16 light pictures (0x2000, 0x2003).
inline void expect_ids_sizes_and_depths(const std::map<uint32_t, Picture>& pictures, int width, int height) {
  struct Case {
    uint32_t id;
    int width, height;
  };
  const Case cases[] = {{0x1000, width, height}, {0x2000, 24, 16}, {0x2003, 24, 16}};
  ASSERT_EQ(pictures.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << c.id);
    ASSERT_EQ(pictures.count(c.id), 1u);
    const Picture& p = pictures.at(c.id);
    EXPECT_EQ(p.canvas.width(), c.width);
    EXPECT_EQ(p.canvas.height(), c.height);
    EXPECT_EQ(p.depth, Depth::Palette8);
    const auto bytes = encode_bmp(p.canvas, p.depth);  // throws past 256 colours
    EXPECT_EQ(bytes[28], 8) << "bits per pixel";
  }
}

inline void expect_light_pictures(const std::map<uint32_t, Picture>& pictures) {
  struct Case {
    uint32_t id;
    bool lit;
  };
  const Box green_field{2, 2, 21, 13};
  for (const Case& c : {Case{0x2000, false}, Case{0x2003, true}}) {
    SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << c.id);
    const Canvas& pic = pictures.at(c.id).canvas;
    int wrong = 0;
    for (int y = 0; y < pic.height(); ++y)
      for (int x = 0; x < pic.width(); ++x) {
        const Rgb want = c.lit && green_field.contains(x, y) ? kLightGreen : kLightGrey;
        if (pic.at(x, y) != want && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << " is " << describe(pic.at(x, y)) << ", not "
                        << describe(want);
      }
    EXPECT_EQ(wrong, 0);
  }
}

template <class Switches>
void expect_frames_two_pixels_on_black(const Canvas& bg, const Switches& switches) {
  for (const auto& s : switches) {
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

template <class Switches>
void expect_dark_painted_rocker_faces(const Canvas& bg, const Switches& switches) {
  for (const auto& s : switches) {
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
        ASSERT_LT(std::max({p.r, p.g, p.b}), 128) << "face pixel " << x << ", " << y << " is " << describe(p)
                                                  << ", not dark";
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

template <class Switches>
void expect_unlit_icons_match_windows(const Canvas& bg, const Canvas& unlit, const Switches& switches) {
  for (const auto& s : switches) {
    SCOPED_TRACE(s.name);
    for (int y = 0; y < unlit.height(); ++y)
      for (int x = 0; x < unlit.width(); ++x)
        ASSERT_EQ(bg.at(s.icon_x + x, s.icon_y + y), unlit.at(x, y)) << "icon pixel " << x << ", " << y;
  }
}

}  // namespace picgen::switch_panel_checks
