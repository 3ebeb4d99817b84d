// The control surface position indicator as the host sees it: records, the trim readout's
// callback under every x87 mode, the help areas, and the pointers and readout as the host draws
// them.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <tuple>

#include "test_support.h"

namespace zel::test {
namespace {

constexpr uint32_t kRollToken = 312, kPitchToken = 310, kYawToken = 315;
constexpr uint32_t kTrimToken = 319, kSecondTrimToken = 335;

class SurfacePosition : public GaugeTest {
 protected:
  void SetUp() override { open("surface_position", 5); }
  void TearDown() override {
    if (!expect_violations_) GaugeTest::TearDown();
  }
  StringElement* readout() const { return element<StringElement>(1); }
  SliderElement* slider(int i) const { return element<SliderElement>(i); }
  // Sets the variables, then runs one update and draw; returns what the host drew.
  const host::Image& render(std::initializer_list<std::pair<uint32_t, double>> vars) {
    for (auto [token, value] : vars) s_->set_variable(token, value);
    s_->update();
    s_->generate();
    s_->draw();
    return s_->canvas();
  }
  bool expect_violations_ = false;
};

// ---------------------------------------------------------------------------------------------
// Records

TEST_F(SurfacePosition, RecordsAreTheIndicatorsTables) {
  expect_header("Zel.Surface_position", 115u, 0x5u);

  struct Child {
    uint32_t kind, bitmap_id;
    int x, y;
    uint32_t image_flags;
    bool failures;
  } children[] = {
      {kString, 0xFFFFFFFF, 4, 65, 0x6, true},
      {kSlider, 0x1030, 119, 152, 0x7, false},
      {kSlider, 0x1050, 242, 139, 0x7, false},
      {kSlider, 0x2000, 120, 235, 0x7, false},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("child " + std::to_string(i + 1));
    const ElementHeader* e = tree_[i + 1];
    EXPECT_EQ(e->kind, children[i].kind);
    EXPECT_EQ(e->bitmap_id, children[i].bitmap_id);
    EXPECT_EQ(e->x, children[i].x);
    EXPECT_EQ(e->y, children[i].y);
    EXPECT_EQ(e->image_flags, children[i].image_flags);
    EXPECT_EQ(e->failures != nullptr, children[i].failures);
  }
  const FailureList* f = readout()->header.failures;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->failure, 1u);
  EXPECT_EQ(f->action, 3u);
  EXPECT_TRUE(all_zero(f->end, sizeof f->end));

  // Slider tails; every other word 0.
  struct Tail {
    uint32_t x_token;
    double x_scale;
    uint32_t y_token;
    double y_scale;
  } tails[] = {
      {kRollToken, 0.004608154296875, 0, 0.0},
      {0, 0.0, kPitchToken, -0.005340576171875},
      {kYawToken, 0.00286865234375, 0, 0.0},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("slider " + std::to_string(i + 1));
    const SliderElement* e = slider(i + 2);
    EXPECT_EQ(e->x_var.token, tails[i].x_token);
    EXPECT_TRUE(same_bits(e->x_scale, tails[i].x_scale)) << e->x_scale;
    EXPECT_EQ(e->y_var.token, tails[i].y_token);
    EXPECT_TRUE(same_bits(e->y_scale, tails[i].y_scale)) << e->y_scale;
    for (const ModuleVar* v : {&e->x_var, &e->y_var}) EXPECT_TRUE(all_zero(&v->host_0, 24)) << "beyond the token";
    EXPECT_EQ(e->host_0 | e->host_1 | e->host_2 | e->host_3, 0u);
    EXPECT_TRUE(all_zero(e->host_4, sizeof e->host_4));
  }

