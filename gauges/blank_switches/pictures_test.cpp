// The blank switch panel's only picture: its format, its colours, and the parts a pilot reads off
// it, found in the picture itself rather than taken from the drawing code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "picgen.h"

using picgen::Canvas;
using picgen::Rgb;

namespace {

// Draws the panel once and recovers its parts from the pixels by colour alone: black is field,
// light grey is marking, and what remains is the body of a switch or knob. A flood fill gathers
// body pixels into regions, which are sorted by size and shape into switches and selectors, and
// the tests measure colours, frames and lines relative to those boxes. The colours are written out
// again here, so a changed shade in the drawing code shows up as a failure. The boxes and the
// canvas are cached and shared by the tests, which only read them.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kMarking{216, 208, 208};
constexpr Rgb kOrange{255, 128, 0};

// The static keeps the whole picture map alive for the rest of the run, so the returned reference
// stays valid. Callers may hold it or call again without a second drawing.
const Canvas& panel() {
  static const auto pictures = picgen::draw_gauge("blank_switches");
  return pictures.at(0x1000).canvas;
}

// Switch bodies and knobs: every painted pixel that is neither field nor marking.
bool is_body(Rgb p) { return p != kBlack && p != kMarking; }

// Both corners are inclusive, hence the + 1 in the sizes: a switch body covering columns 33 to 54
// is 22 wide. Code that walks a Box must use <= on its far edges.
struct Box {
  int x0, y0, x1, y1;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The pixel count stands beside the box because the two together show whether a region fills its
// rectangle.
struct Component {
  Box box;
  int pixels;
};

// 8-connected regions of the pixels that satisfy `in`, in the order their first pixel is met
// scanning row by row.
std::vector<Component> components(const Canvas& c, const std::function<bool(Rgb)>& in) {
  // One flag per pixel, row after row, so (x, y) lives at y * width + x.
  std::vector<uint8_t> seen(static_cast<size_t>(c.width()) * c.height());
  std::vector<Component> out;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      if (seen[static_cast<size_t>(y) * c.width() + x] || !in(c.at(x, y))) continue;
      // The count starts at 0 although the box already holds the first pixel: pixels are counted
      // as they leave the stack, and the first one is on it.
      Component comp{{x, y, x, y}, 0};
      std::vector<std::pair<int, int>> stack{{x, y}};
      seen[static_cast<size_t>(y) * c.width() + x] = 1;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        ++comp.pixels;
        comp.box = {std::min(comp.box.x0, px), std::min(comp.box.y0, py), std::max(comp.box.x1, px),
                    std::max(comp.box.y1, py)};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx, ny = py + dy;
            // The bounds check must come before the index and the colour lookup, since neighbours
            // of an edge pixel can lie outside the canvas.
            if (!c.contains(nx, ny)) continue;
            auto& s = seen[static_cast<size_t>(ny) * c.width() + nx];
            if (s || !in(c.at(nx, ny))) continue;
            // Marked when pushed rather than when popped, so a pixel with several neighbours in
            // the region is stacked and counted once.
            s = 1;
            stack.push_back({nx, ny});
          }
      }
      out.push_back(comp);
    }
  return out;
}

// The rocker switches are the tall body regions, the selectors the round ones; smaller regions
// would be blended fringes of marks, which the field must not have.
constexpr int kPartPixels = 200;
// Boxes cover the bodies alone. The light grey frame of a switch lies one pixel outside its box,
// which is why later tests look at x0 - 1 and y1 + 1.
struct Parts {
  std::vector<Box> switches;   // top row first, left to right within a row
  std::vector<Box> selectors;  // top to bottom
};

