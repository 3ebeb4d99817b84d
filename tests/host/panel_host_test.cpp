// The panel host: the sample panel's seven gauges loaded at once and drawn over its window, each
// at its place and size; clicks routed to the gauge under the pointer; panel files that name what
// is not there refused with the line that names it.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "panel_host.h"
#include "module_builder.h"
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
       "panel.cfg:6: gauge00 (Zel.Anti_ice!Zel.Pump_switches): '"},
      {"malformed, every problem of the window said", panel_with("file=bg.bmp", "gauge00=Zel.Anti_ice, 0, 1.5\ngauge01=X, 1, y\n"),
       "panel.cfg:6: gauge00 y '1.5' is not a whole number; expected NAME, x, y[, width[, height[, PARAMETER]]]\n"},  // and the next line's
      {"no size", panel_with("", "gauge00=Zel.Anti_ice, 0, 0\n"), "panel.cfg:4: [Window00] has neither file= nor size_mm="},
      {"width alone, no bitmap", panel_with("size_mm=300", ""), "panel.cfg:5: size_mm gives the width alone"},
      {"no window made", "[Window Titles]\nWindow01=Overhead\n[Window01]\nfile=bg.bmp\n", "panel.cfg: the panel has no window to draw"},
      {"virtual cockpit alone", "[VCockpit01]\nsize_mm=10,10\ngauge00=Zel.Anti_ice, 0, 0\n",
       "panel.cfg: the panel has no window to draw (its gauges are placed on the virtual cockpit alone)"},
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
  {
    const std::string path = scratch.write("panel.cfg", panel_with("file=bg.bmp", "gauge00=Zel.Anti_ice!Zel.Pump_switches, 0, 0\n"));
    try {
      host::PanelHost::open(path, {.gauge_dirs = {modules_dir()}});
      ADD_FAILURE() << "opened";
    } catch (const host::HostError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr("Zel.Anti_ice.gau' holds no gauge 'Zel.Pump_switches'; its Linkage lists 'Zel.Anti_ice'"));
    }
  }
  // After every refusal the modules are unloaded: the next panel loads them again.
  const std::string good = scratch.write("panel.cfg", panel_with("file=bg.bmp", "gauge00=Zel.Anti_ice, 10, 20, 76\n"));
  auto p = host::PanelHost::open(good, {.gauge_dirs = {modules_dir()}});
  ASSERT_EQ(p->gauges().size(), 1u);
  EXPECT_EQ(p->gauges()[0].frame.width, 76);
  EXPECT_EQ(p->gauges()[0].frame.height, 60) << "width alone keeps the aspect ratio: 119 * 76 / 152 = 59.5";
}

// One module placed three times: each placement is a module of its own (a copy of the file),
// draws its own state from its own host variables and takes its own clicks; the copies go with
// the panel.
TEST(PanelFile, OneModulePlacedManyTimesKeepsEachPlacementApart) {
  const ScratchDir scratch;
  const std::string path = scratch.write("panel.cfg",
                                         "[Window Titles]\nWindow00=Pumps\n[Window00]\nBackground_color=40,60,80\nsize_mm=480,130\n"
                                         "gauge00=Zel.Pump_switches, 0, 0\ngauge01=Zel.Pump_switches, 160, 0\n"
                                         "gauge02=Zel.Pump_switches, 320, 0\n");
  {
    auto panel = host::PanelHost::open(path, {.gauge_dirs = {modules_dir()}});
    auto& g = panel->gauges();
    ASSERT_EQ(g.size(), 3u);
    EXPECT_NE(g[0].session->module(), g[1].session->module());
    EXPECT_NE(g[1].session->module(), g[2].session->module());
    EXPECT_NE(g[0].session->header(), g[1].session->header()) << "each placement has records of its own";
    for (auto& p : g) EXPECT_EQ(p.session->path(), g[0].file) << "messages name the module the panel names";
    // Only the middle placement's pumps are on.
    for (auto [t, v] : kMidFlight) g[1].session->set_variable(t, v);
    panel->install();
    panel->frame();
    EXPECT_FALSE(g[0].session->canvas() == g[1].session->canvas());
    EXPECT_EQ(g[0].session->canvas(), g[2].session->canvas());
    const host::PanelHit hit = panel->click(160 + 30, 90);
    ASSERT_EQ(hit.gauge, &g[1]);
    EXPECT_EQ(hit.event_id, 0x101bfu);
    EXPECT_EQ(g[1].session->events_sent(), std::vector<uint32_t>{0x101bf});
    EXPECT_TRUE(g[0].session->events_sent().empty());
    EXPECT_TRUE(g[2].session->events_sent().empty());
    panel->kill();
    EXPECT_EQ(panel->violations(), std::vector<std::string>{});
  }
  // Nothing is left of the copies' folder of this process.
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(temp) / "gaugehost-copies"))
    EXPECT_NE(e.path().filename().string().rfind(std::to_string(GetCurrentProcessId()) + "-", 0), 0u) << e.path();
}

