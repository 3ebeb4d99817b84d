// The panel host: the sample panel's seven gauges loaded at once and drawn over its window, each
// at its place and size; clicks routed to the gauge under the pointer; panel files that name what
// is not there refused with the line that names it.
#include <fstream>
#include <iterator>

#include "panel_host.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace zel::test {
namespace {

std::string sample_panel() { return module_path("..\\panels\\zel\\panel.cfg"); }
std::string modules_dir() { return module_path(""); }

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Mid-flight values for every gauge: switches and lights on, pointers off centre, heading 090.
const std::pair<uint32_t, double> kMidFlight[] = {
    {130, 1},    {165, 1},     {141, 1},    {11, 1},     {14, 1},    {136, 5000}, {171, 1},
    {144, 2000}, {304, 100},   {312, 9000}, {310, -4000}, {315, 2000}, {319, 8000}, {83, 90},
};

// Over a window background of one colour, every gauge placed at its own size shows exactly what
// `render --backdrop` of that colour draws for it; the one placed smaller keeps its mean colour.
TEST(SamplePanel, GaugesAtTheirOwnSizeAreTheirOwnRenderOverTheWindow) {
  const host::Rgb colour{90, 30, 120};
  const ScratchDir scratch;
  scratch.write("panel.cfg", read_text(sample_panel()));
  scratch.write_bmp("zel_panel.bmp", 1130, 500, colour);

  // Each gauge alone first: a module serves one placed gauge at a time.
  const host::PanelConfig cfg = host::read_panel_config(scratch.path("panel.cfg"));
  ASSERT_EQ(cfg.windows.size(), 1u);
  ASSERT_EQ(cfg.windows[0].gauges.size(), 7u);
  std::vector<host::Image> alone;
  for (const host::PanelGaugeLine& g : cfg.windows[0].gauges) {
    auto s = host::Session::open(modules_dir() + g.module + ".gau");
    for (auto [t, v] : kMidFlight) s->set_variable(t, v);
    s->set_backdrop(colour);
    s->show();
    alone.push_back(s->canvas());
  }

  auto panel = host::PanelHost::open(scratch.path("panel.cfg"), {.gauge_dirs = {modules_dir()}});
  for (auto [t, v] : kMidFlight) panel->set_variable(t, v);
  panel->install();
  panel->frame();
  const host::Image& window = panel->picture();
  ASSERT_EQ(window.width(), 1130);
  ASSERT_EQ(window.height(), 500);
  int scaled = 0;
  for (size_t i = 0; i < panel->gauges().size(); ++i) {
    const host::PlacedGauge& g = panel->gauges()[i];
    const host::GaugeFrame& f = g.frame;
    SCOPED_TRACE(g.line->key + " " + g.line->module);
    ASSERT_EQ(f.own_width, alone[i].width());
    ASSERT_EQ(f.own_height, alone[i].height());
    if (f.width == f.own_width && f.height == f.own_height) {
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
          ASSERT_EQ(window.at(f.x + x, f.y + y), alone[i].at(x, y)) << "gauge pixel " << x << "," << y;
      continue;
    }
    ++scaled;
    // Area averaging spreads every source pixel over the same share of the result.
    auto mean = [](const host::Image& im, int x0, int y0, int w, int h) {
      double sum[3] = {};
      for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) sum[0] += im.at(x, y).r, sum[1] += im.at(x, y).g, sum[2] += im.at(x, y).b;
      return std::array<double, 3>{sum[0] / (w * h), sum[1] / (w * h), sum[2] / (w * h)};
    };
    const auto placed = mean(window, f.x, f.y, f.width, f.height);
    const auto own = mean(alone[i], 0, 0, f.own_width, f.own_height);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(placed[c], own[c], 0.6) << "channel " << c;
  }
  EXPECT_EQ(scaled, 1) << "the sample panel scales the compass";
  panel->kill();
  EXPECT_EQ(panel->violations(), std::vector<std::string>{});
}

