// The anti-ice (de-ice) switch panel as the host sees it: records, the one click area over both switches,
// and the two lights driven straight by their variables.
#include "test_support.h"

namespace zel::test {
namespace {

struct LightRow {
  const char* name;
  int x, y;
  uint32_t token;
};
constexpr LightRow kLights[] = {{"left", 24, 52, 141}, {"right", 98, 52, 176}};
constexpr uint32_t kLightOff = 0x2000, kLightOn = 0x2003;
constexpr uint32_t kAntiIceEvent = 0x10023;

class AntiIce : public GaugeTest {
 protected:
  void SetUp() override { open("anti_ice", 3); }
};

TEST_F(AntiIce, RecordsAreThePanelsTables) {
  expect_header("Zel.Anti_ice", 159u, 0x5u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(kLights[i].name);
    expect_raw_light_icon(icon(i), kLightOff, kLights[i].x, kLights[i].y, 0x7, kLights[i].token);
  }

  s_->install();
  const MouseRect* list = installed_mouse_list(*s_);
  ASSERT_NE(list, nullptr);
  const MouseEntry expected[] = {
      {kMouseParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseChild, {16, 29, 114, 63}, 5, 0, 0x20000000, kAntiIceEvent},
      {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseEndOfList, {0, 0, 0, 0}, -1, 0, 0, 0},
  };
  expect_mouse_list(list, expected);
}

TEST_F(AntiIce, OneAreaOverBothSwitchesSendsTheAntiIceEvent) {
  s_->install();
  // The area's first and last columns, on every row it spans, and its first and last rows on
  // every column.
  for (int y = 29; y <= 91; ++y)
    for (int x : {16, 129}) EXPECT_EQ(s_->click(x, y), kAntiIceEvent) << x << "," << y;
  for (int x = 16; x <= 129; ++x)
    for (int y : {29, 91}) EXPECT_EQ(s_->click(x, y), kAntiIceEvent) << x << "," << y;
  struct Case {
    const char* what;
    int x, y;
    uint32_t event;
  } cases[] = {
      {"left light", 30, 60, kAntiIceEvent},
      {"right light", 110, 60, kAntiIceEvent},
      {"black gap between the switches", 70, 60, kAntiIceEvent},
      {"right frame's last column", 130, 60, 0},
      {"frames' last row", 40, 92, 0},
      {"frames' last row, right", 110, 92, 0},
      {"below the frames", 40, 93, 0},
      {"column left of the left frame", 15, 60, 0},
      {"row above the frames", 40, 28, 0},
      {"LEFT label", 36, 103, 0},
      {"RIGHT label", 109, 103, 0},
      {"DE-ICE heading", 75, 12, 0},
      {"corner", 0, 0, 0},
      {"corner", 151, 118, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what << " at " << c.x << ", " << c.y);
    EXPECT_EQ(s_->click(c.x, c.y), c.event);
    EXPECT_EQ(s_->help_at(c.x, c.y), 0u) << "the panel offers no help";
  }
}

// Canvas against the pictures: each light's picture at its place, and elsewhere the background,
// with the backdrop where the background is pure black.
void expect_drawn(const host::Session& s, host::Rgb backdrop, const uint32_t (&shown)[2]) {
  for (int i = 0; i < 2; ++i) {
    const host::Image& pic = s.picture(shown[i])->image;
    ASSERT_EQ(pic.width(), 24);
    ASSERT_EQ(pic.height(), 16);
  }
  const ShownPicture pictures[] = {{shown[0], kLights[0].x, kLights[0].y}, {shown[1], kLights[1].x, kLights[1].y}};
  expect_canvas(s, backdrop, pictures);
}

TEST_F(AntiIce, EachLightFollowsItsOwnVariablesRawValue) {
  const host::Rgb backdrop{10, 120, 200};
  s_->set_backdrop(backdrop);
  s_->install();
  s_->initialize();
  struct Case {
    double left, right;
    uint32_t left_picture, right_picture;
  } cases[] = {
      {0, 0, kLightOff, kLightOff}, {1, 0, kLightOn, kLightOff}, {0, 1, kLightOff, kLightOn},
      {1, 1, kLightOn, kLightOn},   {2, 0, kLightOn, kLightOff}, {0, 65535, kLightOff, kLightOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "left " << c.left << ", right " << c.right);
    s_->set_variable(141, c.left);
    s_->set_variable(176, c.right);
    s_->update();
    s_->generate();
    s_->draw();
    // The host read the raw values: no callback stands between variable and picture.
    EXPECT_EQ(icon(0)->var.value, c.left);
    EXPECT_EQ(icon(1)->var.value, c.right);
    expect_drawn(*s_, backdrop, {c.left_picture, c.right_picture});
  }
}

TEST_F(AntiIce, LightsFitTheWindowsOfTheFace) {
  s_->install();
  const host::Rgb grey{64, 64, 64}, green{0, 255, 0};
  const host::Image& off = s_->picture(kLightOff)->image;
  const host::Image& on = s_->picture(kLightOn)->image;
  const host::Image& bg = s_->picture(0x1000)->image;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const bool border = x < 2 || x > 21 || y < 2 || y > 13;
      ASSERT_EQ(off.at(x, y), grey);
      ASSERT_EQ(on.at(x, y), border ? grey : green);
      // The unlit light is the window it covers: drawn over it, it changes nothing.
      for (const LightRow& l : kLights) ASSERT_EQ(bg.at(l.x + x, l.y + y), grey) << l.name;
    }
}

}  // namespace
}  // namespace zel::test
