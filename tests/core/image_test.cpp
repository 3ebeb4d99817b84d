// Pictures the host writes: animated PNGs, comparisons with a reference, the click-map overlay.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "image.h"
#include "known_names.h"
#include "overlay.h"

namespace zel::host {
namespace {

Image solid(int w, int h, Rgb c) { return Image(w, h, c); }

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The set's names in use for a test, as gaugehost has them once it has read zel.set.
struct SetNames {
  SetNames() { use_set_facts(read_set_facts(ZEL_SET_FILE)); }
  ~SetNames() { use_set_facts({}); }
};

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

// A mouse list of click areas, each with its event.
std::vector<stored::MouseRect> click_areas(std::initializer_list<std::pair<MouseBox, uint32_t>> areas) {
  std::vector<stored::MouseRect> list = {{kMouseParent, {0, 0, 0, 0}, -1, 0, 0, 0, 0, 0}};
  for (auto [box, event] : areas) list.push_back({kMouseChild, box, 5, 0, kMouseLeftClick, event, 0, 0});
  list.push_back({kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0, 0, 0});
  list.push_back({kMouseEndOfList, {0, 0, 0, 0}, -1, 0, 0, 0, 0, 0});
  return list;
}

// With room on the picture, the label stands on it, named: the picture keeps its size, and the
// box's outline lies on its border at the scale.
TEST(MouseOverlay, OutlinesEachClickAreaOnItsBorderAtTheScaleAndNamesIt) {
  const SetNames names;
  const MouseMap map = MouseMap::build(click_areas({{MouseBox{10, 5, 30, 20}, 0x101bf}}), 200, 150);
  Image im = solid(400, 300, {0, 0, 0});
  const OverlayLayout layout = lay_out_mouse_overlay(im, map, 2);
  ASSERT_EQ(layout.labels.size(), 1u);
  EXPECT_EQ(layout.labels[0].text, "0x101bf left fuel pump ON");
  EXPECT_EQ(layout.labels[0].number, 0);
  EXPECT_TRUE(layout.legend.empty());
  draw_mouse_overlay(im, map, 2);
  ASSERT_EQ(im.width(), 400);
  ASSERT_EQ(im.height(), 300);
  // The box covers pixels 10..39 and 5..24 of the gauge: 20..79 and 10..49 at scale 2.
  for (auto [x, y] : {std::pair{20, 30}, std::pair{79, 30}, std::pair{50, 10}, std::pair{50, 49}})
    EXPECT_EQ(im.at(x, y), kClickAreaColour) << x << "," << y;
  for (auto [x, y] : {std::pair{19, 30}, std::pair{80, 30}, std::pair{50, 9}, std::pair{50, 50}})
    if (!layout.labels[0].at.meets({x, y, x, y})) EXPECT_NE(im.at(x, y), kClickAreaColour) << x << "," << y;
}

// Stripes of legend (white and black columns: edges at every pixel) over part of a picture.
void paint_legend(Image& im, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) im.set(x, y, x % 2 ? Rgb{255, 255, 255} : kPureBlack);
}

// A label is set where it covers no legend, wherever its box leaves such a spot: inside a free
// corner, or outside the box; and it is drawn.
TEST(MouseOverlay, LabelsLeaveTheLegendsAlone) {
  const MouseMap map = MouseMap::build(click_areas({{MouseBox{10, 20, 30, 20}, 0x101bf}}), 200, 150);
  // The box is 20..79 by 40..79 at scale 2.
  struct Case {
    const char* legend;
    int x0, y0, x1, y1;
  } cases[] = {
      {"in the box's top-left corner", 21, 41, 60, 55},
      {"over the whole box", 21, 41, 78, 78},
      {"over the box and everything below it", 0, 41, 399, 299},
      {"above the box and in its top corners", 0, 0, 399, 55},
  };
  for (const Case& c : cases) {
    Image im = solid(400, 300, {60, 60, 60});
    paint_legend(im, c.x0, c.y0, c.x1, c.y1);
    const OverlayLayout layout = lay_out_mouse_overlay(im, map, 2);
    ASSERT_EQ(layout.labels.size(), 1u) << c.legend;
    EXPECT_EQ(layout.labels[0].number, 0) << c.legend << ": named, not numbered";
    EXPECT_FALSE(layout.labels[0].at.meets({c.x0, c.y0, c.x1, c.y1})) << c.legend;
    const Image drawn = draw_overlay(im, layout);
    bool labelled = false;
    for (int y = layout.labels[0].at.y0; y <= layout.labels[0].at.y1; ++y)
      for (int x = layout.labels[0].at.x0; x <= layout.labels[0].at.x1; ++x) labelled |= drawn.at(x, y) == kClickAreaColour;
    EXPECT_TRUE(labelled) << c.legend;
  }
}

// Labels are never smaller than the smallest face, and grow more slowly than the picture.
TEST(MouseOverlay, LabelsGrowWithTheScale) {
  const MouseMap map = MouseMap::build(click_areas({{MouseBox{2, 2, 20, 10}, 0x101}}), 200, 100);
  for (auto [scale, cap] : {std::pair{1, 11}, std::pair{2, 15}, std::pair{3, 18}, std::pair{8, 26}}) {
    const OverlayLayout layout = lay_out_mouse_overlay(solid(200 * scale, 100 * scale, {60, 60, 60}), map, scale);
    EXPECT_EQ(layout.cap_height, cap) << "scale " << scale;
  }
}

// A gauge with neither click nor help areas says so on its picture.
TEST(MouseOverlay, AGaugeWithoutAreasSaysSo) {
  const MouseMap map = MouseMap::build(mouse_list(std::nullopt), 300, 100);
  const Image im = solid(300, 100, {60, 60, 60});
  const OverlayLayout layout = lay_out_mouse_overlay(im, map, 1);
  ASSERT_EQ(layout.labels.size(), 1u);
  EXPECT_EQ(layout.labels[0].text, "no click or help areas");
  EXPECT_EQ(layout.labels[0].number, 0);
  EXPECT_FALSE(draw_overlay(im, layout) == im);
}

// Where the picture has no room for the named labels, the boxes are numbered, and the picture
// grows to hold a legend that names each number; the picture itself is drawn unchanged in it,
// but for the outlines.
TEST(MouseOverlay, ATooSmallPictureNumbersTheBoxesAndGrowsALegend) {
  const SetNames names;
  const MouseMap map = MouseMap::build(
      click_areas({{MouseBox{2, 2, 10, 6}, 0x101bf}, {MouseBox{2, 12, 10, 6}, 0x101c3}, {MouseBox{16, 2, 10, 16}, 0x999}}), 30, 20);
  Image im = solid(30, 20, {60, 60, 60});
  im.set(29, 19, {1, 2, 3});
  const OverlayLayout layout = lay_out_mouse_overlay(im, map, 1);
  ASSERT_EQ(layout.labels.size(), 3u);
  ASSERT_EQ(layout.legend.size(), 3u);
  const char* texts[] = {"0x101bf left fuel pump ON", "0x101c3 left fuel pump OFF", "0x999"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(layout.labels[i].number, i + 1);
    EXPECT_EQ(layout.legend[i].number, i + 1);
    EXPECT_EQ(layout.legend[i].text, texts[i]);
  }
  EXPECT_GT(layout.width, 30);
  const Image drawn = draw_overlay(im, layout);
  EXPECT_EQ(drawn.at(layout.picture_x + 29, layout.picture_y + 19), (Rgb{1, 2, 3}));
  EXPECT_EQ(drawn.at(layout.picture_x + 2, layout.picture_y + 2), kClickAreaColour);
}

// In a panel, a gauge's labels stay off every other gauge's rectangle, even where its boxes
// touch that gauge and its own picture is all legend: every pixel of the right gauge stays as
// drawn but for its own note (it has no areas).
TEST(PanelOverlay, ALabelStaysOffOtherGauges) {
  const MouseMap right = MouseMap::build(mouse_list(std::nullopt), 60, 60);
  for (MouseBox box : {MouseBox{30, 5, 30, 10}, MouseBox{30, 45, 30, 15}, MouseBox{0, 0, 60, 60}, MouseBox{20, 20, 40, 20}}) {
    const MouseMap left = MouseMap::build(mouse_list(box), 60, 60);
    // The left gauge at (100, 50), the right one against it at (160, 50), in a window with room
    // above, below and to the left.
    const OverlayGauge gauges[] = {{&left, {100, 50, 60, 60, 60, 60}, "Left"}, {&right, {160, 50, 60, 60, 60, 60}, "Right"}};
    Image im = solid(240, 160, {60, 60, 60});
    paint_legend(im, 100, 50, 159, 109);
    const OverlayLayout layout = lay_out_panel_overlay(im, gauges, 1);
    const Image drawn = draw_overlay(im, layout);
    // The right gauge's note, and its leader line (drawn 3 pixels wide) where it has one.
    const auto own_note = [&](int x, int y) {
      return std::any_of(layout.labels.begin(), layout.labels.end(), [&](const OverlayLabel& l) {
        if (l.gauge != 1) return false;
        if (l.at.meets({x, y, x, y})) return true;
        const OverlayRect span{std::min(l.leader_from.x, l.leader_to.x) - 1, std::min(l.leader_from.y, l.leader_to.y) - 1,
                               std::max(l.leader_from.x, l.leader_to.x) + 1, std::max(l.leader_from.y, l.leader_to.y) + 1};
        return l.leader && span.meets({x, y, x, y});
      });
    };
    for (int y = 50; y < 110; ++y)
      for (int x = 160; x < 220; ++x)
        if (!own_note(x + layout.picture_x, y + layout.picture_y))
          ASSERT_EQ(drawn.at(x + layout.picture_x, y + layout.picture_y), im.at(x, y))
              << "box " << box.x << "," << box.y << ", pixel " << x << "," << y;
    for (const OverlayLabel& l : layout.labels)
      if (l.gauge == 0) EXPECT_EQ(l.number, 0) << "room for the name of the left gauge's area";
  }
}

// The relative luminance of an sRGB grey, and the contrast of two.
double luminance(uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double contrast(uint8_t a, uint8_t b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Both squares of the checkerboard keep white and black legends readable, 3:1 at least.
TEST(Checkerboard, BothGreysKeepWhiteAndBlackLegendsReadable) {
  for (Rgb grey : {kCheckerboardLight, kCheckerboardDark}) {
    ASSERT_TRUE(grey.r == grey.g && grey.g == grey.b);
    EXPECT_GE(contrast(grey.r, 255), 3.0) << int(grey.r);
    EXPECT_GE(contrast(grey.r, 0), 3.0) << int(grey.r);
  }
  EXPECT_NE(kCheckerboardLight, kCheckerboardDark);
  EXPECT_EQ(checkerboard_at(0, 0, 4), kCheckerboardLight);
  EXPECT_EQ(checkerboard_at(4, 0, 4), kCheckerboardDark);
  EXPECT_EQ(checkerboard_at(4, 4, 4), kCheckerboardLight);
  EXPECT_EQ(checkerboard_at(3, 7, 4), kCheckerboardDark);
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
