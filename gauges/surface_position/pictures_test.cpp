// Checks of the surface position indicator's pictures against the panel drawing: picture sizes
// and depths, the near-black face, the ink boxes of the legends, the aircraft's extent, the three
// scales and their centre marks, the pointer shapes, and where the pointer tips stand on the face
// when every value is 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "picgen.h"

namespace {

using picgen::Canvas;
using picgen::Rgb;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGround{8, 8, 8};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kOrange{255, 128, 0};
constexpr Rgb kCyan{0, 255, 255};

constexpr uint32_t kBackground = 0x1000, kRollPointer = 0x1030, kPitchPointer = 0x1050,
                   kYawPointer = 0x2000;

const std::map<uint32_t, picgen::Picture>& pictures() {
  static const auto drawn = picgen::draw_gauge("surface_position");
  return drawn;
}
const Canvas& picture(uint32_t id) { return pictures().at(id).canvas; }
const Canvas& face() { return picture(kBackground); }

// Inclusive pixel box: columns x0..x1, rows y0..y1.
struct Box {
  int x0, y0, x1, y1;
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  Box grown(int m) const { return {x0 - m, y0 - m, x1 + m, y1 + m}; }
  friend bool operator==(const Box&, const Box&) = default;
  friend std::ostream& operator<<(std::ostream& o, const Box& b) {
    return o << "columns " << b.x0 << ".." << b.x1 << ", rows " << b.y0 << ".." << b.y1;
  }
};

std::string str(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Smallest box holding every pixel inside `area` that `keep` accepts.
template <class Keep>
std::optional<Box> ink_box(const Canvas& c, const Box& area, Keep keep) {
  std::optional<Box> b;
  for (int y = std::max(area.y0, 0); y <= std::min(area.y1, c.height() - 1); ++y)
    for (int x = std::max(area.x0, 0); x <= std::min(area.x1, c.width() - 1); ++x) {
      if (!keep(x, y, c.at(x, y))) continue;
      if (!b) b = Box{x, y, x, y};
      b->x0 = std::min(b->x0, x), b->x1 = std::max(b->x1, x);
      b->y0 = std::min(b->y0, y), b->y1 = std::max(b->y1, y);
    }
  return b;
}

std::optional<Box> colour_box(const Canvas& c, const Box& area, Rgb colour) {
  return ink_box(c, area, [&](int, int, Rgb p) { return p == colour; });
}

// ---------------------------------------------------------------------------------------------

TEST(SurfacePositionPictures, SizesAndDepths) {
  struct Case {
    uint32_t id;
    int width, height;
  };
  const Case cases[] = {{kBackground, 264, 264},
                        {kRollPointer, 20, 12},
                        {kPitchPointer, 20, 33},
                        {kYawPointer, 20, 12}};
  std::set<uint32_t> expected_ids;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << k.id);
    expected_ids.insert(k.id);
    ASSERT_TRUE(pictures().count(k.id));
    const picgen::Picture& p = pictures().at(k.id);
    EXPECT_EQ(p.canvas.width(), k.width);
    EXPECT_EQ(p.canvas.height(), k.height);
    EXPECT_EQ(p.depth, picgen::Depth::Palette8);
    // The file is 8 bits a pixel (bit count at byte 28) with a full palette; encoding throws on
    // a picture of more than 256 colours.
    const std::vector<uint8_t> bmp = picgen::encode_bmp(p.canvas, p.depth);
    ASSERT_GT(bmp.size(), 30u);
    EXPECT_EQ(bmp[28], 8);
  }
  std::set<uint32_t> drawn_ids;
  for (const auto& [id, p] : pictures()) drawn_ids.insert(id);
  EXPECT_EQ(drawn_ids, expected_ids);
}

TEST(SurfacePositionPictures, DrawingTwiceGivesTheSameBytes) {
  const auto again = picgen::draw_gauge("surface_position");
  for (const auto& [id, p] : pictures()) {
    SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << id);
    ASSERT_TRUE(again.count(id));
    EXPECT_EQ(picgen::encode_bmp(again.at(id).canvas, again.at(id).depth),
              picgen::encode_bmp(p.canvas, p.depth));
  }
}