const Parts& parts() {
  static const Parts p = [] {
    Parts r;
    for (const Component& comp : components(panel(), is_body)) {
      // A rocker body of 22 by 32 has 704 pixels, well over the limit. Regions dropped here are
      // not lost: they lie outside the part boxes unless a box happens to cover them, and the
      // field test then counts them as fringe.
      if (comp.pixels < kPartPixels) continue;
      // A body of 22 by 32 goes to the switches; equal sides, as a round knob has, fall through to
      // the selectors.
      if (comp.box.height() > comp.box.width())
        r.switches.push_back(comp.box);
      else
        r.selectors.push_back(comp.box);
    }
    // switch_rows compares a box only with the row before it, and other tests take front() as the
    // leftmost switch, so both depend on this order.
    std::sort(r.switches.begin(), r.switches.end(),
              [](const Box& a, const Box& b) { return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0; });
    std::sort(r.selectors.begin(), r.selectors.end(),
              [](const Box& a, const Box& b) { return a.y0 < b.y0; });
    return r;
  }();
  return p;
}

// Groups switches into rows by their top edge.
std::vector<std::vector<Box>> switch_rows() {
  std::vector<std::vector<Box>> rows;
  for (const Box& b : parts().switches) {
    // Tops must match exactly: bodies starting at rows 35, 99 and 163 make three rows, and a
    // switch one pixel off would open a row of its own.
    if (rows.empty() || rows.back().front().y0 != b.y0) rows.emplace_back();
    rows.back().push_back(b);
  }
  return rows;
}

// Lowest byte first: AD 01 00 00 reads as 0x1AD, which is 429. The top byte is widened to unsigned
// before its shift, since a value of 128 or more moved up 24 places would not fit a signed int.
// There is no bounds check, so the caller must make sure of at + 3.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(BlankSwitchesPicture, TheBackgroundIsTheOnlyPicture) {
  const auto pictures = picgen::draw_gauge("blank_switches");
  ASSERT_EQ(pictures.size(), 1u);
  ASSERT_EQ(pictures.begin()->first, 0x1000u);
  EXPECT_EQ(pictures.begin()->second.depth, picgen::Depth::Palette8);
  EXPECT_EQ(pictures.begin()->second.canvas.width(), 429);
  EXPECT_EQ(pictures.begin()->second.canvas.height(), 219);
}

TEST(BlankSwitchesPicture, EncodesAsAnUncompressedBottomUpEightBitBitmap) {
  const auto bytes = picgen::encode_bmp(panel(), picgen::Depth::Palette8);
  // Stops the test before the field reads below can run past a short buffer: 54 bytes of headers
  // and 256 palette entries of 4 bytes come to 1078.
  ASSERT_GE(bytes.size(), 54u + 1024u);
  struct Field {
    const char* name;
    size_t offset;
    int width;
    uint32_t expected;
  };
  const Field fields[] = {
      {"header size", 14, 4, 40},        {"width", 18, 4, 429},
      {"height, bottom-up", 22, 4, 219}, {"planes", 26, 2, 1},
      {"bits per pixel", 28, 2, 8},      {"compression", 30, 4, 0},
      {"colours used", 46, 4, 256},      {"pixel offset", 10, 4, 14 + 40 + 1024},
  };
  // Only widths 2 and 4 occur in the table; anything other than 4 is read as two bytes.
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.width == 4 ? le32(bytes, f.offset) : le16(bytes, f.offset), f.expected);
  }
  // 429 pixels padded to whole words.
  EXPECT_EQ(bytes.size(), 14u + 40 + 1024 + 432u * 219);
}

TEST(BlankSwitchesPicture, IsDrawnTheSameEveryTime) {
  // A fresh drawing, not the cached panel, so two separate runs of the drawing code are compared
  // byte for byte.
  const auto again = picgen::draw_gauge("blank_switches");
  EXPECT_EQ(picgen::encode_bmp(again.at(0x1000).canvas, picgen::Depth::Palette8),
            picgen::encode_bmp(panel(), picgen::Depth::Palette8));
}

