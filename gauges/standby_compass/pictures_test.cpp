// Checks the standby compass pictures against what the card element and the host rely on: the
// sizes and depths, the face's window, lubber line, placards and pure black corners, the card
// strip's ticks and labels on their columns, and the window picture's line over the face's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "picgen.h"

using picgen::Canvas;
using picgen::Depth;
using picgen::Rgb;

namespace {

constexpr Rgb kNearBlack{8, 8, 8};
constexpr Rgb kWindowPictureGround{1, 1, 1};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// Where the card element puts the window picture on the face.
constexpr int kCardX = 41, kCardY = 92;

std::string describe(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

const std::map<uint32_t, picgen::Picture>& pictures() {
  static const auto p = picgen::draw_gauge("standby_compass");
  return p;
}
const Canvas& face() { return pictures().at(0x1000).canvas; }
const Canvas& strip() { return pictures().at(0x2000).canvas; }
const Canvas& window_picture() { return pictures().at(0x2003).canvas; }

// Inclusive columns x0..x1 and rows y0..y1; x0 > x1 when empty.
struct Box {
  int x0, y0, x1, y1;
  bool empty() const { return x0 > x1; }
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
  double centre_x() const { return (x0 + x1) / 2.0; }
};

template <class Pred>
Box bounding_box(const Canvas& pic, Box region, Pred is_ink) {
  Box ink{region.x1 + 1, region.y1 + 1, region.x0 - 1, region.y0 - 1};
  for (int y = region.y0; y <= region.y1; ++y)
    for (int x = region.x0; x <= region.x1; ++x)
      if (is_ink(pic.at(x, y))) {
        ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
        ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
      }
  return ink;
}

// Tells N, S, E and W apart by their strokes, whatever the face or size of the letter:
// N has two full-height stems, E one on the left, W reaches both top corners, S none of these.
template <class Pred>
char classify_letter(const Canvas& pic, Box ink, Pred is_ink) {
  auto full_column = [&](int x) {
    int n = 0;
    for (int y = ink.y0; y <= ink.y1; ++y) n += is_ink(pic.at(x, y));
    return n >= ink.height() - 1;
  };
  const bool left = full_column(ink.x0) || full_column(ink.x0 + 1);
  const bool right = full_column(ink.x1) || full_column(ink.x1 - 1);
  if (left && right) return 'N';
  if (left) return 'E';
  if (is_ink(pic.at(ink.x0, ink.y0)) && is_ink(pic.at(ink.x1, ink.y0))) return 'W';
  return 'S';
}

// ---------------------------------------------------------------------------------------------
// All three pictures

TEST(StandbyCompassPictures, SizesAndDepths) {
  struct Case {
    uint32_t id;
    int width, height;
    Depth depth;
    int bits;
  };
  const Case cases[] = {
      {0x1000, 260, 265, Depth::Rgb24, 24},
      {0x2000, 1817, 84, Depth::Palette8, 8},
      {0x2003, 190, 84, Depth::Rgb24, 24},
  };
  std::set<uint32_t> ids;
  for (auto& [id, pic] : pictures()) ids.insert(id);
  EXPECT_EQ(ids, (std::set<uint32_t>{0x1000, 0x2000, 0x2003}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(pictures().count(c.id));
    const auto& pic = pictures().at(c.id);
    EXPECT_EQ(pic.canvas.width(), c.width);
    EXPECT_EQ(pic.canvas.height(), c.height);
    EXPECT_EQ(pic.depth, c.depth);
    // The bitmap the resource will hold: its bit count, and for the strip at most 256 colours.
    std::vector<uint8_t> bmp;
    ASSERT_NO_THROW(bmp = picgen::encode_bmp(pic.canvas, pic.depth));
    EXPECT_EQ(bmp[28], c.bits);
  }
}

// ---------------------------------------------------------------------------------------------
// The face

bool in_window(Rgb c) { return c == kNearBlack || c == kWhite; }

TEST(StandbyCompassFace, WindowIsNearBlackOverItsStatedSpan) {
  // Lines across the window: every pixel of the span is the window's near-black (or the lubber
  // line's white), and the pixels just beyond both ends are the frame.
  struct Line {
    const char* what;
    bool across;  // a row (columns first..last) or a column (rows first..last)
    int at, first, last;
  };
  const Line lines[] = {
      {"row 134, the middle", true, 134, 42, 229},
      {"row 92, the card's top", true, 92, 42, 229},
      {"row 175, the card's bottom", true, 175, 42, 229},
      {"row 100", true, 100, 42, 229},
      {"column 80", false, 80, 61, 208},
      {"column 132, the lubber line", false, 132, 61, 208},
      {"column 200", false, 200, 61, 208},
  };
  const Canvas& f = face();
  for (const Line& l : lines) {
    SCOPED_TRACE(l.what);
    auto px = [&](int i) { return l.across ? f.at(i, l.at) : f.at(l.at, i); };
    for (int i = l.first; i <= l.last; ++i) {
      EXPECT_TRUE(in_window(px(i))) << i << ": " << describe(px(i));
      if (l.across && (i < 131 || i > 133)) {
        EXPECT_EQ(px(i), kNearBlack) << i;
      }
    }
    EXPECT_FALSE(in_window(px(l.first - 1))) << describe(px(l.first - 1));
    EXPECT_FALSE(in_window(px(l.last + 1))) << describe(px(l.last + 1));
  }
}

TEST(StandbyCompassFace, WindowCornersAreRounded) {
  const struct {
    int x, y;
  } corners[] = {{42, 61}, {229, 61}, {42, 208}, {229, 208}};
  for (auto [x, y] : corners) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    EXPECT_FALSE(in_window(face().at(x, y))) << describe(face().at(x, y));
    // A few pixels in along the diagonal the window has begun, so the corner is an arc.
    const int in_x = x < 130 ? x + 8 : x - 8, in_y = y < 130 ? y + 8 : y - 8;
    EXPECT_EQ(face().at(in_x, in_y), kNearBlack);
  }
}

TEST(StandbyCompassFace, LubberLineIsWhiteOverTheWindowsFullHeight) {
  const Canvas& f = face();
  for (int y = 61; y <= 208; ++y) {
    for (int x = 131; x <= 133; ++x) EXPECT_EQ(f.at(x, y), kWhite) << x << ", " << y;
    EXPECT_EQ(f.at(130, y), kNearBlack) << y;
    EXPECT_EQ(f.at(134, y), kNearBlack) << y;
  }
  for (int y : {60, 209})
    for (int x = 131; x <= 133; ++x) EXPECT_NE(f.at(x, y), kWhite) << x << ", " << y;
}

TEST(StandbyCompassFace, PureBlackOnlyOutsideTheCase) {
  const Canvas& f = face();
  // The host leaves pure black unpainted: the case's four rounded-off corners and the rows below
  // the square case.
  constexpr int kCorner = 20;
  auto in_a_corner = [&](int x, int y) {
    return (x < kCorner || x >= f.width() - kCorner) && (y < kCorner || y >= 260 - kCorner);
  };
  for (int y = 0; y < f.height(); ++y)
    for (int x = 0; x < f.width(); ++x)
      if (f.at(x, y) == kBlack) {
        EXPECT_TRUE(y >= 260 || in_a_corner(x, y)) << "pure black inside the case at " << x << ", " << y;
      }

  // Pixels that must be unpainted, and edge pixels of the square case that must be painted.
  const struct {
    int x, y;
    bool black;
  } points[] = {
      {0, 0, true},     {259, 0, true},    {0, 259, true},    {259, 259, true},
      {0, 264, true},   {130, 262, true},  {259, 264, true},  {130, 0, false},
      {0, 130, false},  {259, 130, false}, {130, 259, false}, {20, 0, false},
      {0, 240, false},
  };
  for (auto [x, y, black] : points)
    EXPECT_EQ(f.at(x, y) == kBlack, black) << x << ", " << y << ": " << describe(f.at(x, y));
  for (int y = 260; y < f.height(); ++y)
    for (int x = 0; x < f.width(); ++x) EXPECT_EQ(f.at(x, y), kBlack) << x << ", " << y;
}

TEST(StandbyCompassFace, CaseIsDarkPurplishGrey) {
  // Bare case between the corner screws and the bezel, all round.
  const struct {
    int x, y;
  } points[] = {{40, 8}, {219, 8}, {8, 40}, {251, 40}, {8, 219}, {251, 219}, {40, 251}, {219, 251}};
  for (auto [x, y] : points) {
    const Rgb c = face().at(x, y);
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y) + ": " + describe(c));
    EXPECT_NEAR(c.r, 52, 12);
    EXPECT_NEAR(c.g, 43, 12);
    EXPECT_NEAR(c.b, 60, 12);
    EXPECT_GT(c.b, c.r);  // purple: blue above red above green
    EXPECT_GT(c.r, c.g);
  }
}