  const StringElement* r = readout();
  EXPECT_EQ(r->var1.token, kTrimToken);
  EXPECT_EQ(r->var2.token, kSecondTrimToken);
  EXPECT_TRUE(all_zero(&r->var1.host_0, 24));
  EXPECT_TRUE(all_zero(&r->var2.host_0, 24));
  EXPECT_NE(r->text_callback, nullptr);
  EXPECT_EQ(r->text_buffer, nullptr);
  EXPECT_EQ(r->box_width, 75u);
  EXPECT_EQ(r->box_height, 40u);
  EXPECT_EQ(r->colour1, 0x0000FF00u);
  EXPECT_EQ(r->colour2, 0u);
  EXPECT_EQ(r->colour3, 0x00008000u);
  const char arial[32] = "Arial";
  EXPECT_EQ(std::memcmp(r->font_name, arial, 32), 0) << "Arial, then 27 zero bytes";
  EXPECT_EQ(r->font_weight, 400u);
  EXPECT_EQ(r->host_number_284, 1u);
  EXPECT_EQ(r->host_number_288, 37u);
  EXPECT_EQ(r->host_number_292, 3u);
  EXPECT_TRUE(all_zero(r->host_0, sizeof r->host_0));
  EXPECT_EQ(r->host_1, 0u);
  EXPECT_TRUE(all_zero(r->host_2, sizeof r->host_2));
  EXPECT_TRUE(all_zero(r->host_3, sizeof r->host_3));
  EXPECT_TRUE(all_zero(r->host_4, sizeof r->host_4));
}

TEST_F(SurfacePosition, MouseListIsFourHelpAreasEachClosedAtOnce) {
  s_->install();
  const MouseRect* list = installed_mouse_list(*s_);
  ASSERT_NE(list, nullptr);
  const MouseEntry expected[] = {
      {kMouseParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseParent, {34, 48, 34, 50}, -1, 0xa124, 0, 0},   {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseParent, {0, 150, 210, 50}, -1, 0xa12c, 0, 0},  {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseParent, {210, 45, 90, 212}, -1, 0xa12d, 0, 0}, {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseParent, {30, 235, 50, 65}, -1, 0xa12e, 0, 0},  {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseEndOfList, {0, 0, 0, 0}, -1, 0, 0, 0},
  };
  expect_mouse_list(list, expected);
}

TEST_F(SurfacePosition, OffersEachAreasHelpIdAndSendsNoEvent) {
  s_->install();
  struct Case {
    int x, y;
    uint32_t help;
  } cases[] = {
      // Corners of the four areas, and the pixels just outside them.
      {34, 48, 0xa124}, {67, 48, 0xa124}, {34, 97, 0xa124}, {67, 97, 0xa124},
      {33, 60, 0}, {68, 60, 0}, {50, 47, 0}, {50, 98, 0},
      {0, 150, 0xa12c}, {209, 150, 0xa12c}, {0, 199, 0xa12c}, {209, 199, 0xa12c},
      {100, 149, 0}, {100, 200, 0},
      {210, 45, 0xa12d}, {263, 45, 0xa12d}, {210, 256, 0xa12d}, {263, 256, 0xa12d},
      {210, 150, 0xa12d}, {230, 44, 0}, {230, 257, 0},
      {30, 235, 0xa12e}, {79, 235, 0xa12e}, {30, 263, 0xa12e}, {79, 263, 0xa12e},
      {29, 250, 0}, {80, 250, 0}, {50, 234, 0},
      // The title, the aircraft's nose and the left of the YAW legend have none.
      {130, 20, 0}, {128, 100, 0}, {18, 250, 0}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at " << c.x << ", " << c.y);
    EXPECT_EQ(s_->help_at(c.x, c.y), c.help);
    EXPECT_EQ(s_->click(c.x, c.y), 0u);
  }
  EXPECT_TRUE(s_->events_sent().empty());
}

// ---------------------------------------------------------------------------------------------
// trim_readout_value

struct Readout {
  double v = 0;
  std::string text;
};

// Calls the readout's text callback the way the host does, with a buffer of the test's own lent
// through text_buffer; the bytes after the text's zero must be left as they were.
Readout call_readout(host::Session& s, StringElement* e, double value, std::optional<uint16_t> cw = {}) {
  std::array<char, 32> buffer;
  buffer.fill('#');
  e->text_buffer = buffer.data();
  Readout r;
  r.v = s.call_text_callback(e->text_callback, value, cw);
  e->text_buffer = nullptr;
  const char* end = static_cast<const char*>(std::memchr(buffer.data(), 0, buffer.size()));
  if (!end) {
    ADD_FAILURE() << "no terminating zero";
    return r;
  }
  const char* begin = buffer.data();
  r.text.assign(begin, end);
  EXPECT_TRUE(std::all_of(end + 1, begin + buffer.size(), [](char c) { return c == '#'; }))
      << "wrote past its text";
  return r;
}

// The readout as double arithmetic gives it, worked out on the SSE2 unit, whose doubles are IEEE
// doubles whatever the x87 unit is set to.
__attribute__((target("sse2,fpmath=sse"), noinline, used)) Readout double_arithmetic_readout(double value) {
  double v = value * 0.001875;
  if (__builtin_isgreater(v, 16000.0))
    v = 29.0;
  else if (__builtin_isless(v, -16000.0) || __builtin_isnan(v))
    v = -29.0;
  char text[16];
  std::snprintf(text, sizeof text, "%03d", static_cast<int>(v));
  return {v, text};
}

double from_bits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Kept as bits: an x87 load or store of a signalling NaN makes it quiet.
constexpr uint64_t kSignallingNanBits = 0x7FF0000000000001;
// Incoming values whose exact product lies just beside a halfway point between two subnormal
// doubles: rounded first to 53 bits, as the x87 unit does in its own wide exponent range, and
// again when stored, the product lands on the wrong neighbour.
constexpr double kTwiceRoundedDown = 0x1.7eed8f06d3fefp-1014;  // product 0x0.b7ce302c3ccc5p-1022
constexpr double kTwiceRoundedUp = 0x1.33138c541013dp-1015;    // product 0x0.49b2c584d0a89p-1022
// The one value whose product is exactly 16000.0, and the next double above it.
constexpr double kProductIs16000 = 8533333.333333334;
constexpr double kProductAbove16000 = 8533333.333333336;

TEST_F(SurfacePosition, TrimReadoutGivesTheEdgeTableUnderEveryControlWord) {
  struct Case {
    double value, v;
    const char* text;
  } cases[] = {
      {0, 0.0, "000"},
      {533, 0.999375, "000"},
      {534, 1.00125, "001"},
      {-500, -0.9375, "000"},
      {-1000, -1.875, "-01"},
      {15466, 0x1.cffae147ae147p+4, "028"},  // prints as 28.99875; one unit below the double nearest that
      {15467, 29.000625, "029"},
      {16384, 30.72, "030"},
      {-16384, -30.72, "-30"},
      {9000000, 29.0, "029"},
      {-9000000, -29.0, "-29"},
      {NAN, -29.0, "-29"},
      {-NAN, -29.0, "-29"},
      {INFINITY, 29.0, "029"},
      {-INFINITY, -29.0, "-29"},
      {-0.0, -0.0, "000"},
      {2700, 5.0625, "005"},
      {-2700, -5.0625, "-05"},
      // Products of exactly 16000.0 stay, five and six characters; the next double is replaced.
      {kProductIs16000, 16000.0, "16000"},
      {-kProductIs16000, -16000.0, "-16000"},
      {kProductAbove16000, 29.0, "029"},
      {-kProductAbove16000, -29.0, "-29"},
      // Subnormal products, rounded once.
      {kTwiceRoundedDown, 0x0.b7ce302c3ccc5p-1022, "000"},
      {-kTwiceRoundedUp, -0x0.49b2c584d0a89p-1022, "000"},
      {4.9406564584124654e-324, 0.0, "000"},
  };
  StringElement* e = readout();
  for (const Case& c : cases)
    for (uint16_t cw : all_control_words()) {
      SCOPED_TRACE(::testing::Message() << "value " << c.value << ", control word " << std::hex << cw);
      const Readout r = call_readout(*s_, e, c.value, cw);
      EXPECT_TRUE(same_bits(r.v, c.v)) << "returned " << r.v << " (" << std::hexfloat << r.v << ")";
      EXPECT_EQ(r.text, c.text);
    }
}

TEST_F(SurfacePosition, TrimReadoutIsDoubleArithmeticForEveryValue) {
  std::vector<double> values = {kTwiceRoundedDown, kTwiceRoundedUp, 0x1.dc3bfeb8ac8cep-1014,
                                0x1.17733dc6b13abp-1014, 0x1.e93672aa3300bp-1016, 0x1.9478122a608bfp-1014};
  std::mt19937_64 rng(20261218);
  for (int i = 0; i < 300; ++i) values.push_back(from_bits(rng()));  // every exponent, NaNs too
  std::uniform_real_distribution<double> readout_range(-20e6, 20e6), small(-20000, 20000);
  for (int i = 0; i < 300; ++i) values.push_back(readout_range(rng));
  for (int i = 0; i < 300; ++i) values.push_back(small(rng));
  // Products in and near the subnormal range.
  for (int i = 0; i < 300; ++i)
    values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -1064 - static_cast<int>(rng() % 30)) *
                     (i % 2 ? -1 : 1));
  StringElement* e = readout();
  for (uint16_t cw : all_control_words())
    for (double value : values) {
      const Readout want = double_arithmetic_readout(value);
      const Readout r = call_readout(*s_, e, value, cw);
      if (!same_bits(r.v, want.v) || r.text != want.text) {
        ADD_FAILURE() << "value " << std::hexfloat << value << ", control word " << std::hex << cw << ": returned "
                      << r.v << " \"" << r.text << "\", double arithmetic gives " << want.v << " \"" << want.text
                      << "\"";
        return;
      }
    }
}