TEST(BlankSwitchesPicture, HasTenRockersInRowsOfThreeFourAndThreeAndThreeSelectors) {
  const auto rows = switch_rows();
  ASSERT_EQ(parts().switches.size(), 10u);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[1].size(), 4u);
  EXPECT_EQ(rows[2].size(), 3u);
  ASSERT_EQ(parts().selectors.size(), 3u);

  // One rocker drawn ten times, one knob three times.
  const Box& s0 = parts().switches.front();
  for (const Box& s : parts().switches) {
    EXPECT_EQ(s.width(), s0.width());
    EXPECT_EQ(s.height(), s0.height());
  }
  for (const Box& k : parts().selectors) {
    EXPECT_EQ(k.width(), k.height()) << "a selector is round";
    EXPECT_EQ(k.width(), parts().selectors.front().width());
    EXPECT_GE(k.width(), 20) << "a selector is a knob, not a speck";
  }
}

TEST(BlankSwitchesPicture, SectionsStandApartWithSwitchesLeftAndSelectorsRight) {
  const Canvas& c = panel();
  // The starting values are the opposite extremes, so the first box of each kind replaces them.
  int switches_right = 0, selectors_left = c.width();
  for (const Box& s : parts().switches) switches_right = std::max(switches_right, s.x1);
  for (const Box& k : parts().selectors) selectors_left = std::min(selectors_left, k.x0);
  // Without this order the column scan below would have nothing to walk over.
  ASSERT_LT(switches_right, selectors_left);

  // Somewhere between the last switch and the first knob, a band of columns holds nothing but
  // field from top to bottom.
  int longest = 0, run = 0;
  for (int x = switches_right + 1; x < selectors_left; ++x) {
    bool empty = true;
    for (int y = 0; y < c.height() && empty; ++y) empty = c.at(x, y) == kBlack;
    // A single marked column resets the run, so only adjoining empty columns add up. Between
    // frames whose near edges are columns 308 and 316, columns 309 to 315 give a run of 7.
    run = empty ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_GE(longest, 3);

  // Each section carries a heading above its first row of parts.
  const int first_row = std::min(parts().switches.front().y0, parts().selectors.front().y0);
  struct Band {
    const char* section;
    int x0, x1;
  };
  for (const Band& band :
       {Band{"left", 0, switches_right}, Band{"right", selectors_left, c.width() - 1}}) {
    SCOPED_TRACE(band.section);
    int marks = 0;
    // The highest body starts at row 35, so this covers rows 0 to 22 and stops short of the first
    // legends at row 24, which would otherwise be counted with the heading.
    for (int y = 0; y < first_row - 12; ++y)
      for (int x = band.x0; x <= band.x1; ++x) marks += c.at(x, y) == kMarking;
    EXPECT_GT(marks, 60);
  }
}

TEST(BlankSwitchesPicture, FieldHoldsOnlyPureBlackAndCrispLightGreyMarks) {
  const Canvas& c = panel();
  int black = 0, marking = 0, fringe = 0;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const Rgb p = c.at(x, y);
      bool in_part = false;
      for (const Box& b : parts().switches) in_part |= b.contains(x, y);
      for (const Box& b : parts().selectors) in_part |= b.contains(x, y);
      // Whole bounding boxes are left out, including the corners around a round knob, so its
      // blended rim does not count as fringe. Switch frames lie outside the boxes and do count as
      // marking.
      if (in_part) continue;
      if (p == kBlack) {
        ++black;
      } else if (p == kMarking) {
        ++marking;
      } else {
        ++fringe;
      }
    }
  EXPECT_EQ(fringe, 0) << "lettering and lines are drawn without blending into the field";
  EXPECT_GT(black, c.width() * c.height() / 2) << "the field is pure black";
  EXPECT_GT(marking, 2000) << "lettering, frames and bus lines";
  struct Corner {
    int x, y;
  };
  // The corners lie outside both section frames, so they must show bare field.
  for (const Corner& k : {Corner{0, 0}, Corner{428, 0}, Corner{0, 218}, Corner{428, 218}})
    EXPECT_EQ(c.at(k.x, k.y), kBlack) << k.x << "," << k.y;
}

