// Pictures the host writes: animated PNGs, comparisons with a reference, the click-map overlay.
#include <cstdio>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "image.h"
#include "overlay.h"

namespace zel::host {
namespace {

Image solid(int w, int h, Rgb c) { return Image(w, h, c); }

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

TEST(AnimatedPng, HoldsEveryFrameInOrderAndShowsTheFirstToPlainViewers) {
  const std::string path = ::testing::TempDir() + "sweep.png";
  const std::vector<Image> frames = {solid(4, 3, {255, 0, 0}), solid(4, 3, {0, 255, 0}), solid(4, 3, {0, 0, 255})};
  ASSERT_TRUE(write_animated_png(path, frames, 40));

  // A viewer without animation reads the default image, the first frame.
  EXPECT_EQ(read_png(path), frames[0]);

  // Chunks: IHDR, acTL with 3 frames looping forever, then fcTL/IDAT, fcTL/fdAT, fcTL/fdAT, IEND,
  // with sequence numbers 0..4 across fcTL and fdAT.
  const auto b = read_bytes(path);
  std::vector<std::string> types;
  std::vector<uint32_t> sequence;
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t len = be32(b, at);
    const std::string type(b.begin() + at + 4, b.begin() + at + 8);
    types.push_back(type);
    if (type == "acTL") {
      EXPECT_EQ(be32(b, at + 8), 3u);
      EXPECT_EQ(be32(b, at + 12), 0u);
    }
    if (type == "fcTL" || type == "fdAT") sequence.push_back(be32(b, at + 8));
    if (type == "fcTL") EXPECT_EQ(b[at + 8 + 20] << 8 | b[at + 8 + 21], 40) << "delay numerator, in ms";
    at += 12 + len;
  }
  const std::vector<std::string> expected = {"IHDR", "acTL", "fcTL", "IDAT", "fcTL", "fdAT", "fcTL", "fdAT", "IEND"};
  EXPECT_EQ(types, expected);
  EXPECT_EQ(sequence, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(write_animated_png(path, {solid(4, 3, {}), solid(3, 3, {})}, 40)) << "frames of two sizes";
}

TEST(AnimatedPng, StoresOnlyTheChangedPartOfLaterFrames) {
  const std::string path = ::testing::TempDir() + "changed.png";
  Image a = solid(20, 10, {5, 5, 5});
  Image b = a;
  b.set(3, 4, {200, 0, 0});
  b.set(6, 7, {200, 0, 0});
  ASSERT_TRUE(write_animated_png(path, {a, b}, 100));
  EXPECT_EQ(read_png(path), a);
  const auto bytes = read_bytes(path);
  std::vector<std::vector<uint32_t>> regions;  // width, height, x, y of each fcTL
  for (size_t at = 8; at + 12 <= bytes.size(); at += 12 + be32(bytes, at))
    if (std::string(bytes.begin() + at + 4, bytes.begin() + at + 8) == "fcTL")
      regions.push_back({be32(bytes, at + 12), be32(bytes, at + 16), be32(bytes, at + 20), be32(bytes, at + 24)});
  const std::vector<std::vector<uint32_t>> expected = {{20, 10, 0, 0}, {4, 4, 3, 4}};
  EXPECT_EQ(regions, expected);
}

TEST(CompareImages, CountsAndBoundsTheDifferingPixels) {
  Image a = solid(10, 8, {1, 2, 3});
  Image b = a;
  EXPECT_EQ(compare_images(a, b).differing, 0u);
  b.set(2, 3, {9, 9, 9});
  b.set(7, 5, {9, 9, 9});
  const ImageDiff d = compare_images(a, b);
  EXPECT_TRUE(d.same_size);
  EXPECT_EQ(d.differing, 2u);
  EXPECT_EQ(d.left, 2);
  EXPECT_EQ(d.top, 3);
  EXPECT_EQ(d.right, 7);
  EXPECT_EQ(d.bottom, 5);
  EXPECT_EQ(d.picture.at(2, 3), (Rgb{255, 0, 255}));
  EXPECT_NE(d.picture.at(0, 0), (Rgb{255, 0, 255}));
  const ImageDiff sized = compare_images(a, solid(10, 7, {1, 2, 3}));
  EXPECT_FALSE(sized.same_size);
  EXPECT_EQ(sized.differing, 10u) << "the row the reference lacks";
}

// A mouse list: the outer parent, holding one click area (event 0x101) where `box` is given.
std::vector<stored::MouseRect> mouse_list(std::optional<MouseBox> box) {
  std::vector<stored::MouseRect> list = {{kMouseParent, {0, 0, 0, 0}, -1, 0, 0, 0, 0, 0}};
  if (box) list.push_back({kMouseChild, *box, 5, 0, kMouseLeftClick, 0x101, 0, 0});
  list.push_back({kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0, 0, 0});
  list.push_back({kMouseEndOfList, {0, 0, 0, 0}, -1, 0, 0, 0, 0, 0});
  return list;
}

TEST(MouseOverlay, OutlinesEachClickAreaOnItsBorderAtTheScale) {
  const MouseMap map = MouseMap::build(mouse_list(MouseBox{10, 5, 30, 20}), 60, 40);
  Image im = solid(120, 80, {0, 0, 0});
  draw_mouse_overlay(im, map, 2);
  // The box covers pixels 10..39 and 5..24 of the gauge: 20..79 and 10..49 at scale 2.
  for (auto [x, y] : {std::pair{20, 30}, std::pair{79, 30}, std::pair{50, 10}, std::pair{50, 49}})
    EXPECT_EQ(im.at(x, y), kClickAreaColour) << x << "," << y;
  for (auto [x, y] : {std::pair{19, 30}, std::pair{80, 30}, std::pair{50, 9}, std::pair{50, 50}, std::pair{50, 30}})
    EXPECT_NE(im.at(x, y), kClickAreaColour) << x << "," << y;
}

// Stripes of legend (white and black columns: edges at every pixel) over part of a picture.
void paint_legend(Image& im, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) im.set(x, y, x % 2 ? Rgb{255, 255, 255} : kPureBlack);
}

bool on_outline(int x, int y, int x0, int y0, int x1, int y1) {
  return ((x == x0 || x == x1) && y >= y0 && y <= y1) || ((y == y0 || y == y1) && x >= x0 && x <= x1);
}

// A label is set where it covers no legend, wherever its box leaves such a spot: inside a free
// corner, or outside the box; and it is drawn (some pixel of its colour off the outline).
TEST(MouseOverlay, LabelsLeaveTheLegendsAlone) {
  const MouseMap map = MouseMap::build(mouse_list(MouseBox{10, 5, 30, 20}), 60, 40);
  // The box is 20..79 by 10..49 at scale 2.
  struct Case {
    const char* legend;
    int x0, y0, x1, y1;
  } cases[] = {
      {"in the box's top-left corner", 21, 11, 60, 25},
      {"over the whole box", 21, 11, 78, 48},
      {"over the box and everything below it", 0, 11, 119, 79},
      {"above the box and in its top corners", 0, 0, 119, 25},
  };
  for (const Case& c : cases) {
    Image im = solid(120, 80, {60, 60, 60});
    paint_legend(im, c.x0, c.y0, c.x1, c.y1);
    const Image before = im;
    draw_mouse_overlay(im, map, 2);
    bool labelled = false;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x) {
        if (on_outline(x, y, 20, 10, 79, 49)) continue;
        labelled |= im.at(x, y) == kClickAreaColour;
        if (x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1)
          ASSERT_EQ(im.at(x, y), before.at(x, y)) << "legend " << c.legend << ", pixel " << x << "," << y;
      }
    EXPECT_TRUE(labelled) << c.legend;
  }
}