TEST(StandbyCompassFace, ScrewInEachCorner) {
  const struct {
    const char* corner;
    int x, y;  // a point near the middle of where the screw belongs
  } corners[] = {{"top left", 20, 20}, {"top right", 239, 20}, {"bottom left", 20, 239},
                 {"bottom right", 239, 239}};
  for (auto [corner, cx, cy] : corners) {
    SCOPED_TRACE(corner);
    // A bright metal head about ten pixels across, standing out from the dark case.
    int bright = 0;
    for (int y = cy - 5; y <= cy + 5; ++y)
      for (int x = cx - 5; x <= cx + 5; ++x) {
        const Rgb c = face().at(x, y);
        bright += (c.r + c.g + c.b) / 3 > 110;
      }
    EXPECT_GT(bright, 60);
    // And it sits on the case, clear of the corner's black and of the bezel.
    for (int d : {-12, 12}) {
      EXPECT_NE(face().at(cx + d, cy), kBlack);
      const Rgb c = face().at(cx + d, cy);
      EXPECT_LT((c.r + c.g + c.b) / 3, 110) << describe(c);
    }
  }
}

bool placard_white(Rgb c) { return c.r >= 180 && c.g >= 180 && c.b >= 180; }
bool placard_ink(Rgb c) { return c.r < 90 && c.g < 90 && c.b < 90; }