// ---------------------------------------------------------------------------------------------
// The face

TEST(SurfacePositionFace, NearBlackGroundAndNoPureBlack) {
  int black = 0;
  for (const Rgb& p : face().pixels()) black += p == kBlack;
  EXPECT_EQ(black, 0) << "pixels of pure black on the face";

  // The corners, and the box of the trim readout under the TRIM legend, are bare ground.
  const Box bare[] = {
      {0, 0, 9, 9}, {254, 0, 263, 9}, {0, 261, 9, 263}, {262, 254, 263, 263}, {4, 65, 78, 104}};
  for (const Box& b : bare) {
    SCOPED_TRACE(testing::Message() << b);
    EXPECT_EQ(ink_box(face(), b, [](int, int, Rgb p) { return p != kGround; }), std::nullopt);
  }
}

// Each legend's ink is exactly its box, in its one colour, with bare ground for a few pixels
// round it: crisp letters that nothing else touches.
TEST(SurfacePositionFace, LegendInkBoxes) {
  struct Case {
    const char* legend;
    Rgb colour;
    Box box;
    int clear;  // pixels of ground or legend colour all round the box
  };
  const Case cases[] = {
      {"TRIM", kGreen, {18, 45, 65, 59}, 4},
      {"ROLL", kWhite, {38, 183, 91, 197}, 3},
      {"PITCH", kOrange, {212, 46, 223, 147}, 3},
      {"YAW", kCyan, {17, 243, 65, 257}, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    const Box area = k.box.grown(k.clear);
    EXPECT_EQ(colour_box(face(), area, k.colour), k.box);
    const auto stray =
        ink_box(face(), area, [&](int, int, Rgb p) { return p != kGround && p != k.colour; });
    EXPECT_EQ(stray, std::nullopt) << "pixels of other colours round the legend";
  }
  // The TRIM legend is the only green on the face.
  EXPECT_EQ(colour_box(face(), {0, 0, 263, 263}, kGreen), (Box{18, 45, 65, 59}));
}

TEST(SurfacePositionFace, TitleAlongTheTop) {
  // Nothing but the title is inked in the band above the legends.
  const Box band{0, 0, 263, 40};
  const auto title = colour_box(face(), band, kWhite);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->y0, 17);
  EXPECT_EQ(title->y1, 28);
  EXPECT_NEAR(title->x0, 263 - title->x1, 1) << "title not centred: " << *title;
  EXPECT_GT(title->x1 - title->x0, 150) << "too short for CONTROL SURFACES";
  const auto stray =
      ink_box(face(), band, [](int, int, Rgb p) { return p != kGround && p != kWhite; });
  EXPECT_EQ(stray, std::nullopt);
}

// The aircraft region: everything below the top legends and above the yaw scale, left of the
// pitch scale, without the ROLL and PITCH legends.
constexpr Box kRollBox{38, 183, 91, 197}, kPitchBox{212, 46, 223, 147};
bool in_aircraft_region(int x, int y) {
  return x <= 225 && y >= 62 && y <= 240 && !kRollBox.contains(x, y) && !kPitchBox.contains(x, y);
}

TEST(SurfacePositionFace, AircraftSpanAndOutline) {
  const Box whole{0, 0, 263, 263};
  const auto span = ink_box(
      face(), whole, [](int x, int y, Rgb p) { return in_aircraft_region(x, y) && p != kGround; });
  ASSERT_TRUE(span);
  EXPECT_EQ(*span, (Box{35, 71, 222, 234}));

  // The outline is white where it reaches its extremes: nose, wing tips, tailplane tips.
  auto white_on = [&](const Box& line) {
    return ink_box(face(), line,
                   [](int x, int y, Rgb p) { return in_aircraft_region(x, y) && p == kWhite; })
        .has_value();
  };
  EXPECT_TRUE(white_on({35, 71, 222, 71}));
  EXPECT_TRUE(white_on({35, 234, 222, 234}));
  EXPECT_TRUE(white_on({35, 71, 35, 234}));
  EXPECT_TRUE(white_on({222, 71, 222, 234}));

  // Nose up: the top row is the nose, narrow and on the centre line; the wing tips are lower.
  auto aircraft = [](int x, int y, Rgb p) { return in_aircraft_region(x, y) && p != kGround; };
  const auto nose = ink_box(face(), {35, 71, 222, 71}, aircraft);
  ASSERT_TRUE(nose);
  EXPECT_GE(nose->x0, 124);
  EXPECT_LE(nose->x1, 133);
  const auto left_tip = ink_box(face(), {35, 71, 35, 234}, aircraft);
  ASSERT_TRUE(left_tip);
  EXPECT_GT(left_tip->y0, 140);
  EXPECT_LT(left_tip->y1, 183);
}