// Labels grow with the scale: the label's glyph pixels are `size` wide, 1 up to scale 2, half the
// scale above it.
TEST(MouseOverlay, LabelsGrowWithTheScale) {
  const MouseMap map = MouseMap::build(mouse_list(MouseBox{2, 2, 20, 10}), 24, 14);
  for (auto [scale, tall] : {std::pair{1, 10}, std::pair{2, 10}, std::pair{3, 20}, std::pair{8, 40}}) {
    Image im = solid(24 * scale, 14 * scale, {60, 60, 60});
    draw_mouse_overlay(im, map, scale);
    // The label's opaque backing, inside the box's top-left corner on this blank picture.
    int rows = 0;
    for (int y = 2 * scale + 1; y < im.height() && im.at(2 * scale + 1, y) == Rgb{16, 16, 16}; ++y) ++rows;
    EXPECT_EQ(rows, tall) << "scale " << scale;
  }
}

// In a panel, a gauge's labels stay off every other gauge's rectangle, even where its boxes
// touch that gauge and its own picture is all legend: the right gauge offers no help and has no
// click areas, so every pixel of it stays as drawn.
TEST(PanelOverlay, ALabelStaysOffOtherGauges) {
  const MouseMap right = MouseMap::build(mouse_list(std::nullopt), 60, 60);
  for (MouseBox box : {MouseBox{30, 5, 30, 10}, MouseBox{30, 45, 30, 15}, MouseBox{0, 0, 60, 60}, MouseBox{20, 20, 40, 20}}) {
    const MouseMap left = MouseMap::build(mouse_list(box), 60, 60);
    // The left gauge at (40, 20), the right one against it at (100, 20), in a window with room
    // above, below and to the left.
    const OverlayGauge gauges[] = {{&left, {40, 20, 60, 60, 60, 60}, "Left"}, {&right, {100, 20, 60, 60, 60, 60}, "Right"}};
    Image im = solid(160, 100, {60, 60, 60});
    paint_legend(im, 40, 20, 99, 79);
    const Image before = im;
    draw_panel_overlay(im, gauges, 1);
    bool labelled = false;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x) {
        if (x >= 100 && y >= 20 && y < 80)
          ASSERT_EQ(im.at(x, y), before.at(x, y)) << "box " << box.x << "," << box.y << ", pixel " << x << "," << y;
        labelled |= im.at(x, y) == kClickAreaColour && !on_outline(x, y, 40 + box.x, 20 + box.y, 39 + box.x + box.width, 19 + box.y + box.height);
      }
    EXPECT_TRUE(labelled) << "box " << box.x << "," << box.y;
  }
}