TEST_F(SurfacePosition, TrimReadoutRereadsTheBufferAddressAtEveryCall) {
  StringElement* e = readout();
  std::array<char, 16> first, second;
  first.fill('#');
  second.fill('#');
  e->text_buffer = first.data();
  s_->call_text_callback(e->text_callback, 534);
  e->text_buffer = second.data();
  s_->call_text_callback(e->text_callback, -1000);
  e->text_buffer = nullptr;
  EXPECT_STREQ(first.data(), "001");
  EXPECT_STREQ(second.data(), "-01");
}

TEST_F(SurfacePosition, TrimReadoutLeavesTheHostsExceptionFlagsAsFound) {
  // Values that raise each of the flags inside: inexact, invalid (a signalling NaN), denormal
  // operand (a subnormal value, and a subnormal result), underflow. The routine is called
  // directly, its argument pushed as bits, so that the signalling NaN reaches it as it is.
  struct Case {
    uint64_t bits;
    const char* text;
  } cases[] = {
      {std::bit_cast<uint64_t>(534.0), "001"},   {std::bit_cast<uint64_t>(0.5), "000"},
      {kSignallingNanBits, "-29"},               {std::bit_cast<uint64_t>(double{NAN}), "-29"},
      {1, "000"},                                {std::bit_cast<uint64_t>(kTwiceRoundedDown), "000"},
      {std::bit_cast<uint64_t>(1e300), "029"},   {std::bit_cast<uint64_t>(double{-INFINITY}), "-29"},
      {std::bit_cast<uint64_t>(-0.0), "000"},
  };
  std::array<char, 32> buffer{};
  readout()->text_buffer = buffer.data();
  const void* fn = reinterpret_cast<const void*>(readout()->text_callback);
  for (uint16_t pending : {0x00, 0x04, 0x3F})
    for (uint16_t cw : all_control_words())
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "value bits " << std::hex << c.bits << ", pending " << pending
                                          << ", control word " << cw);
        const std::vector<uint32_t> args = {static_cast<uint32_t>(c.bits), static_cast<uint32_t>(c.bits >> 32)};
        buffer.fill(0);
        set_exception_flags(pending);
        const host::ProbeOutcome o = host::probe_call({fn, args, host::Returns::Double, cw});
        set_exception_flags(0);
        EXPECT_EQ(o.faults, std::vector<std::string>{});
        EXPECT_EQ(o.raw.status_before & 0x3F, pending);
        EXPECT_EQ(o.raw.status_after & 0x3F, pending) << "status after " << o.raw.status_after;
        EXPECT_STREQ(buffer.data(), c.text);
      }
  readout()->text_buffer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The pointers as the host draws them

