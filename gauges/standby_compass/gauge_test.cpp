// The standby compass as the host sees it: records, the card's two callbacks under every x87
// mode, the help area, and the card as the host draws it behind the window.
#include "test_support.h"

namespace zel::test {
namespace {

constexpr uint32_t kHeadingToken = 83;
constexpr host::Rgb kWhite{255, 255, 255};

// The card window on the face: the window picture's place and size.
constexpr int kCardX = 41, kCardY = 92, kWindowWidth = 190, kWindowHeight = 84;

class StandbyCompass : public GaugeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open("standby_compass", 2));
    ASSERT_EQ(tree_[1]->kind, uint32_t{kMovingImage});
  }
  MovingImageElement* card() const { return element<MovingImageElement>(1); }
  double card_x(double heading, uint16_t cw) {
    card()->x_var.value = heading;
    return s_->call_value_callback(card()->x_callback, &card()->x_var, cw);
  }
  // Renders the gauge at `heading` and returns the canvas.
  const host::Image& render(double heading) {
    s_->set_variable(kHeadingToken, heading);
    s_->update();
    s_->generate();
    s_->draw();
    return s_->canvas();
  }
};

uint32_t word_at(const void* record, size_t byte) {
  uint32_t w;
  std::memcpy(&w, static_cast<const uint8_t*>(record) + byte, 4);
  return w;
}

TEST_F(StandbyCompass, RecordsAreTheCompassTables) {
  expect_header("Zel.Standby_compass", 57u, 0x1u);

  const MovingImageElement* c = card();
  EXPECT_EQ(c->header.bitmap_id, 0x2000u);
  EXPECT_EQ(c->header.x, 41);
  EXPECT_EQ(c->header.y, 92);
  EXPECT_EQ(c->header.image_flags, 0x3u);
  EXPECT_EQ(c->header.children, nullptr);
  ASSERT_NE(c->header.failures, nullptr);
  EXPECT_EQ(c->header.failures->failure, 12u);
  EXPECT_EQ(c->header.failures->action, 1u);

  // The tail, word by word as the host reads it: the doubles follow the callbacks directly.
  struct Word {
    size_t byte;
    uint32_t value;
  } words[] = {
      {60, 83},  {64, 0},   {68, 0},  {72, 0},   {76, 0},   {80, 0},  {84, 0},  // x_var
      {92, 0},   {96, 0},                                                       // x_low 0.0
      {100, 0},  {104, 0x40768000},                                             // x_high 360.0
      {108, 0},                                                                 // x_extra
      {112, 0},  {116, 0},  {120, 0}, {124, 0},  {128, 0},  {132, 0}, {136, 0}, // y_var, token 0
      {144, 0},  {148, 0},  {152, 0}, {156, 0},                                 // y_low, y_high 0.0
      {160, 0},                                                                 // y_extra
  };
  for (const Word& w : words) EXPECT_EQ(word_at(c, w.byte), w.value) << "byte " << w.byte;
  for (size_t byte = 164; byte < 248; byte += 4) EXPECT_EQ(word_at(c, byte), 0u) << "host_area byte " << byte;
  EXPECT_EQ(word_at(c, 88), reinterpret_cast<uintptr_t>(c->x_callback));
  EXPECT_NE(c->x_callback, nullptr);
  EXPECT_NE(c->y_callback, nullptr);
  EXPECT_NE(c->x_callback, c->y_callback);
  for (uint32_t w : {c->header.failures->end[0], c->header.failures->end[1], c->header.failures->end[2],
                     c->header.failures->end[3]})
    EXPECT_EQ(w, 0u);
}

TEST_F(StandbyCompass, OneHelpIdOverTheWholeGaugeAndNoClickAreas) {
  s_->install();
  const MouseRect* list = installed_mouse_list(*s_);
  ASSERT_NE(list, nullptr);
  const MouseEntry expected[] = {
      {kMouseParent, {0, 0, 0, 0}, -1, 0xa50e, 0, 0},
      {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseEndOfList, {0, 0, 0, 0}, -1, 0, 0, 0},
  };
  expect_mouse_list(list, expected);
  // The face is 260 by 265: help everywhere on it, on the card's window too, and nothing sent.
  struct Point {
    int x, y;
    uint32_t help;
  } points[] = {{0, 0, 0xa50e},   {259, 0, 0xa50e},  {0, 264, 0xa50e}, {259, 264, 0xa50e}, {132, 130, 0xa50e},
                {41, 92, 0xa50e}, {260, 10, 0},      {10, 265, 0},     {-1, 0, 0}};
  for (const Point& p : points) {
    SCOPED_TRACE(::testing::Message() << "at " << p.x << ", " << p.y);
    EXPECT_EQ(s_->help_at(p.x, p.y), p.help);
    EXPECT_EQ(s_->click(p.x, p.y), 0u);
  }
  EXPECT_TRUE(s_->events_sent().empty());
}