// A point of the window finds the gauge drawn there and its own pixel under the point.
TEST(SamplePanel, ClicksGoToTheGaugeUnderThePointer) {
  auto panel = host::PanelHost::open(sample_panel(), {.gauge_dirs = {modules_dir()}});
  panel->install();
  struct Case {
    int x, y;
    const char* gauge;  // null: none
    uint32_t event, help;
  } cases[] = {
      {528 + 30, 366 + 90, "gauge05", 0x101bf, 0},   // pump switches: left switch, ON end
      {528 + 30, 366 + 60, "gauge05", 0x101c3, 0},   // its OFF end
      {976 + 30, 136 + 60, "gauge04", 0x10018, 0},   // toggle switches: strobe
      {700 + 40, 366 + 60, "gauge06", 0x10023, 0},   // de-ice, over both lights
      {24 + 100, 136 + 100, "gauge01", 0, 0xa50e},   // the compass, scaled: its one help id
      {250 + 300, 10 + 50, "gauge00", 0, 0xa13b},    // caution lights
      {1000, 20, nullptr, 0, 0},                     // the glareshield beside the caution lights
      {5, 495, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const host::PanelHit at = panel->at(c.x, c.y);
    if (!c.gauge) {
      EXPECT_EQ(at.gauge, nullptr);
      continue;
    }
    ASSERT_NE(at.gauge, nullptr);
    EXPECT_EQ(at.gauge->line->key, c.gauge);
    EXPECT_EQ(at.help_id, c.help);
    const host::PanelHit hit = panel->click(c.x, c.y);
    EXPECT_EQ(hit.event_id, c.event);
    if (c.event) EXPECT_EQ(hit.gauge->session->events_sent().back(), c.event);
  }
  // The scaled compass: window point to gauge pixel by its scale (200 of 260 columns).
  const host::PanelHit h = panel->at(24 + 199, 136 + 203);
  EXPECT_EQ(h.gauge_x, 258);
  EXPECT_EQ(h.gauge_y, 263);
  panel->kill();
  EXPECT_EQ(panel->violations(), std::vector<std::string>{});
}

// Panel files that name what is not there: each refused with its file and line, and what the
// line names.
TEST(PanelFile, WhatIsNotThereIsRefusedWithItsLine) {
  const ScratchDir scratch;
  scratch.write_bmp("bg.bmp", 400, 300, {60, 60, 60});
  auto panel_with = [&](const std::string& window, const std::string& gauges) {
    return "[Window Titles]\nWindow00=Main\n\n[Window00]\n" + window + "\n" + gauges;
  };
  struct Case {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"module missing", panel_with("file=bg.bmp", "gauge00=Zel.Anti_ice, 0, 0\ngauge01=Zel.Nothing, 0, 0\n"),
       "panel.cfg:7: gauge01 (Zel.Nothing): no Zel.Nothing.gau in"},
      {"bitmap missing", panel_with("file=none.bmp", "gauge00=Zel.Anti_ice, 0, 0\n"),
       "panel.cfg:5: the window's background: bitmap '"},
      {"gauge name", panel_with("file=bg.bmp", "gauge00=Zel.Anti_ice!Zel.Pump_switches, 0, 0\n"),
       "panel.cfg:6: gauge00 (Zel.Anti_ice): the module holds the gauge 'Zel.Anti_ice', not 'Zel.Pump_switches'"},
      {"placed twice", panel_with("file=bg.bmp", "gauge00=Zel.Anti_ice, 0, 0\ngauge01=Zel.Anti_ice, 200, 0\n"),
       "panel.cfg:7: gauge01 places Zel.Anti_ice a second time (gauge00 on line 6 places it first)"},
      {"malformed", panel_with("file=bg.bmp", "gauge00=Zel.Anti_ice, 0\n"),
       "panel.cfg:6: gauge00 has 2 fields; expected NAME, x, y[, width[, height]]"},
      {"no section", "[Window Titles]\nWindow00=Main\nWindow01=Overhead\n[Window00]\nfile=bg.bmp\n",
       "panel.cfg:3: Window01 has no [Window01] section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = scratch.write("panel.cfg", c.text);
    try {
      host::PanelHost::open(path, {.gauge_dirs = {modules_dir()}});
      ADD_FAILURE() << "opened";
    } catch (const host::HostError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.says));
    }
  }
  // After every refusal the modules are unloaded: the next panel loads them again.
  const std::string good = scratch.write("panel.cfg", panel_with("file=bg.bmp", "gauge00=Zel.Anti_ice, 10, 20, 76\n"));
  auto p = host::PanelHost::open(good, {.gauge_dirs = {modules_dir()}});
  ASSERT_EQ(p->gauges().size(), 1u);
  EXPECT_EQ(p->gauges()[0].frame.width, 76);
  EXPECT_EQ(p->gauges()[0].frame.height, 60) << "width alone keeps the aspect ratio: 119 * 76 / 152 = 59.5";
}

}  // namespace
}  // namespace zel::test
