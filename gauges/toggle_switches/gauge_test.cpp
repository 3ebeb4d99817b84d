// The toggle switch panel as the host sees it: records, one click area per rocker face in the
// order of the lights, the lights driven straight by their variables, and the light pictures it
// shares with the anti-ice (de-ice) panel.
#include <algorithm>
#include <fstream>

#include "test_support.h"

namespace zel::test {
namespace {

// Inclusive columns and rows.
struct Box {
  int x0, y0, x1, y1;
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The switches in the order of the icons and of the click areas.
struct SwitchRow {
  const char* name;
  uint32_t token;
  uint32_t event;
  int light_x, light_y;
  Box face;  // the rocker face
};
constexpr SwitchRow kSwitches[] = {
    {"landing lights", 14, 0x100d7, 20, 173, {17, 154, 47, 208}},
    {"panel lights", 10, 0x100d6, 96, 173, {93, 154, 123, 208}},
    {"strobe lights", 11, 0x10018, 22, 65, {19, 46, 49, 100}},
    {"pitot heat", 13, 0x10142, 96, 65, {93, 46, 123, 100}},
};
constexpr int kWidth = 139, kHeight = 220;
constexpr uint32_t kLightOff = 0x2000, kLightOn = 0x2003;

class ToggleSwitches : public GaugeTest {
 protected:
  void SetUp() override { open("toggle_switches", 5); }
};

TEST_F(ToggleSwitches, RecordsAreThePanelsTables) {
  expect_header("Zel.Toggle_switches", 159u, 0x5u);
  for (int i = 0; i < 4; ++i) {
    const SwitchRow& r = kSwitches[i];
    SCOPED_TRACE(r.name);
    // Image flags 0x6 here, unlike the anti-ice panel's 0x7.
    expect_raw_light_icon(icon(i), kLightOff, r.light_x, r.light_y, 0x6, r.token);
  }

  s_->install();
  const MouseRect* list = installed_mouse_list(*s_);
  ASSERT_NE(list, nullptr);
  const MouseEntry expected[] = {
      {kMouseParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseChild, {17, 154, 30, 54}, 5, 0, 0x20000000, 0x100d7},
      {kMouseChild, {93, 154, 30, 54}, 5, 0, 0x20000000, 0x100d6},
      {kMouseChild, {19, 46, 30, 54}, 5, 0, 0x20000000, 0x10018},
      {kMouseChild, {93, 46, 30, 54}, 5, 0, 0x20000000, 0x10142},
      {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseEndOfList, {0, 0, 0, 0}, -1, 0, 0, 0},
  };
  expect_mouse_list(list, expected);
}

// Every pixel of the panel: a click on a rocker face but for its rightmost column and lowest
// row sends that switch's event; frames, labels and the field send nothing. The faces are found
// in the background picture too, so the click map and the picture agree.
TEST_F(ToggleSwitches, EachRockerFaceSendsItsOwnEventAndNothingElseDoes) {
  s_->install();
  const host::Image& bg = s_->picture(0x1000)->image;
  ASSERT_EQ(bg.width(), kWidth);
  ASSERT_EQ(bg.height(), kHeight);
  const host::Rgb marking{216, 208, 208};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t expected = 0;
      for (const SwitchRow& r : kSwitches)
        if (Box{r.face.x0, r.face.y0, r.face.x1 - 1, r.face.y1 - 1}.contains(x, y)) expected = r.event;
      ASSERT_EQ(s_->click(x, y), expected) << x << "," << y;
      ASSERT_EQ(s_->help_at(x, y), 0u) << x << "," << y;
      if (expected) {
        ASSERT_NE(bg.at(x, y), host::kPureBlack) << "a click area reaches the field at " << x << "," << y;
        ASSERT_NE(bg.at(x, y), marking) << "a click area reaches a frame or label at " << x << "," << y;
      }
      int areas = 0;
      for (const host::MouseArea& a : s_->mouse_map()->children())
        areas += x >= a.box.x && x < a.box.x + a.box.width && y >= a.box.y && y < a.box.y + a.box.height;
      ASSERT_LE(areas, 1) << "click areas overlap at " << x << "," << y;
    }
  // The corners of each area, named, so that a failure says which switch.
  for (const SwitchRow& r : kSwitches) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(s_->click(r.face.x0, r.face.y0), r.event);
    EXPECT_EQ(s_->click(r.face.x1 - 1, r.face.y1 - 1), r.event);
    EXPECT_EQ(s_->click(r.face.x1, r.face.y0), 0u) << "the face's rightmost column";
    EXPECT_EQ(s_->click(r.face.x0, r.face.y1), 0u) << "the face's lowest row";
  }
}

// Canvas against the pictures: each light's picture at its place, and elsewhere the background,
// with the backdrop where the background is pure black.
void expect_drawn(const host::Session& s, host::Rgb backdrop, const uint32_t (&shown)[4]) {
  std::vector<ShownPicture> pictures;
  for (int i = 0; i < 4; ++i) pictures.push_back({shown[i], kSwitches[i].light_x, kSwitches[i].light_y});
  expect_canvas(s, backdrop, pictures);
}

TEST_F(ToggleSwitches, EachLightFollowsOnlyItsOwnVariablesRawValue) {
  const host::Rgb backdrop{10, 120, 200};
  s_->set_backdrop(backdrop);
  s_->install();
  s_->initialize();
  auto draw = [&] {
    s_->update();
    s_->generate();
    s_->draw();
  };
  draw();
  expect_drawn(*s_, backdrop, {kLightOff, kLightOff, kLightOff, kLightOff});
  for (int lit = 0; lit < 4; ++lit)
    for (double v : {1.0, 2.0, 65535.0}) {
      SCOPED_TRACE(::testing::Message() << kSwitches[lit].name << " at " << v);
      for (int i = 0; i < 4; ++i) s_->set_variable(kSwitches[i].token, i == lit ? v : 0.0);
      draw();
      EXPECT_EQ(icon(lit)->var.value, v) << "the host read the raw value";
      uint32_t shown[4] = {kLightOff, kLightOff, kLightOff, kLightOff};
      shown[lit] = kLightOn;
      expect_drawn(*s_, backdrop, shown);
    }
}

// The bitmap resource `id` of a built module, as stored in its file.
std::vector<uint8_t> bitmap_resource(const std::string& folder, uint32_t id) {
  const host::PeImage pe = host::PeImage::parse(read_all(module_path(built_module(folder).file_name)));
  const host::Resource* r = pe.resource(2, id);
  if (!r) return {};
  const auto data = pe.resource_data(*r);
  return {data.begin(), data.end()};
}

TEST(ToggleSwitchLights, AreTheAntiIcePanelsLightsByteForByte) {
  const bool anti_ice_built = std::any_of(std::begin(kBuiltModules), std::end(kBuiltModules),
                                        [](const BuiltModule& m) { return std::string(m.folder) == "anti_ice"; });
  if (!anti_ice_built) GTEST_SKIP() << "the anti-ice panel is not part of this build";
  for (uint32_t id : {kLightOff, kLightOn}) {
    SCOPED_TRACE(host::hex(id));
    const std::vector<uint8_t> toggle = bitmap_resource("toggle_switches", id);
    const std::vector<uint8_t> anti_ice = bitmap_resource("anti_ice", id);
    ASSERT_GT(toggle.size(), 40u + 1024u) << "a header, a palette and pixels";
    EXPECT_EQ(toggle, anti_ice);
  }
  EXPECT_NE(bitmap_resource("toggle_switches", kLightOff), bitmap_resource("toggle_switches", kLightOn));
}

}  // namespace
}  // namespace zel::test
