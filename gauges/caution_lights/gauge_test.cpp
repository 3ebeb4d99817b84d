// The engine caution light panel as the host sees it: records, the three light callbacks, the
// variable bound at install, the help text, and the lights it draws.
#include <algorithm>
#include <map>

#include "test_support.h"

namespace zel::test {
namespace {

// Checks the caution light panel from its static records up to the pixels it paints. kLights is
// the reference table: its order is the child order of the gauge, so an index into it also picks a
// light's record, its variable token and its expected picture. The fixture opens the gauge; the
// tests then inspect the records, install it and look at the recorded service calls, try the mouse
// area, call the light callbacks directly, or run update, generate and draw and compare the
// canvas. Tests that need pictures, bindings or the mouse list install the gauge first.
enum class Kind { Turbine, Temp, Fuel };

// The six lights in child order.
struct Light {
  const char* name;
  Kind kind;
  // Id of picture 0; picture k has id bitmap_id + 3 * k, so the right fuel light uses 0x3000,
  // 0x3003 and 0x3006.
  uint32_t bitmap_id;
  int x;
  uint32_t token;
  // Three pictures run red, yellow, green; two run red, green, so index 1 means a different colour
  // on a turbine light.
  uint32_t picture_count;
  int width, height;  // of its pictures
};
// The order matters beyond this table: the turbine lights must stay at indices 4 and 5, because
// the failure checks name light(4), tree_[5] and tree_[6] outright.
constexpr Light kLights[] = {
    {"right fuel", Kind::Fuel, 0x3000, 490, 303, 3, 77, 75},
    {"left fuel", Kind::Fuel, 0x2080, 225, 304, 3, 76, 74},
    {"right temperature", Kind::Temp, 0x2050, 410, 179, 3, 79, 75},
    {"left temperature", Kind::Temp, 0x2030, 140, 144, 3, 80, 74},
    {"right turbine", Kind::Turbine, 0x1050, 326, 171, 2, 80, 75},
    {"left turbine", Kind::Turbine, 0x1030, 65, 136, 2, 73, 73},
};

class CautionLights : public GaugeTest {
 protected:
  // One background element plus the six lights makes seven elements, which is why light i is found
  // at tree_[i + 1].
  void SetUp() override { open("caution_lights", 1 + std::size(kLights)); }
  // Light `i` of kLights.
  IconElement* light(size_t i) const { return icon(i); }
};

TEST_F(CautionLights, RecordsAreThePanelsTables) {
  expect_header("Zel.Caution_lights", 40u, 0x1u);

  std::map<Kind, ValueCallback*> callback_of;
  for (size_t i = 0; i < std::size(kLights); ++i) {
    const Light& l = kLights[i];
    SCOPED_TRACE(l.name);
    const IconElement* e = light(i);
    EXPECT_EQ(e->header.kind, uint32_t{kIcon});
    EXPECT_EQ(e->header.bitmap_id, l.bitmap_id);
    EXPECT_EQ(e->header.x, l.x);
    EXPECT_EQ(e->header.y, 13);
    EXPECT_EQ(e->header.image_flags, 0x7u);
    EXPECT_EQ(e->var.token, l.token);
    // The first 4 bytes are the token just checked; everything after it, including the value, must
    // still be zero in the record.
    EXPECT_TRUE(all_zero(reinterpret_cast<const uint8_t*>(&e->var) + 4, sizeof e->var - 4));
    EXPECT_TRUE(all_zero(e->host_0, sizeof e->host_0));
    EXPECT_TRUE(all_zero(e->host_1, sizeof e->host_1));
    EXPECT_EQ(e->picture_count, l.picture_count);
    ASSERT_NE(e->value_callback, nullptr);
    // One callback per kind of light, shared by its left and right light.
    ValueCallback* first_of_kind = callback_of.emplace(l.kind, e->value_callback).first->second;
    // emplace keeps an entry that is already there, so the first light of a kind sets the callback
    // and the second is compared with it.
    EXPECT_EQ(e->value_callback, first_of_kind) << "the left and right light share one callback";
    if (l.kind == Kind::Turbine) {
      ASSERT_NE(e->header.failures, nullptr);
      // Compares the pointers, not the contents: two equal but separate lists would fail here.
      EXPECT_EQ(e->header.failures, light(4)->header.failures) << "one list for both turbine lights";
      const FailureList& f = *e->header.failures;
      EXPECT_EQ(f.failure, 1u);
      EXPECT_EQ(f.action, 3u);
      EXPECT_TRUE(all_zero(f.end, sizeof f.end));
    } else {
      EXPECT_EQ(e->header.failures, nullptr);
    }
  }
  // Must come before the lookups below, since operator[] on a missing kind would insert a null
  // callback instead of reporting it.
  ASSERT_EQ(callback_of.size(), 3u);
  EXPECT_NE(callback_of[Kind::Turbine], callback_of[Kind::Temp]);
  EXPECT_NE(callback_of[Kind::Temp], callback_of[Kind::Fuel]);
  EXPECT_NE(callback_of[Kind::Fuel], callback_of[Kind::Turbine]);

  // Seen on the panel the lights stand left to right without overlapping.
  s_->install();
  // Horizontal extent of each light as start and one past the end; the width comes from the
  // installed picture 0, hence the install above.
  std::vector<std::pair<int, int>> spans;
  for (size_t i = 0; i < std::size(kLights); ++i)
    spans.push_back({light(i)->header.x, light(i)->header.x + s_->picture(kLights[i].bitmap_id)->image.width()});
  std::sort(spans.begin(), spans.end());
  // Touching is allowed, overlap is not. Left turbine ends at 65 + 73 = 138 and left temperature
  // starts at 140; the tightest pair is right temperature, 410 + 79 = 489, against right fuel at
  // 490.
  for (size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);

  // The host reads the shared failure list from the two turbine lights.
  ASSERT_EQ(s_->failure_lists().size(), 2u);
  for (auto& [element, list] : s_->failure_lists()) {
    EXPECT_TRUE(element == tree_[5] || element == tree_[6]);
    EXPECT_EQ(list.failure, 1u);
    EXPECT_EQ(list.action, 3u);
  }
}

TEST_F(CautionLights, InstallBindsTheExtraVariableSecondAndNothingElseTouchesIt) {
  s_->install(7);
  ASSERT_EQ(s_->bound_vars().size(), 1u);
  const ModuleVar* extra = s_->bound_vars()[0];
  EXPECT_EQ(extra->token, 61u);
  EXPECT_TRUE(all_zero(reinterpret_cast<const uint8_t*>(extra) + 4, sizeof *extra - 4));
  // The size is asserted first so that the fixed indices below exist. The extra variable has to be
  // bound between installing the elements and installing the mouse rectangles.
  ASSERT_EQ(s_->calls().size(), 4u);
  EXPECT_EQ(s_->calls()[0].slot, uint32_t{kElementsInstall});
  EXPECT_EQ(s_->calls()[1], (host::ServiceCall{kModuleVarBind, {word(extra)}}));
  EXPECT_EQ(s_->calls()[2].slot, uint32_t{kMouseRectsInstall});
  EXPECT_EQ(s_->calls()[3].slot, uint32_t{kMouseRectsRegister});

  // Drops the install calls, so that a bind seen below can only come from a later phase.
  s_->clear_calls();
  s_->initialize();
  s_->update();
  s_->generate();
  s_->draw();
  s_->query();
  s_->kill();
  ASSERT_EQ(s_->calls().size(), 7u);
  for (const host::ServiceCall& c : s_->calls()) {
    SCOPED_TRACE(host::service_name(c.slot));
    EXPECT_NE(c.slot, uint32_t{kModuleVarBind});
    // Looks for the variable's address in the arguments of each later call, which would show it
    // being passed to a service again.
    for (uint32_t a : c.args) EXPECT_NE(a, word(extra));
  }
  EXPECT_EQ(s_->bound_vars().size(), 1u) << "bound once, at install";
}

TEST_F(CautionLights, WholeGaugeOffersItsHelpIdAndNoClickSendsAnything) {
  s_->install();
  const MouseRect* list = installed_mouse_list(*s_);
  ASSERT_NE(list, nullptr);
  const MouseEntry expected[] = {
      {kMouseParent, {0, 0, 0, 0}, -1, 0xa13b, 0, 0},
      {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseEndOfList, {0, 0, 0, 0}, -1, 0, 0, 0},
  };
  expect_mouse_list(list, expected);

  // The four corners of the 630 by 103 strip come first, so the last valid column is 629 and the
  // last valid row 102.
  const std::pair<int, int> inside[] = {{0, 0}, {629, 0}, {0, 102}, {629, 102}, {100, 50}, {315, 50}, {600, 20}};
  for (auto [x, y] : inside) {
    SCOPED_TRACE(::testing::Message() << "at " << x << ", " << y);
    EXPECT_EQ(s_->help_at(x, y), 0xa13bu);
    EXPECT_EQ(s_->click(x, y), 0u);
  }
  for (auto [x, y] : {std::pair{630, 50}, std::pair{300, 103}, std::pair{-1, 0}})
    EXPECT_EQ(s_->help_at(x, y), 0u) << "outside the gauge at " << x << ", " << y;
  // Covers the clicks made above: none of them may have sent an event.
  EXPECT_TRUE(s_->events_sent().empty());
}

// A light callback called the way the host calls it, under the x87 control word `cw`, with the
// exception flags cleared first: the result, and whether it raised the invalid-operation flag.
struct Outcome {
  double result;
  bool raised_invalid;
};
Outcome call_light(ValueCallback* cb, ModuleVar* var, uint16_t cw) {
  // The x87 exception flags are sticky: one left set by earlier arithmetic would otherwise be
  // taken for the callback's own.
  asm volatile("fnclex");
  const host::ProbeOutcome o =
      host::probe_call({reinterpret_cast<const void*>(cb), {word(var)}, host::Returns::Double, cw});
  EXPECT_EQ(o.faults, std::vector<std::string>{});
  // Bit 0 of the x87 status word is the invalid-operation flag.
  return {o.result, (o.raw.status_after & 1) != 0};
}

TEST_F(CautionLights, LightCallbacksDecideOnStrictThresholdsInTheirOrder) {
  // The smallest positive double, used to probe just either side of zero.
  const double kMin = 4.9406564584124654e-324;
  // Gives the very next double, so that a strict comparison can be told from one that includes the
  // threshold: exactly 17860 is still yellow, the next double above it is red.
  auto up = [](double v) { return std::nextafter(v, INFINITY); };
  auto down = [](double v) { return std::nextafter(v, -INFINITY); };
  struct Case {
    Kind kind;
    double v, expected;
  } cases[] = {
      // Turbine: the value itself inside 0..3276, the nearer bound outside, 0 for not-a-number.
      {Kind::Turbine, 0.0, 0.0},
      {Kind::Turbine, -0.0, -0.0},
      {Kind::Turbine, 1.0, 1.0},
      {Kind::Turbine, 0.5, 0.5},
      {Kind::Turbine, kMin, kMin},
      {Kind::Turbine, down(3276.0), down(3276.0)},
      {Kind::Turbine, 3276.0, 3276.0},
      {Kind::Turbine, up(3276.0), 3276.0},
      {Kind::Turbine, 1e300, 3276.0},
      {Kind::Turbine, INFINITY, 3276.0},
      {Kind::Turbine, -kMin, 0.0},
      {Kind::Turbine, -0.5, 0.0},
      {Kind::Turbine, -INFINITY, 0.0},
      {Kind::Turbine, NAN, 0.0},
      {Kind::Turbine, -NAN, 0.0},
      // Temperature: red above 17860, yellow above 14500, green otherwise.
      {Kind::Temp, up(17860.0), 0.0},
      {Kind::Temp, 17860.0, 1.0},
      {Kind::Temp, down(17860.0), 1.0},
      {Kind::Temp, up(14500.0), 1.0},
      {Kind::Temp, 14500.0, 2.0},
      {Kind::Temp, down(14500.0), 2.0},
      {Kind::Temp, 1e300, 0.0},
      {Kind::Temp, INFINITY, 0.0},
      {Kind::Temp, 0.0, 2.0},
      {Kind::Temp, -1.0, 2.0},
      {Kind::Temp, -INFINITY, 2.0},
      {Kind::Temp, NAN, 2.0},
      {Kind::Temp, -NAN, 2.0},
      // Fuel: green above 50, yellow above 20, red otherwise.
      {Kind::Fuel, 50.5, 2.0},
      {Kind::Fuel, up(50.0), 2.0},
      {Kind::Fuel, 50.0, 1.0},
      {Kind::Fuel, down(50.0), 1.0},
      {Kind::Fuel, 20.5, 1.0},
      {Kind::Fuel, up(20.0), 1.0},
      {Kind::Fuel, 20.0, 0.0},
      {Kind::Fuel, down(20.0), 0.0},
      {Kind::Fuel, INFINITY, 2.0},
      {Kind::Fuel, 0.0, 0.0},
      {Kind::Fuel, -1.0, 0.0},
      {Kind::Fuel, -INFINITY, 0.0},
      {Kind::Fuel, NAN, 0.0},
      {Kind::Fuel, -NAN, 0.0},
  };
  for (size_t i = 0; i < std::size(kLights); ++i) {
    IconElement* e = light(i);
    for (const Case& c : cases) {
      if (c.kind != kLights[i].kind) continue;
      // Repeats each case under every listed control word, so the result may not depend on the x87
      // rounding or precision settings in force.
      for (uint16_t cw : all_control_words()) {
        SCOPED_TRACE(::testing::Message() << kLights[i].name << ", v = " << c.v << ", control word " << std::hex << cw);
        // Written straight into the record, so the callback is tested without the host's variable
        // update.
        e->var.value = c.v;
        const Outcome o = call_light(e->value_callback, &e->var, cw);
        // Compares bits because == treats -0.0 and 0.0 as equal, while the turbine cases expect
        // -0.0 to come back unchanged and the tiny negative value to become +0.0.
        EXPECT_TRUE(same_bits(o.result, c.expected)) << "got " << o.result;
        // Quiet comparisons: a value that is not a number never raises invalid-operation.
        EXPECT_FALSE(o.raised_invalid);
      }
    }
    // Puts back the zero that the records test expects after the token.
    e->var.value = 0.0;
  }
}

// The pictures a state shows, by light (child order), as picture indices.
struct State {
  const char* name;
  double value[std::size(kLights)];  // by light, in child order
  // Written as picture indices, not callback results. A turbine callback returns the value itself,
  // so 0.5 is expected to show picture 0 and 3276 to show picture 1, the last one.
  uint32_t picture[std::size(kLights)];
};

TEST_F(CautionLights, DrawsEachLightInTheColourItsVariableSelects) {
  // A backdrop that no picture holds: any pixel left unpainted would show it.
  const host::Rgb backdrop{255, 0, 255};
  s_->set_backdrop(backdrop);
  // Values by light: right fuel, left fuel, right temp, left temp, right turbine, left turbine.
  const State states[] = {
      {"all green", {80, 80, 9000, 9000, 1, 1}, {2, 2, 2, 2, 1, 1}},
      {"all red", {10, 10, 19000, 19000, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {"all yellow or red", {35, 35, 16000, 16000, 0.5, 0}, {1, 1, 1, 1, 0, 0}},
      {"mixed", {10, 35, 9000, 16000, 0, 1}, {0, 1, 2, 1, 0, 1}},
      {"far out", {1e9, -1e9, -1e9, 1e9, 1e9, -1e9}, {2, 0, 2, 0, 1, 0}},
      {"thresholds", {50, 20, 17860, 14500, 3276, 0}, {1, 0, 1, 2, 1, 0}},
  };
  s_->install();
  s_->initialize();
  const host::Image& bg = s_->picture(0x1000)->image;
  ASSERT_EQ(bg.width(), 630);
  ASSERT_EQ(bg.height(), 103);
  for (const State& st : states) {
    SCOPED_TRACE(st.name);
    // Values go in by token and pass through the whole update, generate, draw sequence; nothing is
    // written into the records here.
    for (size_t i = 0; i < std::size(kLights); ++i) s_->set_variable(kLights[i].token, st.value[i]);
    s_->update();
    s_->generate();
    s_->draw();
    const host::Image& canvas = s_->canvas();
    ASSERT_EQ(canvas.width(), 630);
    ASSERT_EQ(canvas.height(), 103);
    // One flag per strip pixel, row by row at y * 630 + x, marking what a light has accounted for.
    // It is rebuilt for each state.
    std::vector<bool> covered(630 * 103);
    for (size_t i = 0; i < std::size(kLights); ++i) {
      const Light& l = kLights[i];
      SCOPED_TRACE(l.name);
      // With 35 on the left fuel light the state expects index 1, so the picture compared is
      // 0x2080 + 3 = 0x2083.
      const host::Image& pic = s_->picture(l.bitmap_id + 3 * st.picture[i])->image;
      for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
          ASSERT_EQ(canvas.at(l.x + x, 13 + y), pic.at(x, y)) << x << "," << y;
          covered[(13 + y) * 630 + l.x + x] = true;
        }
    }
    // Everywhere else the strip itself, every pixel painted.
    for (int y = 0; y < 103; ++y)
      for (int x = 0; x < 630; ++x)
        if (!covered[y * 630 + x]) ASSERT_EQ(canvas.at(x, y), bg.at(x, y)) << x << "," << y;
  }
}

TEST_F(CautionLights, EachLightsPicturesAreItsLegendInRedThenYellowThenGreen) {
  s_->install();
  const host::Rgb red{255, 0, 0}, yellow{255, 255, 0}, green{0, 255, 0};
  for (const Light& l : kLights) {
    SCOPED_TRACE(l.name);
    std::vector<host::Rgb> colours = {red, yellow, green};
    // Without yellow in the list, index 1 of a turbine light is green.
    if (l.picture_count == 2) colours = {red, green};
    const host::Image& first = s_->picture(l.bitmap_id)->image;
    for (uint32_t k = 0; k < l.picture_count; ++k) {
      const host::Dib* d = s_->picture(l.bitmap_id + 3 * k);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->bits_per_pixel, 8);
      // Sizes are asserted before the pixel loop because it reads this picture at coordinates
      // taken from picture 0.
      ASSERT_EQ(d->image.width(), l.width);
      ASSERT_EQ(d->image.height(), l.height);
      // The legend stands where picture 0's red stands and is the only thing that changes.
      int legend = 0;
      for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
          const host::Rgb p = d->image.at(x, y);
          ASSERT_NE(p, host::kPureBlack) << x << "," << y;
          // Picture 0 serves as the mask: where it is red, picture k must hold its own colour, and
          // elsewhere it must match picture 0 exactly. Red outside the legend would therefore be
          // counted as legend.
          if (first.at(x, y) == red) {
            ASSERT_EQ(p, colours[k]) << "picture " << k << " at " << x << "," << y;
            ++legend;
          } else {
            ASSERT_EQ(p, first.at(x, y)) << "picture " << k << " at " << x << "," << y;
          }
        }
      // Keeps the comparison meaningful: with no red in picture 0, identical pictures without a
      // legend would pass the loop.
      EXPECT_GT(legend, 100) << "picture " << k;
    }
  }
}

}  // namespace
}  // namespace zel::test