// The aircraft and the roll scale are mirror images about the line between columns 128 and 129,
// the roll scale's centre (column c mirrors column 257 - c).
TEST(SurfacePositionFace, AircraftAndRollScaleSymmetricAboutTheCentreMark) {
  auto excluded = [](int x, int y) {
    return !in_aircraft_region(x, y) || !in_aircraft_region(257 - x, y);
  };
  int mismatches = 0;
  for (int y = 62; y <= 240; ++y)
    for (int x = 32; x <= 128; ++x) {
      if (excluded(x, y)) continue;
      if (face().at(x, y) != face().at(257 - x, y)) {
        if (++mismatches <= 5)
          ADD_FAILURE() << "(" << x << ", " << y << ") differs from its mirror";
      }
    }
  EXPECT_EQ(mismatches, 0);
}

// The three scales: a line of one colour, marks on one side only, and a centre mark of two
// pixels that is longer than every other mark and ends where the drawing says.
struct ScaleCase {
  const char* scale;
  Rgb colour;
  bool horizontal;   // marks below a row; otherwise marks left of a column
  int across;        // the line's row or column
  int first, last;   // its end pixels
  int centre_first;  // first of the centre mark's two pixels along the line
  int centre_reach;  // last row (or first column) of the centre mark
  int centre_start;  // row (or column) nearest the line where the centre mark begins, at the latest
};

constexpr ScaleCase kScales[] = {
    {"roll", kWhite, true, 165, 53, 204, 128, 177, 167},
    {"pitch", kOrange, false, 239, 67, 242, 154, 227, 237},
    {"yaw", kCyan, true, 248, 82, 176, 129, 260, 250},
};

// Pixel at `along` on the line and `out` pixels off it on the mark side.
Rgb scale_pixel(const ScaleCase& s, int along, int out) {
  return s.horizontal ? face().at(along, s.across + out) : face().at(s.across - out, along);
}

// How far the run of the scale's colour at `along` that begins `start` pixels off the line
// reaches (0: no such run).
int run_reach(const ScaleCase& s, int along, int start) {
  if (scale_pixel(s, along, start) != s.colour) return 0;
  int out = start;
  while (scale_pixel(s, along, out + 1) == s.colour) ++out;
  return out;
}
// The centre mark's pixels along the line: where a run from centre_start ends on centre_reach.
std::vector<int> centre_mark(const ScaleCase& s) {
  std::vector<int> at;
  for (int a = s.first; a <= s.last; ++a)
    if (run_reach(s, a, std::abs(s.centre_start - s.across)) == std::abs(s.centre_reach - s.across))
      at.push_back(a);
  return at;
}