// Every position at which each pixel of `pic` that is not pure black is on the canvas.
std::vector<std::pair<int, int>> positions_of(const host::Image& canvas, const host::Image& pic) {
  std::vector<std::pair<int, int>> ink;
  for (int y = 0; y < pic.height(); ++y)
    for (int x = 0; x < pic.width(); ++x)
      if (pic.at(x, y) != host::kPureBlack) ink.push_back({x, y});
  std::vector<std::pair<int, int>> found;
  for (int y0 = 0; y0 + pic.height() <= canvas.height(); ++y0)
    for (int x0 = 0; x0 + pic.width() <= canvas.width(); ++x0)
      if (std::all_of(ink.begin(), ink.end(),
                      [&](auto p) { return canvas.at(x0 + p.first, y0 + p.second) == pic.at(p.first, p.second); }))
        found.push_back({x0, y0});
  return found;
}

// A printed scale as the background shows it, in column and row numbers: the line's end pixels
// along it and the middle of its two-pixel centre mark.
struct Scale {
  bool horizontal;
  int across;  // the line's row, or column
  int first, last;
  double centre;
};

// Finds the scale whose line runs through (x, y) in colour c, and whose centre mark crosses the
// row or column `mark_at`.
Scale scale_at(const host::Image& bg, bool horizontal, int x, int y, host::Rgb c, int mark_at) {
  Scale s{horizontal, horizontal ? y : x, 0, 0, 0};
  auto is_line = [&](int p) { return horizontal ? bg.at(p, y) == c : bg.at(x, p) == c; };
  const int start = horizontal ? x : y, size = horizontal ? bg.width() : bg.height();
  s.first = s.last = start;
  while (s.first > 0 && is_line(s.first - 1)) --s.first;
  while (s.last + 1 < size && is_line(s.last + 1)) ++s.last;
  std::vector<int> mark;
  const int middle = (s.first + s.last) / 2;
  for (int p = middle - 5; p <= middle + 5; ++p)
    if ((horizontal ? bg.at(p, mark_at) : bg.at(mark_at, p)) == c) mark.push_back(p);
  EXPECT_EQ(mark.size(), 2u) << "a two-pixel centre mark";
  if (mark.size() == 2) s.centre = (mark[0] + mark[1]) / 2.0;
  return s;
}