// A picture drawn at every overhang of the canvas' edges, with and without pure black left
// unpainted: each canvas pixel is the picture's where the picture covers it (and is not pure
// black, when black is unpainted), and untouched elsewhere.
TEST(Image, DrawClipsToTheCanvasAndLeavesPureBlackUnpainted) {
  Image picture(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) picture.set(x, y, {static_cast<uint8_t>(10 + x), static_cast<uint8_t>(20 + y), 1});
  picture.set(1, 1, kPureBlack);
  const Rgb ground{200, 200, 200};
  for (bool black_unpainted : {false, true})
    for (int px : {-4, -3, -2, -1, 0, 2, 3, 4})
      for (int py : {-3, -2, -1, 0, 2, 3}) {
        Image canvas(4, 3, ground);
        canvas.draw(picture, px, py, black_unpainted);
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < 4; ++x) {
            const int sx = x - px, sy = y - py;
            Rgb want = ground;
            if (sx >= 0 && sy >= 0 && sx < 3 && sy < 2 && !(black_unpainted && picture.at(sx, sy) == kPureBlack))
              want = picture.at(sx, sy);
            EXPECT_EQ(canvas.at(x, y), want) << "at " << px << "," << py << " pixel " << x << "," << y;
          }
      }
}

}  // namespace
}  // namespace zel::host