TEST(SurfacePositionFace, ScaleLinesAndMarks) {
  for (const ScaleCase& s : kScales) {
    SCOPED_TRACE(s.scale);
    for (int p = s.first; p <= s.last; ++p)
      EXPECT_EQ(scale_pixel(s, p, 0), s.colour) << "line at " << p;
    EXPECT_NE(scale_pixel(s, s.first - 1, 0), s.colour) << "line runs on past its first pixel";
    EXPECT_NE(scale_pixel(s, s.last + 1, 0), s.colour) << "line runs on past its last pixel";

    // Nothing of the scale's colour touches the line on the other side.
    for (int p = s.first - 1; p <= s.last + 1; ++p)
      EXPECT_NE(scale_pixel(s, p, -1), s.colour) << "mark on the wrong side at " << p;

    // The centre mark: two pixels inked from centre_start (at the latest) to exactly the stated
    // row or column.
    EXPECT_EQ(centre_mark(s), (std::vector<int>{s.centre_first, s.centre_first + 1}));
    // The other marks hang from the line, all shorter, several on each side of the centre.
    const int reach = std::abs(s.centre_reach - s.across);
    int left_marks = 0, right_marks = 0;
    for (int p = s.first; p <= s.last; ++p) {
      if (p == s.centre_first || p == s.centre_first + 1) continue;
      const int r = run_reach(s, p, 1);
      EXPECT_LT(r, reach) << "mark at " << p << " as long as the centre mark";
      if (r > 0) (p < s.centre_first ? left_marks : right_marks)++;
    }
    EXPECT_GE(left_marks, 3);
    EXPECT_GE(right_marks, 3);
  }
  // The pitch scale's centre mark is a bar across columns 227 to 237 on rows 154 and 155.
  EXPECT_EQ(colour_box(face(), {224, 150, 238, 159}, kOrange), (Box{227, 154, 237, 155}));
}

// Where the roll scale crosses the wings and fuselage its strokes stay whole and stand in bare
// ground: no line of the aircraft touches the scale line or a mark.
TEST(SurfacePositionFace, RollScaleStandsClearOfTheAircraft) {
  std::set<std::pair<int, int>> strokes;
  for (int x = 53; x <= 204; ++x) {
    strokes.insert({x, 165});
    // A mark hangs from the line and runs down without a break.
    for (int y = 166; y <= 180 && face().at(x, y) == kWhite; ++y) strokes.insert({x, y});
  }
  int touching = 0;
  for (auto [x, y] : strokes)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if (strokes.count({x + dx, y + dy})) continue;
        if (face().at(x + dx, y + dy) != kGround && ++touching <= 5)
          ADD_FAILURE() << "(" << x + dx << ", " << y + dy << ") touches the roll scale";
      }
  EXPECT_EQ(touching, 0);
  EXPECT_GE(strokes.size(), 152u + 11u * 2);
}

// ---------------------------------------------------------------------------------------------
// The pointers

bool inked(Rgb p) { return p != kBlack; }
bool is_grey(Rgb p) { return p.r == p.g && p.g == p.b && p.r > 0 && p.r < 255; }

// Columns inked on row y of c, as a box (nullopt if none).
std::optional<Box> row_ink(const Canvas& c, int y) {
  return ink_box(c, {0, y, c.width() - 1, y}, [](int, int, Rgb p) { return inked(p); });
}
std::optional<Box> column_ink(const Canvas& c, int x) {
  return ink_box(c, {x, 0, x, c.height() - 1}, [](int, int, Rgb p) { return inked(p); });
}

// Box round every pixel of c that is not pure black.
Box whole_ink(const Canvas& c) {
  return ink_box(c, {0, 0, c.width() - 1, c.height() - 1}, [](int, int, Rgb p) { return inked(p); })
      .value_or(Box{-1, -1, -1, -1});
}

// Every pointer pixel is pure black (left unpainted) or a bright colour of the shape: no dark
// fringe that the host would paint.
TEST(SurfacePositionPointers, PureBlackRoundBrightShapes) {
  for (uint32_t id : {kRollPointer, kPitchPointer, kYawPointer}) {
    SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << id);
    const Canvas& c = picture(id);
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x) {
        const Rgb p = c.at(x, y);
        if (inked(p)) {
          EXPECT_GE(std::max({p.r, p.g, p.b}), 100)
              << "dark pixel " << str(p) << " at " << x << ", " << y;
        }
      }
    EXPECT_EQ(c.at(0, c.height() - 1), kBlack);
    EXPECT_EQ(c.at(c.width() - 1, c.height() - 1), kBlack);
  }
}

