// Checks the caution light pictures: ids, sizes and depths, no pure black anywhere, legends in
// their exact colours and nothing else changing between the pictures of a light, and a strip whose
// windows take the lights without a seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "picgen.h"

using namespace picgen;

namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kGround{24, 24, 33};

// The lights as the element records place them, with their picture sizes and legends.
struct LightCase {
  uint32_t base;
  int picture_count;
  int x, y;
  int width, height;
  const char* upper;
  const char* lower;
};

constexpr LightCase kLights[] = {
    {0x1030, 2, 65, 13, 73, 73, "LEFT", "TURB"},
    {0x1050, 2, 326, 13, 80, 75, "RIGHT", "TURB"},
    {0x2030, 3, 140, 13, 80, 74, "LEFT", "TEMP"},
    {0x2050, 3, 410, 13, 79, 75, "RIGHT", "TEMP"},
    {0x2080, 3, 225, 13, 76, 74, "LEFT", "FUEL"},
    {0x3000, 3, 490, 13, 77, 75, "RIGHT", "FUEL"},
};

// Inclusive columns and rows of the two windows of the strip.
struct Box {
  int x0, y0, x1, y1;
};
constexpr Box kWindows[] = {{60, 9, 308, 92}, {322, 9, 568, 92}};
constexpr int kFlangeWidth = 50;

const std::map<uint32_t, Picture>& pictures() {
  static const auto p = draw_gauge("caution_lights");
  return p;
}

const Canvas& picture(uint32_t id) { return pictures().at(id).canvas; }

std::vector<Rgb> legend_colours(int picture_count) {
  if (picture_count == 2) return {kRed, kGreen};
  return {kRed, kYellow, kGreen};
}

double luminance(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

double mean_luminance(const Canvas& c, Box b) {
  double sum = 0;
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x) sum += luminance(c.at(x, y));
  return sum / ((b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1));
}

bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

std::string hex(uint32_t id) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%04x", id);
  return s;
}

// Pixels of a light picture that hold exactly `colour`.
using Mask = std::vector<bool>;
Mask mask_of(const Canvas& c, Rgb colour) {
  Mask m;
  for (Rgb p : c.pixels()) m.push_back(p == colour);
  return m;
}

// The ink of one legend line: its bounding box, and the inked pixels relative to the box.
struct Ink {
  Box box{1 << 20, 1 << 20, -1, -1};
  std::set<std::pair<int, int>> pixels;
};

// Splits a legend mask into its lines: runs of rows that hold ink.
std::vector<Ink> lines_of(const Mask& m, int width, int height) {
  std::vector<Ink> lines;
  bool in_line = false;
  for (int y = 0; y < height; ++y) {
    bool any = false;
    for (int x = 0; x < width; ++x) any = any || m[static_cast<size_t>(y) * width + x];
    if (any && !in_line) lines.emplace_back();
    in_line = any;
    if (!any) continue;
    Ink& l = lines.back();
    for (int x = 0; x < width; ++x)
      if (m[static_cast<size_t>(y) * width + x]) {
        l.box = {std::min(l.box.x0, x), std::min(l.box.y0, y), std::max(l.box.x1, x), std::max(l.box.y1, y)};
        l.pixels.insert({x, y});
      }
  }
  for (Ink& l : lines) {
    std::set<std::pair<int, int>> rel;
    for (auto [x, y] : l.pixels) rel.insert({x - l.box.x0, y - l.box.y0});
    l.pixels = std::move(rel);
  }
  return lines;
}

TEST(CautionLightPictures, IdsSizesAndDepthsAreExactlyTheTabledOnes) {
  std::map<uint32_t, std::pair<int, int>> expected{{0x1000, {630, 103}}};
  for (const LightCase& l : kLights)
    for (int k = 0; k < l.picture_count; ++k) expected[l.base + 3 * k] = {l.width, l.height};

  std::set<uint32_t> expected_ids, drawn_ids;
  for (auto& [id, size] : expected) expected_ids.insert(id);
  for (auto& [id, p] : pictures()) drawn_ids.insert(id);
  EXPECT_EQ(drawn_ids, expected_ids);
  EXPECT_EQ(drawn_ids.size(), 17u);

  for (auto& [id, size] : expected) {
    SCOPED_TRACE(hex(id));
    ASSERT_TRUE(pictures().count(id));
    const Picture& p = pictures().at(id);
    EXPECT_EQ(p.canvas.width(), size.first);
    EXPECT_EQ(p.canvas.height(), size.second);
    EXPECT_EQ(p.depth, Depth::Palette8);
  }
}