// A pointer picture's tip: for a wedge pointing down, the columns of its lowest row; for an arrow
// pointing left, the rows of its leftmost column. Gives the tip's middle along the scale and its
// edge towards the scale.
struct Tip {
  double middle;
  int edge;
};
Tip tip_of(const host::Image& pic, bool points_down) {
  int lo = 1 << 20, hi = -1, edge = -1;
  if (points_down) {
    for (int y = 0; y < pic.height(); ++y)
      for (int x = 0; x < pic.width(); ++x)
        if (pic.at(x, y) != host::kPureBlack) edge = y;
    for (int x = 0; x < pic.width(); ++x)
      if (pic.at(x, edge) != host::kPureBlack) lo = std::min(lo, x), hi = std::max(hi, x);
  } else {
    for (int x = pic.width() - 1; x >= 0; --x)
      for (int y = 0; y < pic.height(); ++y)
        if (pic.at(x, y) != host::kPureBlack) edge = x;
    for (int y = 0; y < pic.height(); ++y)
      if (pic.at(edge, y) != host::kPureBlack) lo = std::min(lo, y), hi = std::max(hi, y);
  }
  return {(lo + hi) / 2.0, edge};
}

struct Pointer {
  const char* name;
  uint32_t token, bitmap_id;
  Scale scale;
  Tip tip;
  int towards;  // +1: a rising value moves the tip to higher columns or rows; -1: lower
};

class SurfacePointers : public SurfacePosition {
 protected:
  void SetUp() override {
    SurfacePosition::SetUp();
    s_->install();
    s_->initialize();
    const host::Image& bg = s_->picture(0x1000)->image;
    const host::Rgb white{255, 255, 255}, orange{255, 128, 0}, cyan{0, 255, 255};
    pointers_ = {
        {"roll", kRollToken, 0x1030, scale_at(bg, true, 128, 165, white, 175), {}, +1},
        {"pitch", kPitchToken, 0x1050, scale_at(bg, false, 239, 154, orange, 229), {}, -1},
        {"yaw", kYawToken, 0x2000, scale_at(bg, true, 129, 248, cyan, 258), {}, +1},
    };
    for (Pointer& p : pointers_) p.tip = tip_of(s_->picture(p.bitmap_id)->image, p.scale.horizontal);
  }
  // Where the pointer's picture stands on the last drawing; fails unless exactly once.
  std::optional<std::pair<int, int>> position(const Pointer& p) const {
    const auto found = positions_of(s_->canvas(), s_->picture(p.bitmap_id)->image);
    EXPECT_EQ(found.size(), 1u) << p.name << " pointer found " << found.size() << " times";
    if (found.size() != 1) return std::nullopt;
    return found.front();
  }
  std::vector<Pointer> pointers_;
};