TEST(BlankSwitchesPicture, PaintedPartsHoldNoPureBlack) {
  const Canvas& c = panel();
  for (const Box& s : parts().switches)
    for (int y = s.y0; y <= s.y1; ++y)
      for (int x = s.x0; x <= s.x1; ++x)
        ASSERT_NE(c.at(x, y), kBlack) << "switch at " << x << "," << y;
  for (const Box& k : parts().selectors) {
    // The + 1 turns inclusive columns into a centre measured from pixel edges: columns 356 to 386
    // give 371.5, the middle of column 371. The radius is cut by 1 to stay clear of the rim, where
    // the knob blends into the field.
    const double cx = (k.x0 + k.x1 + 1) / 2.0, cy = (k.y0 + k.y1 + 1) / 2.0,
                 r = k.width() / 2.0 - 1;
    for (int y = k.y0; y <= k.y1; ++y)
      for (int x = k.x0; x <= k.x1; ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        if (dx * dx + dy * dy <= r * r) {
          ASSERT_NE(c.at(x, y), kBlack) << "selector at " << x << "," << y;
        }
      }
  }
}

TEST(BlankSwitchesPicture, EachRockerStandsInALightGreyFrame) {
  const Canvas& c = panel();
  for (const Box& s : parts().switches) {
    SCOPED_TRACE(testing::Message() << "switch at " << s.x0 << "," << s.y0);
    // This range takes in the four corners of the frame, so the loop over the sides need only
    // cover the body's own rows.
    for (int x = s.x0 - 1; x <= s.x1 + 1; ++x) {
      EXPECT_EQ(c.at(x, s.y0 - 1), kMarking);
      EXPECT_EQ(c.at(x, s.y1 + 1), kMarking);
    }
    for (int y = s.y0; y <= s.y1; ++y) {
      EXPECT_EQ(c.at(s.x0 - 1, y), kMarking);
      EXPECT_EQ(c.at(s.x1 + 1, y), kMarking);
    }
  }
}

// The windows lit orange: exact orange, filled rectangles.
std::vector<Box> orange_windows() {
  std::vector<Box> out;
  // Regions come in scan order, and windows whose tops share a row therefore come left to right.
  // The callers count on the first window belonging to the leftmost lit switch.
  for (const Component& comp : components(panel(), [](Rgb p) { return p == kOrange; })) {
    // A region as large as its box has no holes or ragged edges; a window of 10 by 6 must have 60
    // pixels. A failure here is reported in whichever test called the helper, which then goes on.
    EXPECT_EQ(comp.pixels, comp.box.width() * comp.box.height()) << "a lit window is filled evenly";
    out.push_back(comp.box);
  }
  return out;
}

TEST(BlankSwitchesPicture, OnlyTheBottomRowShowsTheOrangeLight) {
  const Canvas& c = panel();
  const auto rows = switch_rows();
  ASSERT_EQ(rows.size(), 3u);
  const auto windows = orange_windows();
  ASSERT_EQ(windows.size(), 3u);
  for (const Box& w : windows) {
    int holders = 0;
    // Two opposite corners inside the body put the whole window inside it.
    for (const Box& s : rows[2]) holders += s.contains(w.x0, w.y0) && s.contains(w.x1, w.y1);
    EXPECT_EQ(holders, 1) << "window at " << w.x0 << "," << w.y0
                          << " lies in one bottom-row switch";
    EXPECT_GE(w.width() * w.height(), 24) << "the light is a window, not a dot";
  }
  // No other warm colour anywhere: no glow blended from the light, no orange outside windows.
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const Rgb p = c.at(x, y);
      if (p == kOrange) continue;
      // Warmth is measured as red minus blue. The light grey of the marks, at 216 - 208 = 8,
      // passes, while an orange blended halfway into black, near 128 - 0, would not.
      ASSERT_LT(p.r - p.b, 40) << "warm colour at " << x << "," << y;
    }
}