TEST_F(StandbyCompass, CardXValueIs360LessTheHeadingWithin0To360) {
  const double kMin = 4.9406564584124654e-324;
  struct Case {
    double heading, expected;
  } cases[] = {
      {0, 360},
      {90, 270},
      {180, 180},
      {270, 90},
      {360, 0},  // +0.0: under rounding down a plain 360 - 360 would give -0.0
      {359.5, 0.5},
      {-0.0, 360},
      // Results that need the subtraction rounded to double, to nearest.
      {0.1, 0x1.67e6666666666p+8},
      {90.1, 0x1.0de6666666666p+8},
      {0x1.67e6666666666p+8, 0x1.999999999a000p-4},  // 359.9
      {0x1.67fffffffffffp+8, 0x1p-44},                 // just below 360
      {1e-300, 360},
      {kMin, 360},
      // Tiny negative headings: 360 plus less than half a unit in the last place is 360.0
      // exactly, which is inside; a register that kept more bits would hold more than 360.
      {-kMin, 360},
      {-1e-300, 360},
      {-0x1p-46, 360},
      {-0x1p-45, 360},  // exactly half a unit: to even, 360.0
      {-1e-14, 360},
      // ... and just past half a unit it rounds to the next double above 360: outside.
      {-3e-14, 0},
      // Outside 0 to 360: nothing wrapped.
      {-0.1, 0},
      {0x1.6800000000001p+8, 0},  // just above 360
      {360.1, 0},
      {361, 0},
      {720, 0},
      {-360, 0},
      {1e300, 0},
      {-1e300, 0},
      {INFINITY, 0},
      {-INFINITY, 0},
      {NAN, 0},
      {-NAN, 0},
  };
  for (const Case& c : cases)
    for (uint16_t cw : all_control_words()) {
      SCOPED_TRACE(::testing::Message() << "heading " << std::hexfloat << c.heading << ", control word 0x" << std::hex
                                        << cw);
      const double r = card_x(c.heading, cw);
      EXPECT_TRUE(same_bits(r, c.expected)) << "got " << std::hexfloat << r << ", expected " << c.expected;
    }
}

TEST_F(StandbyCompass, CardXValueLeavesTheHostsX87StateAsFound) {
  // Inexact and denormal-operand results raise flags inside; none may be left for the host, and
  // the flags the host had pending stay. Control word and stack depth are checked on every call
  // by the session (TearDown).
  MovingImageElement* c = card();
  struct Case {
    double heading, expected;
  } cases[] = {{1e-300, 360.0}, {4.9406564584124654e-324, 360.0}, {0.1, 359.9}, {-3e-14, 0.0}, {720.0, 0.0}};
  for (uint16_t pending : {0x00, 0x01, 0x20, 0x3F})
    for (const Case& k : cases)
      for (uint16_t cw : all_control_words()) {
        SCOPED_TRACE(::testing::Message() << "heading " << k.heading << ", pending " << pending << ", control word 0x"
                                          << std::hex << cw);
        c->x_var.value = k.heading;
        set_exception_flags(pending);
        const host::ProbeOutcome o = host::probe_call(
            {reinterpret_cast<const void*>(c->x_callback), {word(&c->x_var)}, host::Returns::Double, cw});
        set_exception_flags(0);
        EXPECT_EQ(o.faults, std::vector<std::string>{});
        EXPECT_EQ(o.raw.status_before & 0x3f, pending);
        EXPECT_EQ(o.raw.status_after & 0x3f, pending) << "exception flags";
        EXPECT_TRUE(same_bits(o.result, k.expected)) << "got " << o.result;
      }
}

TEST_F(StandbyCompass, CardYValueIsOneWhateverTheVariableHolds) {
  MovingImageElement* c = card();
  for (double v : std::initializer_list<double>{0.0, -0.0, 1.0, -1.0, 0.5, 83.0, 360.0, 1e300, -1e300, INFINITY,
                                              -INFINITY, NAN, -NAN})
    for (uint16_t cw : all_control_words()) {
      SCOPED_TRACE(::testing::Message() << "y_var value " << v << ", control word 0x" << std::hex << cw);
      c->y_var.value = v;
      EXPECT_TRUE(same_bits(s_->call_value_callback(c->y_callback, &c->y_var, cw), 1.0));
    }
}

