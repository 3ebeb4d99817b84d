// The fuel pump switch panel as the host sees it: records, the switch callback, the click map
// and the pictures it shows.
#include "test_support.h"

namespace zel::test {
namespace {

// Opens the pump switch gauge afresh for each test and checks it as a host would see it, from the
// static records through to the drawn canvas. The record and callback checks read the opened
// elements directly. Tests that need the mouse list or the pictures call install first, and the
// drawing test also calls initialize before its first frame. The three elements passed to open are
// the background and the two switches, so icon(0) is the left switch and icon(1) the right.
class PumpSwitches : public GaugeTest {
 protected:
  void SetUp() override { open("pump_switches", 3); }
};

TEST_F(PumpSwitches, RecordsAreThePanelsTables) {
  expect_header("Zel.Pump_switches", 159u, 0x5u);

  // Rows follow the order of the background's child list, left switch first.
  struct Row {
    int x, y;
    uint32_t token;
  } rows[] = {{21, 53, 130}, {94, 53, 165}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const IconElement* e = icon(i);
    EXPECT_EQ(e->header.kind, uint32_t{kIcon});
    EXPECT_EQ(e->header.bitmap_id, 0x2000u);
    EXPECT_EQ(e->header.x, rows[i].x);
    EXPECT_EQ(e->header.y, rows[i].y);
    EXPECT_EQ(e->header.image_flags, 0x6u);
    EXPECT_EQ(e->header.failures, nullptr);
    EXPECT_EQ(e->var.token, rows[i].token);
    EXPECT_EQ(e->picture_count, 2u);
    // Sharing works because the callback is handed each icon's own variable. The clamp test relies
    // on this and calls it through icon(0) alone.
    EXPECT_EQ(e->value_callback, icon(0)->value_callback) << "one callback for both switches";
    EXPECT_NE(e->value_callback, nullptr);
  }

  s_->install();
  const MouseRect* list = installed_mouse_list(*s_);
  ASSERT_NE(list, nullptr);
  // Each switch is split into two areas 28 rows high: the upper starts at 53, the lower at 53 + 28
  // = 81. Areas are listed in the order of the mouse table.
  const MouseEntry expected[] = {
      {kMouseParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseChild, {21, 53, 35, 28}, 5, 0, 0x20000000, 0x101c3},
      {kMouseChild, {21, 81, 35, 28}, 5, 0, 0x20000000, 0x101bf},
      {kMouseChild, {94, 53, 35, 28}, 5, 0, 0x20000000, 0x101c8},
      {kMouseChild, {94, 81, 35, 28}, 5, 0, 0x20000000, 0x101c4},
      {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseEndOfList, {0, 0, 0, 0}, -1, 0, 0, 0},
  };
  expect_mouse_list(list, expected);
}

TEST_F(PumpSwitches, SwitchValueClampsToZeroAnd16384) {
  // The smallest positive double. It must come back unchanged, while its negative must give zero,
  // so the lower bound is tested right at its edge.
  const double kMin = 4.9406564584124654e-324;
  struct Case {
    double v, expected;
  } cases[] = {
      {0.0, 0.0},         {1.0, 1.0},
      {0.5, 0.5},         {kMin, kMin},
      {16384.0, 16384.0}, {std::nextafter(16384.0, 0.0), std::nextafter(16384.0, 0.0)},
      {std::nextafter(16384.0, INFINITY), 16384.0},
      {1e300, 16384.0},   {INFINITY, 16384.0},
      {-0.5, 0.0},        {-kMin, 0.0},
      {-1e300, 0.0},      {-INFINITY, 0.0},
      {NAN, 0.0},         {-NAN, 0.0},
  };
  IconElement* e = icon(0);
  for (const Case& c : cases)
    for (uint16_t cw : all_control_words()) {
      SCOPED_TRACE(::testing::Message() << "v = " << c.v << ", control word " << std::hex << cw);
      // Written straight into the record, so the callback gets exactly this double with no host
      // update in between.
      e->var.value = c.v;
      // Repeated under each x87 control word, because the result must not depend on the precision
      // or rounding mode the host has set.
      const double r = s_->call_value_callback(e->value_callback, &e->var, cw);
      EXPECT_TRUE(same_bits(r, c.expected)) << "got " << r;
    }
}

TEST_F(PumpSwitches, ClicksSendTheirHalfsEvent) {
  s_->install();
  struct Case {
    int x, y;
    // 0 means the click sends nothing.
    uint32_t event;
  } cases[] = {
      // Corners of the four areas.
      {21, 53, 0x101c3}, {55, 53, 0x101c3}, {21, 80, 0x101c3}, {55, 80, 0x101c3},
      {21, 81, 0x101bf}, {55, 81, 0x101bf}, {21, 108, 0x101bf}, {55, 108, 0x101bf},
      {94, 53, 0x101c8}, {128, 53, 0x101c8}, {94, 80, 0x101c8}, {128, 80, 0x101c8},
      {94, 81, 0x101c4}, {128, 81, 0x101c4}, {94, 108, 0x101c4}, {128, 108, 0x101c4},
      // The pictures' right margins and lowest four rows, the gap, the frames, the heading.
      {56, 60, 0}, {57, 90, 0}, {129, 60, 0}, {130, 100, 0},
      {30, 109, 0}, {30, 112, 0}, {100, 109, 0}, {100, 112, 0},
      {20, 60, 0}, {93, 60, 0}, {21, 52, 0}, {75, 80, 0}, {75, 10, 0}, {0, 0, 0}, {151, 118, 0},
  };
  // Far corners are inclusive: an area at 21, 53 of 35 by 28 ends at column 55 and row 80, and row
  // 81 already belongs to the lower half.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "click at " << c.x << ", " << c.y);
    EXPECT_EQ(s_->click(c.x, c.y), c.event);
    EXPECT_EQ(s_->help_at(c.x, c.y), 0u) << "the panel offers no help";
  }
  s_->kill();
  // This point lies in the left switch's upper area, which sent 0x101c3 while installed, so 0 here
  // can only come from kill.
  EXPECT_EQ(s_->click(30, 60), 0u) << "nothing is sent once the list is unregistered";
}

TEST_F(PumpSwitches, ShowsEachSwitchOffOrOnFromItsOwnVariable) {
  const host::Rgb backdrop{10, 120, 200};
  s_->set_backdrop(backdrop);
  // The mixed cases show that neither switch follows the other's variable. 16384 still shows the
  // last picture, and 0.5, which the callback passes through unchanged, stays on picture 0.
  struct Case {
    double left, right;
    uint32_t left_picture, right_picture;
  } cases[] = {{0, 0, 0x2000, 0x2000}, {1, 0, 0x2003, 0x2000}, {0, 1, 0x2000, 0x2003}, {16384, 0.5, 0x2003, 0x2000}};
  s_->install();
  s_->initialize();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "left " << c.left << ", right " << c.right);
    s_->set_variable(130, c.left);
    s_->set_variable(165, c.right);
    // The new values reach the canvas only through these three calls in this order.
    s_->update();
    s_->generate();
    s_->draw();
    // The switch pictures are drawn whole, black margin included; elsewhere the background:
    // white marks, and the backdrop where it is pure black.
    for (uint32_t id : {c.left_picture, c.right_picture}) {
      const host::Image& pic = s_->picture(id)->image;
      ASSERT_EQ(pic.width(), 37);
      ASSERT_EQ(pic.height(), 60);
    }
    const ShownPicture shown[] = {{c.left_picture, 21, 53}, {c.right_picture, 94, 53}};
    expect_canvas(*s_, backdrop, shown);
  }
}