TEST(BlankSwitchesPicture, UnlitWindowsAreOneDarkGrey) {
  const Canvas& c = panel();
  const auto rows = switch_rows();
  const auto windows = orange_windows();
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(windows.size(), 3u);
  // Where the window sits inside its switch, from the first lit one.
  const Box& lit_switch = rows[2].front();
  const Box& w = windows.front();
  // The offsets below make sense only if the first window and the first bottom-row switch belong
  // together.
  ASSERT_TRUE(lit_switch.contains(w.x0, w.y0));
  // Body-relative position of the window, 6 across and 6 down as drawn, which can be applied to a
  // switch with no orange to search for.
  const int ox = w.x0 - lit_switch.x0, oy = w.y0 - lit_switch.y0;

  std::set<std::tuple<int, int, int>> window_colours;
  // Only the upper two rows, seven switches in all, as the bottom row is lit.
  for (size_t row = 0; row < 2; ++row)
    for (const Box& s : rows[row]) {
      SCOPED_TRACE(testing::Message() << "switch at " << s.x0 << "," << s.y0);
      const Rgb p = c.at(s.x0 + ox, s.y0 + oy);
      for (int y = 0; y < w.height(); ++y)
        for (int x = 0; x < w.width(); ++x) ASSERT_EQ(c.at(s.x0 + ox + x, s.y0 + oy + y), p);
      EXPECT_NE(p, kBlack);
      EXPECT_LE(std::max({p.r, p.g, p.b}), 100) << "dark";
      EXPECT_GE(std::min({p.r, p.g, p.b}), 16) << "grey, not black";
      EXPECT_LE(std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}), 10) << "neutral grey";
      // Each switch adds the colour of its window; a set still of size one at the end shows that
      // all seven agree.
      window_colours.insert({p.r, p.g, p.b});
    }
  EXPECT_EQ(window_colours.size(), 1u);
}

TEST(BlankSwitchesPicture, LitAndUnlitRockersDifferOnlyInTheirWindows) {
  const Canvas& c = panel();
  const auto rows = switch_rows();
  const auto windows = orange_windows();
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(windows.size(), 3u);
  const Box& ref = parts().switches.front();
  const Box& lit_switch = rows[2].front();
  // The window in body coordinates, so one box masks the same area in every switch. The dark rim
  // around it lies outside the mask and is compared too.
  const Box window{windows.front().x0 - lit_switch.x0, windows.front().y0 - lit_switch.y0,
                   windows.front().x1 - lit_switch.x0, windows.front().y1 - lit_switch.y0};
  // The reference is the top left switch, which is unlit, so the bottom row is where lit and unlit
  // bodies meet. Its size sets the loops for all switches, which relies on their being equal.
  for (const Box& s : parts().switches) {
    SCOPED_TRACE(testing::Message() << "switch at " << s.x0 << "," << s.y0);
    int differing = 0;
    for (int y = 0; y < ref.height(); ++y)
      for (int x = 0; x < ref.width(); ++x)
        if (!window.contains(x, y))
          differing += c.at(s.x0 + x, s.y0 + y) != c.at(ref.x0 + x, ref.y0 + y);
    EXPECT_EQ(differing, 0);
  }
}