TEST(SurfacePositionPointers, WedgesPointDownToAFourPixelTip) {
  struct Case {
    uint32_t id;
    const char* pointer;
  };
  for (const Case& k : {Case{kRollPointer, "roll"}, Case{kYawPointer, "yaw"}}) {
    SCOPED_TRACE(k.pointer);
    const Canvas& c = picture(k.id);
    // The tip: columns 8 to 11 of rows 8 to 11, and nothing else on those rows.
    for (int y = 8; y <= 11; ++y) {
      EXPECT_EQ(row_ink(c, y), (Box{8, y, 11, y}));
      for (int x = 8; x <= 11; ++x) EXPECT_TRUE(inked(c.at(x, y))) << x << ", " << y;
    }
    // Above it the wedge widens row by row, one solid run a row, widest at the top.
    std::optional<Box> below = row_ink(c, 8);
    for (int y = 7; y >= 0; --y) {
      const auto r = row_ink(c, y);
      ASSERT_TRUE(r) << "row " << y;
      EXPECT_LT(r->x0, below->x0) << "row " << y;
      EXPECT_GT(r->x1, below->x1) << "row " << y;
      for (int x = r->x0; x <= r->x1; ++x) EXPECT_TRUE(inked(c.at(x, y))) << x << ", " << y;
      below = r;
    }
    // Centred on the tip: as much wedge left of column 9.5 as right of it.
    for (int y = 0; y < 12; ++y) {
      const auto r = row_ink(c, y);
      ASSERT_TRUE(r) << "row " << y;
      EXPECT_EQ(r->x0 + r->x1, 19) << "row " << y;
    }
  }
}

TEST(SurfacePositionPointers, RollWedgeWhiteWithGreyEdges) {
  const Canvas& c = picture(kRollPointer);
  int white = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) {
      const Rgb p = c.at(x, y);
      if (!inked(p)) continue;
      EXPECT_TRUE(p == kWhite || is_grey(p)) << str(p) << " at " << x << ", " << y;
      white += p == kWhite;
    }
  EXPECT_GT(white, 60);
  // The slanted edges are grey, and so are the last two rows of the tip.
  for (int y = 1; y <= 9; ++y) {
    const auto r = row_ink(c, y);
    ASSERT_TRUE(r) << "row " << y;
    EXPECT_TRUE(is_grey(c.at(r->x0, y))) << "left edge of row " << y;
    EXPECT_TRUE(is_grey(c.at(r->x1, y))) << "right edge of row " << y;
  }
  for (int y = 10; y <= 11; ++y)
    for (int x = 8; x <= 11; ++x) EXPECT_TRUE(is_grey(c.at(x, y))) << x << ", " << y;
  // Rows 8 and 9 of the tip still carry white down the middle.
  for (int y = 8; y <= 9; ++y) EXPECT_EQ(c.at(9, y), kWhite) << "row " << y;
}

TEST(SurfacePositionPointers, SolidColouredPointers) {
  struct Case {
    uint32_t id;
    Rgb colour;
  };
  for (const Case& k : {Case{kYawPointer, kCyan}, Case{kPitchPointer, kOrange}}) {
    SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << k.id);
    const Canvas& c = picture(k.id);
    int count = 0;
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x)
        if (inked(c.at(x, y))) {
          EXPECT_EQ(c.at(x, y), k.colour) << x << ", " << y;
          ++count;
        }
    EXPECT_GT(count, 60);
  }
}

TEST(SurfacePositionPointers, PitchArrowPointsLeftInSteps) {
  const Canvas& c = picture(kPitchPointer);
  // The tip: column 0 of rows 13 to 18, the only ink in column 0.
  EXPECT_EQ(column_ink(c, 0), (Box{0, 13, 0, 18}));
  for (int y = 13; y <= 18; ++y) EXPECT_TRUE(inked(c.at(0, y)));
  // Rows outside the tip start further right.
  for (int y = 0; y < 33; ++y) {
    if (y >= 13 && y <= 18) continue;
    const auto r = row_ink(c, y);
    if (r) {
      EXPECT_GT(r->x0, 0) << "row " << y;
    }
  }
  // The head widens in steps, each column taller than the one before, centred on the tip, up to
  // its back; the shaft behind it is narrower than the back of the head and reaches column 19.
  std::optional<Box> prev = column_ink(c, 0);
  int x = 1;
  for (; x < 20; ++x) {
    const auto col = column_ink(c, x);
    ASSERT_TRUE(col) << "column " << x;
    if (col->y0 >= prev->y0) break;
    EXPECT_GT(col->y1, prev->y1) << "column " << x;
    EXPECT_EQ(col->y0 + col->y1, 31) << "column " << x;
    prev = col;
  }
  EXPECT_GE(x, 4) << "head too short";
  const auto shaft = column_ink(c, 19);
  ASSERT_TRUE(shaft);
  EXPECT_GT(shaft->y0, prev->y0);
  EXPECT_LT(shaft->y1, prev->y1);
  EXPECT_EQ(shaft->y0 + shaft->y1, 31);
}