TEST(StandbyCompassFace, FourPlacardsNSEWBelowTheWindow) {
  const Canvas& f = face();
  // Columns that hold placard white on rows 219 to 230, gathered into runs.
  std::vector<Box> placards;
  for (int x = 40; x <= 220; ++x) {
    bool white = false;
    for (int y = 219; y <= 230; ++y) white |= placard_white(f.at(x, y));
    if (!white) continue;
    if (placards.empty() || placards.back().x1 != x - 1)
      placards.push_back({x, 219, x, 230});
    else
      placards.back().x1 = x;
  }
  ASSERT_EQ(placards.size(), 4u);

  const char letters[] = {'N', 'S', 'E', 'W'};
  for (size_t i = 0; i < placards.size(); ++i) {
    const Box p = placards[i];
    SCOPED_TRACE(std::string("placard ") + letters[i]);
    EXPECT_GE(p.width(), 8);
    // White from row 219 to row 230 and no further.
    const Box white = bounding_box(f, {p.x0, 210, p.x1, 240}, placard_white);
    EXPECT_EQ(white.y0, 219);
    EXPECT_EQ(white.y1, 230);
    const Box ink = bounding_box(f, {p.x0, 219, p.x1, 230}, placard_ink);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.height(), 6);
    EXPECT_EQ(classify_letter(f, ink, placard_ink), letters[i]);
  }
  // Nothing else white between the window and the bottom of the case.
  for (int y : {209, 212, 215, 218, 231, 235, 245})
    for (int x = 40; x <= 220; ++x) EXPECT_FALSE(placard_white(f.at(x, y))) << x << ", " << y;
}

// ---------------------------------------------------------------------------------------------
// The card strip

// The exact column of the value t (360 minus the heading): the left N at 106, the right at 1711.
double card_column(double t) { return 106 + t * 1605 / 360; }

bool strip_ink(Rgb c) { return c.r >= 128; }

// The white runs on the strip's bottom row, where every tick stands.
std::vector<Box> tick_runs() {
  const Canvas& s = strip();
  std::vector<Box> runs;
  const int y = s.height() - 1;
  for (int x = 0; x < s.width(); ++x) {
    if (s.at(x, y) != kWhite) continue;
    if (runs.empty() || runs.back().x1 != x - 1)
      runs.push_back({x, y, x, y});
    else
      runs.back().x1 = x;
  }
  return runs;
}

// The run of the tick at value t, for t = -20, -15, ..., 380 left to right.
Box tick_at(int t) { return tick_runs().at(static_cast<size_t>((t + 20) / 5)); }

// Rows of white above the bottom row, up a column.
int height_of_column(int x) {
  int h = 0;
  while (h < strip().height() && strip().at(x, strip().height() - 1 - h) == kWhite) ++h;
  return h;
}

TEST(StandbyCompassStrip, WhiteMarksOnNearBlackAndNoPureBlack) {
  std::map<uint32_t, int> counts;
  for (Rgb c : strip().pixels()) {
    ASSERT_NE(c, kBlack);
    // White, near-black or the grey of a letter's edge between them.
    ASSERT_TRUE(c.r == c.g && c.g == c.b && c.r >= 8) << describe(c);
    ++counts[c.r];
  }
  EXPECT_GT(counts[8], static_cast<int>(strip().pixels().size()) * 3 / 4);
  EXPECT_GT(counts[255], 0);
}