TEST(BlankSwitchesPicture, BusLinesJoinAllTenSwitchesAndNoSelector) {
  const Canvas& c = panel();
  const Box& first = parts().switches.front();
  // The flood starts one pixel diagonally outside the body, on the corner of its frame, and needs
  // that pixel to be marking.
  ASSERT_EQ(c.at(first.x0 - 1, first.y0 - 1), kMarking);
  // Flood the marking network from the first switch's frame, to see which frames it reaches.
  std::vector<uint8_t> on(static_cast<size_t>(c.width()) * c.height());
  std::vector<std::pair<int, int>> stack{{first.x0 - 1, first.y0 - 1}};
  on[static_cast<size_t>(first.y0 - 1) * c.width() + first.x0 - 1] = 1;
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        // Steps go to all eight neighbours, so marks that touch only at a corner count as joined.
        if (!c.contains(nx, ny) || c.at(nx, ny) != kMarking) continue;
        auto& o = on[static_cast<size_t>(ny) * c.width() + nx];
        if (!o) o = 1, stack.push_back({nx, ny});
      }
  }
  auto reached = [&](int x, int y) { return on[static_cast<size_t>(y) * c.width() + x] != 0; };
  for (const Box& s : parts().switches)
    EXPECT_TRUE(reached(s.x0 - 1, s.y0 - 1))
        << "switch at " << s.x0 << "," << s.y0 << " is on the bus";
  // The network is the schematic alone: not the section frame, not the knobs' scales.
  int selectors_left = c.width();
  // The leftmost knob edge is the limit the network may not reach.
  for (const Box& k : parts().selectors) selectors_left = std::min(selectors_left, k.x0);
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (reached(x, y)) {
        ASSERT_LT(x, selectors_left)
            << "bus line reaches the selector section at " << x << "," << y;
        // A line touching the section frame would carry the flood to the frame's top edge at row 7
        // and fail here. The highest bus line runs at row 51.
        ASSERT_GT(y, 12) << "bus line runs into the heading at " << x << "," << y;
      }
}

TEST(BlankSwitchesPicture, SelectorsPointUprightBetweenPositionsOneAndTwo) {
  const Canvas& c = panel();
  for (const Box& k : parts().selectors) {
    SCOPED_TRACE(testing::Message() << "selector at " << k.x0 << "," << k.y0);
    // An even width would have no middle column, and the mirror test below would compare the wrong
    // pairs.
    ASSERT_EQ(k.width() % 2, 1) << "an odd width puts the upright pointer on one column";
    const int cx = (k.x0 + k.x1) / 2, cy = (k.y0 + k.y1) / 2, r = k.width() / 2;
    // Upright: the knob is its own mirror image about the vertical through its centre.
    for (int y = k.y0; y <= k.y1; ++y)
      for (int d = 1; d <= r; ++d)
        ASSERT_EQ(c.at(cx - d, y), c.at(cx + d, y)) << "row " << y << ", " << d;
    // The pointer's light index runs up from the centre, not down.
    EXPECT_EQ(c.at(cx, cy - r / 2), kMarking);
    // With a width of 31, r / 2 is 7: seven rows above the centre lies on the light index, seven
    // below on the plain bar.
    EXPECT_NE(c.at(cx, cy + r / 2), kMarking);
    // Position marks beside the knob, left and right, above its centre.
    struct Side {
      const char* name;
      int x0, x1;
    };
    // Ten columns on each side, starting just outside the knob, take in the number and the outer
    // part of the index mark.
    for (const Side& s :
         {Side{"position 1", k.x0 - 10, k.x0 - 1}, Side{"position 2", k.x1 + 1, k.x1 + 10}}) {
      int marks = 0;
      // For the top selector, centred on row 58 with its body from row 43, this begins at row 33,
      // below the legend that occupies rows 24 to 30.
      for (int y = k.y0 - 10; y < cy; ++y)
        for (int x = s.x0; x <= s.x1; ++x) marks += c.at(x, y) == kMarking;
      EXPECT_GE(marks, 8) << s.name;
    }
    // Nothing marked below the knob's centre beside it: the positions lie on either side of the
    // upright, not at the bottom of the scale.
    int below = 0;
    // The search ends four rows under the knob, before other markings come into range: for the
    // bottom selector that is row 205, short of the section frame at row 212.
    for (int y = cy + 3; y <= k.y1 + 4; ++y)
      for (int x = k.x0 - 10; x <= k.x1 + 10; ++x)
        below += !k.contains(x, y) && c.at(x, y) == kMarking;
    EXPECT_EQ(below, 0);
  }
}

}  // namespace