TEST_F(SurfacePointers, TipsStandOnTheirScalesCentreAndEnds) {
  // Scale lines as printed: roll 53..204 on row 165, pitch 67..242 in column 239, yaw 82..176 on
  // row 248.
  EXPECT_EQ(std::tuple(pointers_[0].scale.first, pointers_[0].scale.last, pointers_[0].scale.centre),
            std::tuple(53, 204, 128.5));
  EXPECT_EQ(std::tuple(pointers_[1].scale.first, pointers_[1].scale.last, pointers_[1].scale.centre),
            std::tuple(67, 242, 154.5));
  EXPECT_EQ(std::tuple(pointers_[2].scale.first, pointers_[2].scale.last, pointers_[2].scale.centre),
            std::tuple(82, 176, 129.5));

  std::map<double, std::vector<double>> tips;  // value -> tip middle of each pointer
  for (double value : {0.0, 16384.0, -16384.0, 8192.0, -8192.0, 1000.0, -3000.0, 10900.0}) {
    const host::Image& canvas = render({{kRollToken, value}, {kPitchToken, value}, {kYawToken, value}});
    ASSERT_FALSE(canvas.empty());
    for (const Pointer& p : pointers_) {
      SCOPED_TRACE(::testing::Message() << p.name << " at " << value);
      const auto at = position(p);
      if (!at) continue;
      const auto [x, y] = *at;
      const double middle = (p.scale.horizontal ? x : y) + p.tip.middle;
      const int edge = (p.scale.horizontal ? y : x) + p.tip.edge;
      tips[value].push_back(middle);
      // Its place along the scale: the centre mark at 0, the ends at +-16384, in proportion
      // between; within half a pixel, the most that whole pixels allow.
      const double half = (p.scale.last - p.scale.first) / 2.0;
      const double exact = p.scale.centre + p.towards * value / 16384 * half;
      EXPECT_LE(std::abs(middle - exact), 0.5) << "tip middle " << middle << ", scale place " << exact;
      if (value == 0) EXPECT_EQ(middle, p.scale.centre);
      // Across the scale it stays where it was declared: just short of the line.
      if (p.scale.horizontal)
        EXPECT_EQ(edge, p.scale.across - 2) << "the wedge ends two rows above the line";
      else
        EXPECT_EQ(edge, p.scale.across + 3) << "the arrow's tip stands right of the line";
    }
  }
  // Whole-pixel travel is the same either way from the centre.
  for (size_t i = 0; i < pointers_.size() && tips[0].size() == 3 && tips[16384].size() == 3 && tips[-16384].size() == 3; ++i) {
    SCOPED_TRACE(pointers_[i].name);
    EXPECT_EQ(tips[16384][i] - tips[0][i], tips[0][i] - tips[-16384][i]);
  }
  // At +-16384 on the end pixels, within half a pixel: a half-pixel travel goes outwards.
  const std::array<double, 3> ends_high = {204.5, 66.5, 176.5}, ends_low = {52.5, 242.5, 82.5};
  for (size_t i = 0; i < 3 && tips[16384].size() == 3 && tips[-16384].size() == 3; ++i) {
    SCOPED_TRACE(pointers_[i].name);
    const Scale& s = pointers_[i].scale;
    const int high_end = pointers_[i].towards > 0 ? s.last : s.first, low_end = s.first + s.last - high_end;
    EXPECT_LE(std::abs(tips[16384][i] - high_end), 0.5);
    EXPECT_LE(std::abs(tips[-16384][i] - low_end), 0.5);
    EXPECT_EQ(tips[16384][i], ends_high[i]);
    EXPECT_EQ(tips[-16384][i], ends_low[i]);
  }
}