// The folder of copies of a process that ended without removing it (it crashed) is removed by
// the next panel that makes copies; two gauges of one module are placed by their names; a
// module without relocations cannot be placed again.
TEST(PanelFile, CopiesOfACrashedRunGoGaugesAreChosenByNameAndAModuleWithoutRelocationsIsPlacedOnce) {
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  const auto root = std::filesystem::path(temp) / "gaugehost-copies";
  // Left by a process with an id no process has, and by one that had this process's id.
  const auto stale = root / "4000000000-1", reused = root / (std::to_string(GetCurrentProcessId()) + "-999");
  for (const auto& f : {stale, reused}) {
    std::filesystem::create_directories(f);
    std::ofstream(f / "Zel.Anti_ice~2.gau") << "left behind";
  }
  const ScratchDir scratch;
  ModuleOptions o;
  o.string_element = false;
  o.relocations = false;
  scratch.write("Fixed.gau", build_module(o).file);
  const std::string twice = "[Window Titles]\nWindow00=W\n[Window00]\nsize_mm=400,300\n"
                            "gauge00=Zel.Anti_ice, 0, 0\ngauge01=Zel.Anti_ice, 200, 0\n";
  host::PanelHost::open(scratch.write("panel.cfg", twice), {.gauge_dirs = {modules_dir()}});
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_FALSE(std::filesystem::exists(reused));

  // Two gauges of one module in one window, each by its name.
  o.relocations = true;
  o.second_gauge = "Zel.Second";
  scratch.write("Two.gau", build_module(o).file);
  {
    const std::string both = "[Window Titles]\nWindow00=W\n[Window00]\nsize_mm=400,300\n"
                             "gauge00=Two!Zel.Second, 0, 0\ngauge01=Two!Zel.Test_gauge, 200, 0\n";
    auto panel = host::PanelHost::open(scratch.write("both.cfg", both), {});
    ASSERT_EQ(panel->gauges().size(), 2u);
    EXPECT_STREQ(panel->gauges()[0].session->header()->name, "Zel.Second");
    EXPECT_STREQ(panel->gauges()[1].session->header()->name, "Zel.Test_gauge");
  }

  const std::string fixed = "[Window Titles]\nWindow00=W\n[Window00]\nsize_mm=400,300\ngauge00=Fixed, 0, 0\ngauge01=Fixed, 200, 0\n";
  try {
    host::PanelHost::open(scratch.write("fixed.cfg", fixed), {});
    ADD_FAILURE() << "opened";
  } catch (const host::PanelLineError& e) {
    EXPECT_EQ(e.line, 6);
    EXPECT_THAT(e.what(), ::testing::HasSubstr("fixed.cfg:6: gauge01 (Fixed): places Fixed again (gauge00 on line 5 places it "
                                               "first), but the module has no relocations"));
  }
}

// A window without a bitmap is its Background_color (black without one), pixel for pixel; a
// gauge placed unseen runs but draws nothing and takes no click.
TEST(PanelFile, AWindowWithoutABitmapIsItsColourAndAnUnseenGaugeDrawsNothing) {
  const ScratchDir scratch;
  const struct {
    const char* keys;
    host::Rgb colour;
  } cases[] = {{"Background_color=49,49,49\nsize_mm=300,200\n", {49, 49, 49}}, {"size_mm=300,200\n", {0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string path = scratch.write("panel.cfg", std::string("[Window Titles]\nWindow00=W\n[Window00]\n") + c.keys +
                                                            "gauge00=Zel.Anti_ice, 10, 10, 0, 0\n");
    auto panel = host::PanelHost::open(path, {.gauge_dirs = {modules_dir()}});
    panel->install();
    panel->frame();
    EXPECT_EQ(panel->picture(), host::Image(300, 200, c.colour));
    ASSERT_EQ(panel->gauges().size(), 1u);
    EXPECT_FALSE(panel->gauges()[0].session->canvas().empty()) << "the unseen gauge ran";
    EXPECT_EQ(panel->at(20, 20).gauge, nullptr);
    panel->kill();
  }
}

}  // namespace
}  // namespace zel::test