TEST(StandbyCompassStrip, EightyOneTicksFiveDegreesApart) {
  const auto runs = tick_runs();
  ASSERT_EQ(runs.size(), 81u);
  for (size_t k = 0; k < runs.size(); ++k) {
    const int t = -20 + 5 * static_cast<int>(k);
    SCOPED_TRACE("t = " + std::to_string(t));
    EXPECT_GE(runs[k].width(), 5);
    EXPECT_LE(runs[k].width(), 6);
    EXPECT_LE(std::abs(runs[k].centre_x() - card_column(t)), 0.5)
        << runs[k].x0 << ".." << runs[k].x1 << " for " << card_column(t);
  }
}

TEST(StandbyCompassStrip, TicksAtTheStatedColumns) {
  const struct {
    const char* mark;
    int t, first, last;
  } cases[] = {
      {"20 degrees, at the left end", -20, 14, 19},
      {"left N", 0, 104, 108},
      {"right N", 360, 1709, 1713},
      {"340 degrees, at the right end", 380, 1798, 1802},
  };
  for (auto [mark, t, first, last] : cases) {
    SCOPED_TRACE(mark);
    const Box run = tick_at(t);
    EXPECT_EQ(run.x0, first);
    EXPECT_EQ(run.x1, last);
  }
  EXPECT_EQ(tick_at(0).centre_x(), 106);
  EXPECT_EQ(tick_at(360).centre_x(), 1711);
}

TEST(StandbyCompassStrip, TickHeightsByHeading) {
  // Headings from 340 through north to 20 appear at both ends of the strip.
  const struct {
    int heading, height, count;
  } cases[] = {
      {0, 34, 2},   {5, 28, 2},   {10, 40, 2},  {15, 28, 2},   {20, 40, 2},   {25, 28, 1},
      {30, 34, 1},  {45, 28, 1},  {60, 34, 1},  {90, 34, 1},   {100, 40, 1},  {175, 28, 1},
      {180, 34, 1}, {270, 34, 1}, {300, 34, 1}, {330, 34, 1},  {335, 28, 1},  {340, 40, 2},
      {345, 28, 2}, {350, 40, 2}, {355, 28, 2},
  };
  const Canvas& s = strip();
  for (auto [heading, height, count] : cases) {
    SCOPED_TRACE("heading " + std::to_string(heading));
    int found = 0;
    for (int t = -20; t <= 380; t += 5) {
      if (((360 - t) % 360 + 360) % 360 != heading) continue;
      ++found;
      const Box run = tick_at(t);
      // A solid bar standing on the bottom edge, the same height over its width.
      for (int x = run.x0; x <= run.x1; ++x) {
        EXPECT_EQ(height_of_column(x), height) << "column " << x;
        EXPECT_EQ(s.at(x, s.height() - 1 - height), kNearBlack) << "column " << x;
      }
    }
    EXPECT_EQ(found, count);
  }
}