TEST_F(SurfacePointers, AnAxisWithoutAVariableKeepsItsDeclaredCoordinate) {
  render({});
  std::vector<std::optional<std::pair<int, int>>> home;
  for (const Pointer& p : pointers_) home.push_back(position(p));
  // The host holds a value for token 0 too; scale 0.0 keeps it from moving anything. A value
  // that is not a number moves nothing either.
  for (double held : {1e9, -1e9, double{INFINITY}, double{-INFINITY}, double{NAN}}) {
    SCOPED_TRACE(::testing::Message() << "token 0 holds " << held);
    render({{0, held}});
    for (size_t i = 0; i < pointers_.size(); ++i) EXPECT_EQ(position(pointers_[i]), home[i]) << pointers_[i].name;
  }
  render({{0, 0}, {kRollToken, NAN}, {kPitchToken, NAN}, {kYawToken, NAN}});
  for (size_t i = 0; i < pointers_.size(); ++i) EXPECT_EQ(position(pointers_[i]), home[i]) << pointers_[i].name;
  // Far beyond the scale the pointers leave the canvas, and the host draws on.
  for (double beyond : {1e12, double{-INFINITY}}) {
    const host::Image& canvas = render({{kRollToken, beyond}, {kPitchToken, beyond}, {kYawToken, beyond}});
    for (const Pointer& p : pointers_)
      EXPECT_TRUE(positions_of(canvas, s_->picture(p.bitmap_id)->image).empty()) << p.name << " at " << beyond;
  }
}

TEST_F(SurfacePointers, BlackAroundAPointerLeavesTheFaceUnderIt) {
  const host::Image& bg = s_->picture(0x1000)->image;
  const host::Image& canvas = render({{kRollToken, 5000}, {kPitchToken, -7000}, {kYawToken, 12000}});
  int black_pixels = 0;
  for (const Pointer& p : pointers_) {
    const auto at = position(p);
    ASSERT_TRUE(at);
    const host::Image& pic = s_->picture(p.bitmap_id)->image;
    for (int y = 0; y < pic.height(); ++y)
      for (int x = 0; x < pic.width(); ++x) {
        const int cx = at->first + x, cy = at->second + y;
        if (pic.at(x, y) != host::kPureBlack || cx >= canvas.width() || cy >= canvas.height()) continue;
        ++black_pixels;
        ASSERT_EQ(canvas.at(cx, cy), bg.at(cx, cy)) << p.name << " at " << x << "," << y;
      }
  }
  EXPECT_GT(black_pixels, 300);
}

// ---------------------------------------------------------------------------------------------
// The readout as the host draws it

constexpr int kBoxX = 4, kBoxY = 65, kBoxW = 75, kBoxH = 40;

bool in_box(int x, int y) { return x >= kBoxX && x < kBoxX + kBoxW && y >= kBoxY && y < kBoxY + kBoxH; }

struct Ink {
  int pixels = 0, full = 0;  // pixels with any ink; pixels wholly in colour1
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  long total = 0;  // the sum of the green levels
};

Ink ink_in_box(const host::Image& canvas) {
  Ink ink;
  for (int y = kBoxY; y < kBoxY + kBoxH; ++y)
    for (int x = kBoxX; x < kBoxX + kBoxW; ++x) {
      const host::Rgb c = canvas.at(x, y);
      if (c.g == 0) continue;
      ++ink.pixels;
      ink.full += c.g == 255;
      ink.total += c.g;
      ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
      ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
    }
  return ink;
}

class SurfaceReadout : public SurfacePosition {
 protected:
  void SetUp() override {
    SurfacePosition::SetUp();
    s_->install();
    s_->initialize();
  }
  const host::ElementState& state() const { return s_->elements()[1]; }
};

