#include <cmath>

#include <gtest/gtest.h>

#include "moving_image.h"

namespace zel::host {
namespace {

TEST(MovingImageRange, FractionOfTheRangeWithEndsAndBeyond) {
  struct Case {
    double value, low, high, fraction;
  } cases[] = {
      {0, 0, 360, 0},          {90, 0, 360, 0.25},       {360, 0, 360, 1},       {180, 0, 360, 0.5},
      // Beyond an end counts as that end.
      {-0.1, 0, 360, 0},       {360.5, 0, 360, 1},       {1e300, 0, 360, 1},     {-1e300, 0, 360, 0},
      {INFINITY, 0, 360, 1},   {-INFINITY, 0, 360, 0},
      // Not a number counts as the low end.
      {NAN, 0, 360, 0},        {-NAN, 0, 360, 0},
      // A range whose ends are equal has no length: every value stands at its low end.
      {1, 0, 0, 0},            {0, 0, 0, 0},             {-5, 0, 0, 0},          {INFINITY, 0, 0, 0},
      {NAN, 0, 0, 0},          {7, 3, 3, 0},
      // A range given high end first runs from its low end all the same.
      {300, 360, 0, 1.0 / 6},  {400, 360, 0, 0},         {-1, 360, 0, 1},
      // A range with an end that is not a number or infinite has no usable length.
      {5, NAN, 10, 0},         {5, 0, NAN, 0},           {5, -INFINITY, INFINITY, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(range_fraction(c.value, c.low, c.high), c.fraction) << c.value << " in " << c.low << ".." << c.high;
}

// The compass card: strip 1817 by 84 behind a window of 190 by 84.
constexpr int kStripWidth = 1817, kWindowWidth = 190, kHeight = 84;

TEST(MovingImageScale, CompassCardReadsItsMarksUnderTheLubberLine) {
  // The card's scale as the runner knows it: north marks on columns 106 and 1711, lubber line on
  // window column 91.
  const StripScale card{106.0, 1711.0, 91.0};
  // t = 360 minus the heading belongs to strip column 106 + t * 1605 / 360; the lubber line is
  // window column 91, so the window starts 91 columns before that mark, to the nearest column.
  struct Case {
    double t;
    int offset;
  } cases[] = {
      {0, 15},       // left N
      {90, 416},     // W: 416.25
      {180, 818},    // S: 817.5, a half rounded up
      {270, 1219},   // E: 1218.75
      {360, 1620},   // right N
      {0.5, 17},     // heading 359.5: 17.23
      {359, 1616},   // heading 1: 1615.54
  };
  for (const Case& c : cases) {
    const int offset = strip_offset(range_fraction(c.t, 0, 360), card, kStripWidth, kWindowWidth);
    EXPECT_EQ(offset, c.offset) << "t = " << c.t;
    EXPECT_LE(std::abs(offset + 91 - (106 + c.t * 1605 / 360)), 0.5) << "t = " << c.t;
  }
}

TEST(MovingImageScale, OtherStripsSpreadTheRangeOverTheirTravel) {
  // A strip 300 wide behind a window 100 wide travels 200 columns.
  const StripScale s = spread_over_travel(300, 100);
  struct Case {
    double fraction;
    int offset;
  } cases[] = {{0, 0}, {0.25, 50}, {0.5, 100}, {1, 200}, {0.0024, 0}, {0.0025, 1}, {0.9975, 200}};
  for (const Case& c : cases) EXPECT_EQ(strip_offset(c.fraction, s, 300, 100), c.offset) << c.fraction;

  // No travel where the strip is no larger than the window: the compass's vertical axis.
  EXPECT_EQ(strip_offset(1.0, spread_over_travel(kHeight, kHeight), kHeight, kHeight), 0);
  EXPECT_EQ(strip_offset(0.7, spread_over_travel(50, 80), 50, 80), 0);
}

TEST(MovingImageScale, OffsetStaysWithinTheTravel) {
  // A scale that asks for more than the strip has is held at the ends of the travel.
  const StripScale wide{-40, 500, 10};
  EXPECT_EQ(strip_offset(0, wide, 300, 100), 0);
  EXPECT_EQ(strip_offset(1, wide, 300, 100), 200);
  EXPECT_EQ(strip_offset(0.5, wide, 300, 100), 200);  // column 230 under index 10: 220, past 200
  EXPECT_EQ(strip_offset(0.2, wide, 300, 100), 58);   // column 68
  EXPECT_EQ(strip_offset(NAN, wide, 300, 100), 0);
}

// A window picture 4 by 2 over a strip 6 by 3, drawn at (1, 1) of a canvas 8 by 5.
class MovingImageDraw : public ::testing::Test {
 protected:
  static constexpr Rgb kGround{1, 1, 1}, kLine{255, 255, 255}, kCard{8, 8, 8}, kMark{200, 30, 90};
  static constexpr Rgb kBackdrop{40, 50, 60}, kBlack{0, 0, 0};
  void SetUp() override {
    window = Image(4, 2, kGround);
    window.set(2, 0, kLine);
    window.set(2, 1, kLine);
    strip = Image(6, 3, kCard);
    for (int x = 0; x < 6; ++x) strip.set(x, 0, Rgb{static_cast<uint8_t>(10 * x + 20), 0, 0});
    strip.set(3, 1, kMark);
    canvas = Image(8, 5, kBackdrop);
  }
  Image window, strip, canvas;
};

TEST_F(MovingImageDraw, StripShowsThroughTheGroundAndTheLineLiesOverIt) {
  draw_moving_image(canvas, 1, 1, window, strip, 2, 1, false);
  // Window row 0 shows strip row 1 (the mark at strip column 3 is window column 1), row 1
  // shows strip row 2; window column 2 is the line.
  const Rgb expected[2][4] = {{kCard, kMark, kLine, kCard}, {kCard, kCard, kLine, kCard}};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 1 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(canvas.at(x, y), inside ? expected[y - 1][x - 1] : kBackdrop) << x << ", " << y;
    }
}

TEST_F(MovingImageDraw, EachChannelTakesTheLighterOfWindowAndStrip) {
  window.set(0, 0, Rgb{100, 5, 0});
  draw_moving_image(canvas, 0, 0, window, strip, 0, 0, false);
  EXPECT_EQ(canvas.at(0, 0), (Rgb{100, 5, 0}));  // strip (20, 0, 0) under window (100, 5, 0)
  EXPECT_EQ(canvas.at(1, 0), (Rgb{30, 1, 1}));   // strip (30, 0, 0) under the ground
  EXPECT_EQ(canvas.at(3, 0), (Rgb{50, 1, 1}));
}

TEST_F(MovingImageDraw, PureBlackIsUnpaintedOnlyWithBitZero) {
  window.set(0, 0, kBlack);           // outside the window's shape, over strip (20, 0, 0)
  strip.set(1, 1, kBlack);            // an unpainted strip pixel ...
  window.set(1, 1, Rgb{90, 1, 1});    // ... under a window pixel that lightens what lies there
  Image flagged = canvas;
  draw_moving_image(flagged, 0, 0, window, strip, 0, 0, true);
  EXPECT_EQ(flagged.at(0, 0), kBackdrop) << "no strip outside the window";
  EXPECT_EQ(flagged.at(1, 1), (Rgb{90, 50, 60})) << "the backdrop, lightened by the window";
  EXPECT_EQ(flagged.at(2, 0), kLine);
  EXPECT_EQ(flagged.at(3, 1), kMark);

  draw_moving_image(canvas, 0, 0, window, strip, 0, 0, false);
  EXPECT_EQ(canvas.at(0, 0), (Rgb{20, 0, 0})) << "without bit 0 a pure black window pixel shows the strip";
  EXPECT_EQ(canvas.at(1, 1), (Rgb{90, 1, 1})) << "without bit 0 pure black on the strip is painted";
}

TEST_F(MovingImageDraw, WhereNoStripLiesBehindTheWindowLightensWhatIsThere) {
  // A strip narrower than the window: the window's columns past the strip's end.
  const Image narrow(2, 3, kCard);
  draw_moving_image(canvas, 0, 0, window, narrow, 0, 0, false);
  EXPECT_EQ(canvas.at(1, 0), kCard);
  EXPECT_EQ(canvas.at(2, 0), kLine);
  EXPECT_EQ(canvas.at(3, 0), kBackdrop);
}

TEST_F(MovingImageDraw, ClippedToTheCanvas) {
  draw_moving_image(canvas, 6, 4, window, strip, 0, 0, false);
  EXPECT_EQ(canvas.at(6, 4), (Rgb{20, 1, 1}));
  EXPECT_EQ(canvas.at(7, 4), (Rgb{30, 1, 1}));
  EXPECT_EQ(canvas.at(5, 4), kBackdrop);
  EXPECT_EQ(canvas.at(7, 3), kBackdrop);
}

// The drawing is clipped once per row; every placement, partly off the canvas or off the strip
// on any side, paints what a pixel-by-pixel reading of the rule paints.
TEST_F(MovingImageDraw, ClippingOnceAgreesWithThePixelRuleAnywhere) {
  strip.set(0, 2, kBlack);
  window.set(3, 1, kBlack);
  auto by_pixel = [&](Image& c, int x, int y, int ox, int oy, bool flag) {
    for (int wy = 0; wy < window.height(); ++wy)
      for (int wx = 0; wx < window.width(); ++wx) {
        const int cx = x + wx, cy = y + wy, sx = wx + ox, sy = wy + oy;
        if (cx < 0 || cy < 0 || cx >= c.width() || cy >= c.height()) continue;
        const Rgb w = window.at(wx, wy);
        if (flag && w == kBlack) continue;
        Rgb under = c.at(cx, cy);
        if (sx >= 0 && sy >= 0 && sx < strip.width() && sy < strip.height() && !(flag && strip.at(sx, sy) == kBlack))
          under = strip.at(sx, sy);
        c.set(cx, cy, {std::max(w.r, under.r), std::max(w.g, under.g), std::max(w.b, under.b)});
      }
  };
  for (bool flag : {false, true})
    for (int x = -5; x <= 9; ++x)
      for (int y = -3; y <= 6; ++y)
        for (int ox = -5; ox <= 7; ++ox)
          for (int oy : {-3, -1, 0, 1, 3}) {
            Image fast = canvas, slow = canvas;
            draw_moving_image(fast, x, y, window, strip, ox, oy, flag);
            by_pixel(slow, x, y, ox, oy, flag);
            ASSERT_TRUE(fast == slow) << "at " << x << ", " << y << " offset " << ox << ", " << oy << " flag " << flag;
          }
}

}  // namespace
}  // namespace zel::host