TEST(StandbyCompassStrip, NothingButTicksBelowTheLabels) {
  // Below row 44 every mark belongs to a tick: no label runs into the ticks.
  const Canvas& s = strip();
  std::vector<bool> tick_column(s.width(), false);
  for (const Box& r : tick_runs())
    for (int x = r.x0; x <= r.x1; ++x) tick_column[x] = true;
  for (int y = 44; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (s.at(x, y) != kNearBlack) {
        EXPECT_TRUE(tick_column[x]) << x << ", " << y;
      }
}

// The ink of the label over the 30-degree tick at value t.
Box label_ink(int t) {
  const double c = card_column(t);
  const Box region{static_cast<int>(c - 40), 0, static_cast<int>(c + 40), 84 - 34 - 1};
  return bounding_box(strip(), region, strip_ink);
}

TEST(StandbyCompassStrip, LabelsStandCentredAboveThe30DegreeTicks) {
  for (int t = 0; t <= 360; t += 30) {
    SCOPED_TRACE("t = " + std::to_string(t));
    const Box ink = label_ink(t);
    ASSERT_FALSE(ink.empty());
    EXPECT_NEAR(ink.centre_x(), card_column(t), 2.0);
    EXPECT_GE(ink.height(), 20);           // legible through the window
    EXPECT_LT(ink.y1, 84 - 40);            // above every tick top, the tens' included
  }
  // Between the labels, above the ticks, the card is bare.
  const Canvas& s = strip();
  for (int x = 0; x < s.width(); ++x) {
    const double from_label = std::fmod(std::abs(x - card_column(-30)), 1605.0 / 12);
    if (std::min(from_label, 1605.0 / 12 - from_label) < 40) continue;
    for (int y = 0; y < 44; ++y) EXPECT_EQ(s.at(x, y), kNearBlack) << x << ", " << y;
  }
}

TEST(StandbyCompassStrip, LabelsReadNTo3ThenNLeftToRight) {
  // N 33 30 W 24 21 S 15 12 E 6 3 N: the headings fall from left to right.
  struct Label {
    int t;
    char letter;  // 0 for a number
    int digits;
  };
  const Label labels[] = {{0, 'N', 0},   {30, 0, 2},  {60, 0, 2},  {90, 'W', 0}, {120, 0, 2},
                          {150, 0, 2},   {180, 'S', 0}, {210, 0, 2}, {240, 0, 2}, {270, 'E', 0},
                          {300, 0, 1},   {330, 0, 1}, {360, 'N', 0}};
  std::vector<Box> inks;
  for (const Label& l : labels) {
    SCOPED_TRACE("t = " + std::to_string(l.t));
    const Box ink = label_ink(l.t);
    ASSERT_FALSE(ink.empty());
    inks.push_back(ink);
    if (l.letter) {
      EXPECT_EQ(classify_letter(strip(), ink, strip_ink), l.letter);
    }
  }
  // Two-digit numbers are about twice as wide as the single digits 6 and 3.
  for (size_t i = 0; i < std::size(labels); ++i)
    for (size_t j = 0; j < std::size(labels); ++j)
      if (labels[i].digits == 2 && labels[j].digits == 1) {
        EXPECT_GT(inks[i].width(), inks[j].width() * 3 / 2) << labels[i].t << " vs " << labels[j].t;
      }

  // The two N labels are the same picture, and every other label differs from every other one.
  auto same = [&](size_t i, size_t j) {
    if (inks[i].width() != inks[j].width() || inks[i].height() != inks[j].height()) return false;
    for (int y = 0; y < inks[i].height(); ++y)
      for (int x = 0; x < inks[i].width(); ++x)
        if (strip().at(inks[i].x0 + x, inks[i].y0 + y) != strip().at(inks[j].x0 + x, inks[j].y0 + y))
          return false;
    return true;
  };
  for (size_t i = 0; i < inks.size(); ++i)
    for (size_t j = i + 1; j < inks.size(); ++j)
      EXPECT_EQ(same(i, j), i == 0 && j == inks.size() - 1) << labels[i].t << " vs " << labels[j].t;
}

TEST(StandbyCompassStrip, EndsRepeatTheScaleBeyondNorth) {
  // 360 degrees are 1605 columns: the 20 degrees left of the left N are the 20 degrees left of
  // the right N, and likewise on the right, down to the left edge of 33 cut off at the border.
  const Canvas& s = strip();
  for (int x = 0; x + 1605 < s.width(); ++x)
    for (int y = 0; y < s.height(); ++y)
      ASSERT_EQ(s.at(x, y), s.at(x + 1605, y)) << "columns " << x << " and " << x + 1605 << ", row " << y;

  const Box cut_off = bounding_box(s, {1780, 0, s.width() - 1, 84 - 40 - 1}, strip_ink);
  ASSERT_FALSE(cut_off.empty()) << "no label cut off at the right border";
  EXPECT_EQ(cut_off.x1, s.width() - 1);
  EXPECT_GT(cut_off.x0, 1800);  // only its left edge
  const Box left_border = bounding_box(s, {0, 0, 60, 84 - 40 - 1}, strip_ink);
  EXPECT_TRUE(left_border.empty()) << "label ink at the left border from column " << left_border.x0;
}

// ---------------------------------------------------------------------------------------------
// The window picture

TEST(StandbyCompassWindowPicture, GroundWithAWhiteLineAtColumns90To92) {
  const Canvas& w = window_picture();
  for (int y = 0; y < w.height(); ++y)
    for (int x = 0; x < w.width(); ++x)
      ASSERT_EQ(w.at(x, y), x >= 90 && x <= 92 ? kWhite : kWindowPictureGround) << x << ", " << y;
}

TEST(StandbyCompassWindowPicture, LiesOnTheFacesWindowAndLubberLine) {
  const Canvas& w = window_picture();
  ASSERT_EQ(w.height(), strip().height());  // no vertical travel
  ASSERT_LE(kCardX + w.width(), face().width());
  ASSERT_LE(kCardY + w.height(), face().height());
  for (int y = 0; y < w.height(); ++y)
    for (int x = 0; x < w.width(); ++x) {
      const Rgb under = face().at(kCardX + x, kCardY + y);
      EXPECT_EQ(w.at(x, y) == kWhite, under == kWhite) << x << ", " << y;
      // The window picture covers the face's window, one frame column either side aside.
      if (x > 0 && x < w.width() - 1) {
        EXPECT_TRUE(in_window(under)) << x << ", " << y;
      }
    }
}

}  // namespace