TEST_F(SurfaceReadout, ShowsTheTextOfVar1) {
  struct Case {
    double var1, var2;
    const char* text;
    double result;
  } cases[] = {
      {0, 0, "000", 0.0},
      {2700, -9000000, "005", 5.0625},
      {-9000000, 2700, "-29", -29.0},
      {16384, 0, "030", 30.72},
      {-kProductIs16000, 0, "-16000", -16000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    render({{kTrimToken, c.var1}, {kSecondTrimToken, c.var2}});
    EXPECT_EQ(state().text, c.text);
    EXPECT_TRUE(same_bits(state().result, c.result)) << state().result;
    EXPECT_EQ(readout()->text_buffer, state().buffer.data()) << "the host's buffer, lent through text_buffer";
  }
}

TEST_F(SurfaceReadout, DrawsTheTextInColour1OverColour2InsideItsBox) {
  const host::Image zero = render({{kTrimToken, 0}});
  const host::Image thirty = render({{kTrimToken, -16384}});
  const host::Image six = render({{kTrimToken, -kProductIs16000}});
  const host::Image& bg = s_->picture(0x1000)->image;
  for (const host::Image* canvas : {&zero, &thirty, &six})
    for (int y = 0; y < canvas->height(); ++y)
      for (int x = 0; x < canvas->width(); ++x) {
        const host::Rgb c = canvas->at(x, y);
        if (in_box(x, y))
          ASSERT_TRUE(c.r == 0 && c.b == 0) << "a blend of black and green at " << x << "," << y;
        else if (x < 100 && y < 140)  // clear of the pointers
          ASSERT_EQ(c, bg.at(x, y)) << "outside the box at " << x << "," << y;
      }
  EXPECT_NE(zero, thirty);

  // 000: three digits as tall as those of an Arial-metric face whose ascent plus descent is the
  // box's 40 rows (0.688 em of 35.8 pixels: 24.6 rows), centred in the box, crisp: their stems
  // are whole pixels of colour1.
  const Ink ink = ink_in_box(zero);
  ASSERT_GT(ink.pixels, 0);
  EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, kBoxX + (kBoxW - 1) / 2.0, 1.0);
  EXPECT_NEAR((ink.y0 + ink.y1) / 2.0, kBoxY + (kBoxH - 1) / 2.0, 2.0);
  EXPECT_GT(ink.x0, kBoxX);
  EXPECT_LT(ink.x1, kBoxX + kBoxW - 1);
  EXPECT_GE(ink.y1 - ink.y0 + 1, 23);
  EXPECT_LE(ink.y1 - ink.y0 + 1, 26);
  EXPECT_GT(ink.full, ink.pixels / 3) << "mostly whole pixels, not a blur";
  // Three glyphs: three runs of inked columns.
  int runs = 0;
  bool in_run = false;
  for (int x = kBoxX; x < kBoxX + kBoxW; ++x) {
    bool any = false;
    for (int y = kBoxY; y < kBoxY + kBoxH; ++y) any |= zero.at(x, y).g != 0;
    runs += any && !in_run;
    in_run = any;
  }
  EXPECT_EQ(runs, 3);

  // Six characters run wider, and are clipped to the box (above: nothing outside it changes).
  const Ink wide = ink_in_box(six);
  EXPECT_GT(wide.x1 - wide.x0, ink.x1 - ink.x0 + 10);
}

TEST_F(SurfaceReadout, SetsTheTextInTheRecordsFontAndWeight) {
  const Ink normal = ink_in_box(render({{kTrimToken, 0}}));
  readout()->font_weight = 700;
  const Ink bold = ink_in_box(render({}));
  readout()->font_weight = 400;
  EXPECT_GT(bold.total, normal.total * 5 / 4) << "weight 700 inks more than 400";

  const host::Image arial = render({});
  std::memcpy(readout()->font_name, "Liberation Serif", 17);
  const host::Image serif = render({});
  std::memset(readout()->font_name, 0, 32);
  std::memcpy(readout()->font_name, "Arial", 5);
  EXPECT_NE(arial, serif) << "the face follows font_name";
  EXPECT_EQ(render({}), arial);
}

// Text callbacks that break the contract, for the host to survive: they reach the buffer
// through the readout record, as a module's own callback does.
StringElement* g_readout = nullptr;
double ZEL_STDCALL unterminated_text(double) {
  std::memset(g_readout->text_buffer, 'x', 64);
  return 0;
}
double ZEL_STDCALL overlong_text(double) {
  std::memset(g_readout->text_buffer, 'y', 72);
  g_readout->text_buffer[72] = 0;
  return 0;
}

TEST_F(SurfaceReadout, NeverReadsPastItsTextBuffer) {
  expect_violations_ = true;
  g_readout = readout();
  TextCallback* const own = readout()->text_callback;
  readout()->text_callback = &unterminated_text;
  render({});
  EXPECT_EQ(state().text, std::string(64, 'x')) << "no more than the buffer";
  readout()->text_callback = &overlong_text;
  render({});
  readout()->text_callback = own;
  EXPECT_EQ(state().text, std::string(64, 'y'));
  EXPECT_THAT(s_->violations(), ::testing::ElementsAre(::testing::HasSubstr("left no terminating zero"),
                                                       ::testing::HasSubstr("wrote past the end")));
  render({{kTrimToken, 534}});
  EXPECT_EQ(state().text, "001");
  EXPECT_EQ(s_->violations().size(), 2u);
}

}  // namespace
}  // namespace zel::test