TEST(CautionLightPictures, EveryPictureFitsItsPaletteAndHoldsNoPureBlack) {
  for (auto& [id, p] : pictures()) {
    SCOPED_TRACE(hex(id));
    const auto black = std::count(p.canvas.pixels().begin(), p.canvas.pixels().end(), kBlack);
    EXPECT_EQ(black, 0) << "pure black pixels";
    std::vector<uint8_t> bmp;
    EXPECT_NO_THROW(bmp = encode_bmp(p.canvas, p.depth));
    ASSERT_GT(bmp.size(), 30u);
    EXPECT_EQ(bmp[28], 8) << "bits per pixel";
  }
}

// Picture 0 red, the last green, yellow between; the legend is the same pixels in every picture
// of a light, and everything else is the same ground in all of them.
TEST(CautionLightPictures, PicturesOfALightDifferOnlyInLegendColour) {
  for (const LightCase& l : kLights) {
    SCOPED_TRACE(hex(l.base));
    const auto colours = legend_colours(l.picture_count);
    const Canvas& first = picture(l.base);
    const Mask legend = mask_of(first, colours[0]);
    const auto ink = std::count(legend.begin(), legend.end(), true);
    EXPECT_GT(ink, l.width * l.height / 20) << "too little legend";
    EXPECT_LT(ink, l.width * l.height / 3) << "too much legend";

    for (int k = 0; k < l.picture_count; ++k) {
      SCOPED_TRACE("picture " + std::to_string(k));
      const Canvas& c = picture(l.base + 3 * k);
      EXPECT_EQ(mask_of(c, colours[k]), legend) << "legend pixels moved or changed colour";
      int foreign = 0, ground_changed = 0, not_ground = 0;
      for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x) {
          const Rgb p = c.at(x, y);
          if (legend[static_cast<size_t>(y) * l.width + x]) continue;
          for (Rgb other : {kRed, kYellow, kGreen}) foreign += p == other;
          ground_changed += p != first.at(x, y);
          not_ground += !near(p, kGround, 4);
        }
      EXPECT_EQ(foreign, 0) << "legend colour outside the legend";
      EXPECT_EQ(ground_changed, 0) << "ground differs from picture 0";
      EXPECT_EQ(not_ground, 0) << "ground is not the near-black blue-grey";
    }
  }
}

// Two lines, centred, filling the light like an annunciator legend, and lined up from light to
// light along the strip.
TEST(CautionLightPictures, LegendsAreTwoCentredLinesThatLineUpAlongTheStrip) {
  std::vector<std::vector<Ink>> all_lines;
  all_lines.reserve(std::size(kLights));
  std::set<int> upper_tops, lower_tops, upper_bottoms, lower_bottoms;
  for (const LightCase& l : kLights) {
    SCOPED_TRACE(hex(l.base));
    const Mask legend = mask_of(picture(l.base), kRed);
    all_lines.push_back(lines_of(legend, l.width, l.height));
    const auto& lines = all_lines.back();
    ASSERT_EQ(lines.size(), 2u);

    int left = l.width, right = -1;
    for (const Ink& line : lines) {
      // Each line centred on the picture to within half a pixel of rounding.
      const double centre = (line.box.x0 + line.box.x1) / 2.0;
      EXPECT_NEAR(centre, (l.width - 1) / 2.0, 1.0);
      EXPECT_GE(line.box.x0, 3);
      EXPECT_LE(line.box.x1, l.width - 4);
      left = std::min(left, line.box.x0);
      right = std::max(right, line.box.x1);
    }
    EXPECT_GE(right - left + 1, l.width * 6 / 10) << "legend too narrow for its light";
    const int top = lines[0].box.y0, bottom = lines[1].box.y1;
    EXPECT_NEAR((top + bottom) / 2.0, (l.height - 1) / 2.0, 1.5) << "legend not centred";
    EXPECT_GE(bottom - top + 1, l.height * 4 / 10) << "legend too short for its light";
    EXPECT_GE(lines[1].box.y0 - lines[0].box.y1 - 1, 4) << "lines run together";
    EXPECT_NEAR(lines[0].box.y1 - lines[0].box.y0, lines[1].box.y1 - lines[1].box.y0, 2)
        << "lines of different letter heights";

    upper_tops.insert(l.y + lines[0].box.y0);
    lower_tops.insert(l.y + lines[1].box.y0);
    upper_bottoms.insert(l.y + lines[0].box.y1);
    lower_bottoms.insert(l.y + lines[1].box.y1);
  }
  // Capitals stand on the same rows of the strip in every light (a G may overshoot by a row).
  EXPECT_EQ(upper_tops.size(), 1u);
  EXPECT_EQ(lower_tops.size(), 1u);
  EXPECT_LE(*upper_bottoms.rbegin() - *upper_bottoms.begin(), 1);
  EXPECT_LE(*lower_bottoms.rbegin() - *lower_bottoms.begin(), 1);

  // The same word is the same lettering wherever it stands; RIGHT is wider than LEFT.
  std::map<std::string, const Ink*> word_ink;
  for (size_t i = 0; i < std::size(kLights); ++i) {
    const LightCase& l = kLights[i];
    SCOPED_TRACE(hex(l.base));
    for (int line = 0; line < 2; ++line) {
      const std::string word = line == 0 ? l.upper : l.lower;
      const Ink& ink = all_lines[i][line];
      auto [it, first] = word_ink.emplace(word, &ink);
      if (!first) {
        EXPECT_EQ(ink.pixels, it->second->pixels) << word << " lettered differently";
      }
    }
  }
  auto width = [&](const char* w) { return word_ink.at(w)->box.x1 - word_ink.at(w)->box.x0; };
  EXPECT_GT(width("RIGHT"), width("LEFT"));
  // Distinct words on the lower line are distinct lettering.
  EXPECT_NE(word_ink.at("TURB")->pixels, word_ink.at("TEMP")->pixels);
  EXPECT_NE(word_ink.at("TEMP")->pixels, word_ink.at("FUEL")->pixels);
  EXPECT_NE(word_ink.at("FUEL")->pixels, word_ink.at("TURB")->pixels);
}