// The heading's mark belongs to strip column 106 + (360 - heading) * 1605 / 360, and the lubber
// line is window column 91 (face columns 131 to 133): so the window's left edge shows this strip
// column, to the nearest column.
struct Reading {
  double heading;
  int strip_left;
  const char* label;  // the label nearest the lubber line
};
constexpr Reading kReadings[] = {
    {0, 1620, "right N"}, {90, 1219, "E"}, {180, 818, "S"}, {270, 416, "W"}, {359.5, 17, "left N, 0.5 degrees off"},
};

TEST_F(StandbyCompass, CardShowsTheHeadingsMarkUnderTheLubberLine) {
  const host::Rgb backdrop{10, 120, 200};
  s_->set_backdrop(backdrop);
  s_->install();
  s_->initialize();
  const host::Image& strip = s_->picture(0x2000)->image;
  const host::Image& face = s_->picture(0x1000)->image;
  for (const Reading& r : kReadings) {
    SCOPED_TRACE(::testing::Message() << "heading " << r.heading);
    const host::Image& canvas = render(r.heading);
    ASSERT_EQ(canvas.width(), 260);
    ASSERT_EQ(canvas.height(), 265);
    // The window: the white lubber line over the strip, which stands at its expected column.
    for (int y = 0; y < kWindowHeight; ++y)
      for (int x = 0; x < kWindowWidth; ++x) {
        const host::Rgb expected = x >= 90 && x <= 92 ? kWhite : strip.at(x + r.strip_left, y);
        ASSERT_EQ(canvas.at(kCardX + x, kCardY + y), expected) << "window " << x << ", " << y;
      }
    // Everywhere else the face, with the backdrop where it is pure black.
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x) {
        if (x >= kCardX && x < kCardX + kWindowWidth && y >= kCardY && y < kCardY + kWindowHeight) continue;
        const host::Rgb f = face.at(x, y);
        ASSERT_EQ(canvas.at(x, y), f == host::kPureBlack ? backdrop : f) << x << ", " << y;
      }
    // The label above the mark, read off the canvas: its ink, the lubber line left out, is
    // centred on the lubber line (column 132) to within the letter's own offset from its tick.
    int left = 1000, right = -1;
    for (int y = kCardY; y < kCardY + 44; ++y)
      for (int x = 132 - 45; x <= 132 + 45; ++x)
        if ((x < 131 || x > 133) && canvas.at(x, y).r >= 128) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, left) << "no label near the lubber line";
    EXPECT_NEAR((left + right) / 2.0, 132, 3.0) << r.label << ": ink " << left << ".." << right;
    const double mark = 106 + (360 - r.heading) * 1605 / 360;
    EXPECT_LE(std::abs(r.strip_left + 91 - mark), 0.5) << "the reading's own column";
  }
}

TEST_F(StandbyCompass, HeadingsOutsideTheCardShowTheLeftNorth) {
  s_->install();
  s_->initialize();
  // The left N at heading 360 looks the same as the right one at heading 0: the strip repeats
  // its scale beyond north. A degree away it does not.
  const host::Image at_360 = render(360);
  EXPECT_TRUE(render(0) == at_360);
  EXPECT_FALSE(render(359) == at_360);
  EXPECT_FALSE(render(1) == at_360);
  for (double heading : std::initializer_list<double>{-0.1, -90.0, 360.1, 720.0, 1e300, -INFINITY, NAN}) {
    SCOPED_TRACE(::testing::Message() << "heading " << heading);
    EXPECT_TRUE(render(heading) == at_360);
  }
}

TEST_F(StandbyCompass, HostTakesTheRangeFromTheRecord) {
  // The host's side: a card declared over 0..720 shows heading 0 (result 360) half way along
  // the scale, at S; one whose ends are equal stays at its low end, the left N.
  s_->install();
  s_->initialize();
  const host::Image at_180 = render(180);
  const host::Image at_360 = render(360);
  MovingImageElement* c = card();
  c->x_high = 720;
  EXPECT_TRUE(render(0) == at_180);
  c->x_high = 0;
  EXPECT_TRUE(render(0) == at_360);
  EXPECT_TRUE(render(180) == at_360);
  c->x_high = 360;
}

TEST_F(StandbyCompass, PicturesHaveTheirSizesAndDepths) {
  s_->install();
  struct Case {
    uint32_t id;
    int w, h, bits;
  } cases[] = {{0x1000, 260, 265, 24}, {0x2000, 1817, 84, 8}, {0x2003, 190, 84, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(host::hex(c.id));
    const host::Dib* d = s_->picture(c.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->bits_per_pixel, c.bits);
    EXPECT_EQ(d->image.width(), c.w);
    EXPECT_EQ(d->image.height(), c.h);
  }
}

}  // namespace
}  // namespace zel::test