TEST_F(PumpSwitches, PicturesHaveTheirSizesAndColours) {
  s_->install();
  struct Case {
    uint32_t id;
    int w, h;
  } cases[] = {{0x1000, 152, 119}, {0x2000, 37, 60}, {0x2003, 37, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(host::hex(c.id));
    const host::Dib* d = s_->picture(c.id);
    // Stops here on a missing picture, since the next lines dereference it.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->bits_per_pixel, 8);
    EXPECT_EQ(d->image.width(), c.w);
    EXPECT_EQ(d->image.height(), c.h);
  }
  // The face is two colours only; the frames stand at their columns and rows.
  const host::Image& bg = s_->picture(0x1000)->image;
  for (int y = 0; y < bg.height(); ++y)
    for (int x = 0; x < bg.width(); ++x) {
      const host::Rgb c = bg.at(x, y);
      // ASSERT ends the test at the first stray pixel instead of reporting thousands.
      ASSERT_TRUE(c == host::kPureBlack || c == (host::Rgb{255, 255, 255})) << x << "," << y;
    }
  // The left columns of the two frames. Each frame is 42 wide with 2-pixel sides, so for 17 the
  // white columns are 17, 18, 57 and 58.
  for (int x0 : {17, 90}) {
    for (int y = 50; y <= 113; ++y)
      for (int x : {x0, x0 + 1, x0 + 40, x0 + 41}) EXPECT_EQ(bg.at(x, y), (host::Rgb{255, 255, 255}));
    // Rows 50 and 51 are the top edge, so this is the first pixel inside the corner.
    EXPECT_EQ(bg.at(x0 + 2, 52), host::kPureBlack) << "frames are 2 pixels wide";
  }
  // The switch pictures' black margin: the two rightmost columns and the lowest rows.
  for (uint32_t id : {0x2000u, 0x2003u}) {
    const host::Image& p = s_->picture(id)->image;
    // The face ends at column 34, so 35 is the first margin column.
    for (int y = 0; y < 60; ++y) EXPECT_EQ(p.at(35, y), host::kPureBlack);
    for (int x = 0; x < 37; ++x) EXPECT_EQ(p.at(x, 59), host::kPureBlack);
  }
}

}  // namespace
}  // namespace zel::test