// Each light stands in a window, and its ground is the window's own at that place: nothing but
// the legend shows where a light is drawn over the strip.
TEST(CautionLightPictures, LightsBlendIntoTheWindowBehindThem) {
  const Canvas& strip = picture(0x1000);
  for (const LightCase& l : kLights) {
    SCOPED_TRACE(hex(l.base));
    const Box* window = nullptr;
    for (const Box& w : kWindows)
      if (l.x > w.x0 && l.y > w.y0 && l.x + l.width - 1 < w.x1 && l.y + l.height - 1 < w.y1) window = &w;
    ASSERT_NE(window, nullptr) << "light not inside a window";

    const Canvas& c = picture(l.base);
    const Mask legend = mask_of(c, kRed);
    int seams = 0;
    for (int y = 0; y < l.height; ++y)
      for (int x = 0; x < l.width; ++x)
        if (!legend[static_cast<size_t>(y) * l.width + x]) seams += c.at(x, y) != strip.at(l.x + x, l.y + y);
    EXPECT_EQ(seams, 0) << "ground pixels that differ from the window behind them";
  }
}

TEST(CautionLightPictures, StripHasDarkRecessedWindowsLighterFlangesAndScrews) {
  const Canvas& c = picture(0x1000);
  const double face = mean_luminance(c, {310, 12, 320, 90});
  const double left_flange = mean_luminance(c, {2, 2, kFlangeWidth - 3, 100});
  const double right_flange = mean_luminance(c, {632 - kFlangeWidth, 2, 627, 100});
  EXPECT_GT(face, 40) << "face should be dark grey, not near-black";
  EXPECT_LT(face, 110);
  EXPECT_GT(left_flange, face + 15);
  EXPECT_GT(right_flange, face + 15);

  for (const Box& w : kWindows) {
    SCOPED_TRACE("window at x " + std::to_string(w.x0));
    const Box inside{w.x0 + 3, w.y0 + 3, w.x1 - 3, w.y1 - 3};
    const double window = mean_luminance(c, inside);
    EXPECT_LT(window, face / 2) << "window not darker than the face";
    int off_ground = 0;
    for (int y = inside.y0; y <= inside.y1; ++y)
      for (int x = inside.x0; x <= inside.x1; ++x) off_ground += !near(c.at(x, y), kGround, 4);
    EXPECT_EQ(off_ground, 0) << "window ground is not the near-black blue-grey";

    const double top = mean_luminance(c, {w.x0 + 2, w.y0, w.x1 - 2, w.y0});
    const double left = mean_luminance(c, {w.x0, w.y0 + 2, w.x0, w.y1 - 2});
    const double bottom = mean_luminance(c, {w.x0 + 2, w.y1, w.x1 - 2, w.y1});
    const double right = mean_luminance(c, {w.x1, w.y0 + 2, w.x1, w.y1 - 2});
    EXPECT_GT(top, window + 25) << "no highlight along the top edge";
    EXPECT_GT(left, window + 25) << "no highlight along the left edge";
    EXPECT_LT(bottom, window) << "bottom edge should be in shadow";
    EXPECT_LT(right, window) << "right edge should be in shadow";
  }

  // A screw head near the top and near the bottom of each flange, none between them: the bright
  // dome of a head is well above anything in the flange's cast finish.
  for (int x0 : {0, 630 - kFlangeWidth}) {
    SCOPED_TRACE("flange at x " + std::to_string(x0));
    auto bright = [&](int y0, int y1) {
      int n = 0;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0 + 2; x < x0 + kFlangeWidth - 2; ++x) n += luminance(c.at(x, y)) > 160;
      return n;
    };
    EXPECT_GE(bright(2, 33), 8);
    EXPECT_EQ(bright(34, 68), 0);
    EXPECT_GE(bright(69, 100), 8);
  }
}

}  // namespace