// ---------------------------------------------------------------------------------------------
// With every value at 0 the host draws each pointer at its element position; its tip then stands
// on the centre mark of its scale, just clear of the line.

// The face with the pointer drawn at (x, y), its pure black left unpainted.
Canvas with_pointer(uint32_t id, int x, int y) {
  Canvas c = face();
  const Canvas& p = picture(id);
  for (int py = 0; py < p.height(); ++py)
    for (int px = 0; px < p.width(); ++px)
      if (inked(p.at(px, py))) c.set(x + px, y + py, p.at(px, py));
  return c;
}

TEST(SurfacePositionComposite, TipsStandOnTheCentreMarksAtZero) {
  struct Case {
    const char* pointer;
    uint32_t id;
    int x, y;  // element position
    const ScaleCase& scale;
    int tip_end;        // last row (down) or first column (left) of the tip on the face
    double tip_centre;  // column (down) or row (left) on which the tip is centred
  };
  const Case cases[] = {
      {"roll", kRollPointer, 119, 152, kScales[0], 163, 128.5},
      {"pitch", kPitchPointer, 242, 139, kScales[1], 242, 154.5},
      {"yaw", kYawPointer, 120, 235, kScales[2], 246, 129.5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pointer);
    const ScaleCase& s = k.scale;
    const Canvas& p = picture(k.id);
    const Canvas composite = with_pointer(k.id, k.x, k.y);

    // The tip on the face: the pointer's last row (pointing down) or first column (left).
    Box tip{};
    if (s.horizontal) {
      const int last_row = whole_ink(p).y1;
      const Box r = *row_ink(p, last_row);
      tip = {k.x + r.x0, k.y + last_row, k.x + r.x1, k.y + last_row};
      EXPECT_EQ(tip.y1, k.tip_end);
      EXPECT_EQ((tip.x0 + tip.x1) / 2.0, k.tip_centre);
    } else {
      const Box col = *column_ink(p, 0);
      tip = {k.x, k.y + col.y0, k.x, k.y + col.y1};
      EXPECT_EQ(tip.x0, k.tip_end);
      EXPECT_EQ((tip.y0 + tip.y1) / 2.0, k.tip_centre);
    }

    // The centre mark, found on the face at its far end, is centred where the tip is.
    const std::vector<int> mark = centre_mark(s);
    ASSERT_EQ(mark.size(), 2u);
    EXPECT_EQ((mark.front() + mark.back()) / 2.0, k.tip_centre);

    // Between tip and line bare ground (one row under a wedge, two columns beside the arrow);
    // the line itself stays uncovered.
    if (s.horizontal) {
      for (int x = tip.x0; x <= tip.x1; ++x) {
        EXPECT_EQ(composite.at(x, tip.y1 + 1), kGround) << "column " << x;
        EXPECT_EQ(composite.at(x, s.across), s.colour) << "column " << x;
      }
      EXPECT_EQ(tip.y1 + 2, s.across);
    } else {
      for (int y = tip.y0; y <= tip.y1; ++y) {
        EXPECT_EQ(composite.at(tip.x0 - 1, y), kGround) << "row " << y;
        EXPECT_EQ(composite.at(tip.x0 - 2, y), kGround) << "row " << y;
        EXPECT_EQ(composite.at(s.across, y), s.colour) << "row " << y;
      }
      EXPECT_EQ(tip.x0 - 3, s.across);
    }
  }
}

}  // namespace
