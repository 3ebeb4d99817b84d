// The panel configuration file as the host reads it, and the window as it lays gauges out.
#include <gtest/gtest.h>

#include "device_names.h"
#include "errors.h"
#include "panel_config.h"
#include "panel_window.h"

namespace zel::host {
namespace {

TEST(PanelConfig, ReadsWindowsGaugesAndKeepsWhatItDoesNotUse) {
  const PanelConfig cfg = parse_panel_config(
      "// a comment line\n"
      "[WINDOW TITLES]\n"
      "window00=Main Panel   // trailing comment\n"
      "Window01=Overhead\n"
      "Version=2\n"
      "\n"
      "[Window01]\n"
      "FILE=over.bmp\n"
      "gauge00=Zel.Anti_ice.gau, -4, 7\n"
      "\r\n"
      "[window00]\n"
      "file=main.bmp\n"
      "Size_MM=1130, 500\n"
      "position=7\n"
      "visible=1\n"
      "ident=MAIN_PANEL\n"
      "gauge02=Zel.Pump_switches, 10, 20, 76\n"
      "gauge00=Zel.Blank_switches!Zel.Blank_switches., 1, 2, 300, 100\n"
      "render_3d=1\n"
      "[Vcockpit01]\n"
      "file=vc.bmp\n",
      "p.cfg");
  ASSERT_EQ(cfg.windows.size(), 2u);
  const PanelWindow& main = cfg.windows[0];
  EXPECT_EQ(main.number, 0);
  EXPECT_EQ(main.title, "Main Panel");
  EXPECT_EQ(main.file, "main.bmp");
  EXPECT_EQ(main.design_width, 1130);
  EXPECT_EQ(main.design_height, 500);
  EXPECT_EQ(main.ident, "MAIN_PANEL");
  EXPECT_EQ(main.position, "7");
  ASSERT_EQ(main.gauges.size(), 2u);
  // In the order of their numbers, not of their lines.
  EXPECT_EQ(main.gauges[0].key, "gauge00");
  EXPECT_EQ(main.gauges[0].module, "Zel.Blank_switches");
  EXPECT_EQ(main.gauges[0].gauge, "Zel.Blank_switches.");
  EXPECT_EQ(main.gauges[0].width, 300);
  EXPECT_EQ(main.gauges[0].height, 100);
  EXPECT_EQ(main.gauges[0].line, 18);
  EXPECT_EQ(main.gauges[1].module, "Zel.Pump_switches");
  EXPECT_EQ(main.gauges[1].width, 76);
  EXPECT_FALSE(main.gauges[1].height.has_value());
  const PanelWindow& over = cfg.windows[1];
  EXPECT_EQ(over.file, "over.bmp");
  EXPECT_FALSE(over.design_width.has_value());
  ASSERT_EQ(over.gauges.size(), 1u);
  EXPECT_EQ(over.gauges[0].module, "Zel.Anti_ice") << "a .gau ending is dropped";
  EXPECT_EQ(over.gauges[0].x, -4);
  ASSERT_EQ(cfg.unused.size(), 3u);
  EXPECT_EQ(cfg.unused[0].key, "Version");
  EXPECT_EQ(cfg.unused[1].key, "render_3d");
  EXPECT_EQ(cfg.unused[2].section, "Vcockpit01");
  EXPECT_EQ(cfg.unused[2].key, "");

  EXPECT_EQ(select_window(cfg, 1, {}).title, "Overhead");
  EXPECT_EQ(select_window(cfg, {}, "main_panel").number, 0);
  EXPECT_EQ(select_window(cfg, {}, {}).number, 0);
  EXPECT_THROW(select_window(cfg, 5, {}), FormatError);
}

TEST(PanelConfig, BadFilesSayWhereAndWhatWasExpected) {
  const std::string head = "[Window Titles]\nWindow00=Main\n[Window00]\nfile=bg.bmp\n";  // lines 1 to 4
  struct Case {
    std::string text;
    const char* says;
  } cases[] = {
      {head + "gauge00=Zel.Anti_ice, 10\n", "p.cfg:5: gauge00 has 2 fields; expected NAME, x, y[, width[, height]]"},
      {head + "gauge00=Zel.Anti_ice, 1, 2, 3, 4, 5\n", "p.cfg:5: gauge00 has 6 fields"},
      {head + "gauge00=Zel.Anti_ice, ten, 2\n", "p.cfg:5: gauge00 x 'ten' is not a whole number"},
      {head + "gauge00=Zel.Anti_ice, 1, 2, 0\n", "p.cfg:5: gauge00 width 0 is not positive"},
      {head + "gauge00=Zel.Anti_ice, 1, 2, 30, -1\n", "p.cfg:5: gauge00 height -1 is not positive"},
      {head + "gauge00=, 1, 2\n", "p.cfg:5: gauge00 names no module"},
      {head + "gauge00=Zel.Anti_ice!, 1, 2\n", "p.cfg:5: gauge00 names no gauge after '!'"},
      {head + "gauge00=A, 1, 2\nGAUGE00=B, 1, 2\n", "p.cfg:6: [Window00] gives GAUGE00 a second time (first on line 5)"},
      {head + "size_mm=100\n", "p.cfg:5: size_mm '100' is not two numbers"},
      {head + "size_mm=0,10\n", "p.cfg:5: size_mm 0,10 is not a positive size"},
      {head + "just words\n", "p.cfg:5: 'just words' is neither a section header nor a KEY=VALUE line"},
      {head + "[Broken\n", "p.cfg:5: '[Broken' is not a section header"},
      {"file=a.bmp\n[Window Titles]\n", "p.cfg:1: 'file=a.bmp' stands before the first section"},
      {"[Window00]\nfile=a.bmp\n", "p.cfg:1: no [Window Titles] section"},
      {"[Window Titles]\nWindow00=Main\nWindow01=Other\n[Window00]\nfile=a.bmp\n", "p.cfg:3: Window01 has no [Window01] section"},
      {"[Window Titles]\nWindow00=Main\n[Window00]\nident=X\n", "p.cfg:3: [Window00] has no file= line"},
      {head + "[window00]\n", "p.cfg:5: section [window00] stands a second time (first on line 3)"},
      {"[Window Titles]\nWindow00=A\nwindow00=B\n[Window00]\nfile=a.bmp\n", "p.cfg:3: window00 is named a second time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_panel_config(c.text, "p.cfg");
      ADD_FAILURE() << "read";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(PanelWindow, PlacedSizeAndTheGaugePixelUnderAPoint) {
  EXPECT_EQ(place_gauge(5, 6, 260, 265, {}, {}).width, 260);
  const GaugeFrame by_width = place_gauge(24, 136, 260, 265, 200, {});
  EXPECT_EQ(by_width.height, 204) << "265 * 200 / 260 = 203.8";
  const GaugeFrame both = place_gauge(0, 0, 100, 50, 30, 90);
  EXPECT_EQ(both.width, 30);
  EXPECT_EQ(both.height, 90);
  EXPECT_TRUE(by_width.holds(24, 136));
  EXPECT_TRUE(by_width.holds(223, 339));
  EXPECT_FALSE(by_width.holds(224, 200));
  EXPECT_FALSE(by_width.holds(100, 340));
  EXPECT_EQ(by_width.gauge_x(24), 0);
  EXPECT_EQ(by_width.gauge_x(223), 258);  // 199 * 260 / 200
  EXPECT_EQ(by_width.gauge_y(339), 263);  // 203 * 265 / 204
}

TEST(PanelWindow, ResamplingAveragesAreasAndCopiesAtTheSameSize) {
  Image src(4, 2);
  const Rgb a{0, 0, 0}, b{200, 100, 40};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) src.set(x, y, (x + y) % 2 ? b : a);
  EXPECT_EQ(resample(src, 4, 2), src);
  const Image half = resample(src, 2, 1);
  EXPECT_EQ(half.at(0, 0), (Rgb{100, 50, 20}));
  EXPECT_EQ(half.at(1, 0), (Rgb{100, 50, 20}));
  // Three columns from four, each a third wider than a source column: the first is column 0
  // and a third of column 1, the middle one two thirds each of columns 1 and 2.
  Image row(4, 1);
  row.set(0, 0, {30, 0, 0});
  row.set(1, 0, {66, 0, 0});
  row.set(2, 0, {90, 0, 0});
  row.set(3, 0, {126, 0, 0});
  const Image three = resample(row, 3, 1);
  EXPECT_EQ(three.at(0, 0).r, 39);  // (30 + 66 / 3) * 3 / 4
  EXPECT_EQ(three.at(1, 0).r, 78);  // (66 + 90) * 2 / 3 * 3 / 4
  EXPECT_EQ(three.at(2, 0).r, 117);  // (90 / 3 + 126) * 3 / 4
}

// Two source pixels averaged into one: a mean that falls on a half goes up (away from zero), at
// either end of the channel's range and between.
TEST(PanelWindow, AnAverageOnAHalfRoundsUp) {
  const struct {
    uint8_t a, b, mean;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {100, 101, 101}, {127, 128, 128}, {254, 255, 255},
               {255, 255, 255}, {0, 255, 128}, {10, 20, 15}};
  for (const auto& c : cases) {
    Image pair(2, 1);
    pair.set(0, 0, {c.a, c.b, c.a});
    pair.set(1, 0, {c.b, c.a, c.b});
    EXPECT_EQ(resample(pair, 1, 1).at(0, 0), (Rgb{c.mean, c.mean, c.mean})) << int(c.a) << " and " << int(c.b);
  }
}

TEST(PanelWindow, AGaugeShowsTheWindowWhereItIsNotPainted) {
  const Rgb under{10, 20, 30}, ink{250, 250, 250};
  Image gauge(2, 2, ink);
  const std::vector<uint8_t> painted = {1, 0, 1, 0};  // the left column only
  // At its own size: painted pixels copied, the others left alone.
  Image window(4, 4, under);
  lay_gauge(window, gauge, painted, place_gauge(1, 1, 2, 2, {}, {}));
  EXPECT_EQ(window.at(1, 1), ink);
  EXPECT_EQ(window.at(2, 1), under);
  EXPECT_EQ(window.at(0, 0), under);
  // Shrunk to one pixel: half painted, half the window.
  Image small(3, 3, under);
  lay_gauge(small, gauge, painted, place_gauge(1, 1, 2, 2, 1, 1));
  EXPECT_EQ(small.at(1, 1), (Rgb{130, 135, 140}));
  EXPECT_EQ(small.at(0, 0), under);
  // Placed partly outside the window: clipped, not wrapped.
  Image edge(2, 2, under);
  lay_gauge(edge, gauge, {}, place_gauge(1, 1, 2, 2, 4, 4));
  EXPECT_EQ(edge.at(1, 1), ink);
  EXPECT_EQ(edge.at(0, 0), under);
}

// A gauge laid again and again through one GaugeLayer, as the live window lays it at every frame:
// each frame must come out as lay_gauge lays it afresh, whatever changed since the frame before.
TEST(PanelWindow, AGaugeLaidFrameAfterFrameComesOutAsLaidAfresh) {
  struct Frame {
    const char* what;
    int own_w, own_h;           // the gauge's size
    int x, y, width, height;    // where it is placed
    bool repaint, remask, under_changes, all_painted = false;
  };
  const Frame frames[] = {
      {"first", 26, 27, 3, 4, 20, 21, false, false, false},
      {"nothing changed", 26, 27, 3, 4, 20, 21, false, false, false},
      {"a corner of the gauge drawn again", 26, 27, 3, 4, 20, 21, true, false, false},
      {"the painted mask changed", 26, 27, 3, 4, 20, 21, false, true, false},
      {"the window under it changed", 26, 27, 3, 4, 20, 21, false, false, true},
      {"all three", 26, 27, 3, 4, 20, 21, true, true, true},
      {"every pixel painted", 26, 27, 3, 4, 20, 21, false, false, false, true},
      {"a mask again", 26, 27, 3, 4, 20, 21, false, false, false},
      {"moved, partly out of the window", 26, 27, -5, 18, 20, 21, true, false, false},
      {"placed larger", 26, 27, -5, 18, 31, 29, false, false, false},
      {"the gauge's own size changed", 30, 22, -5, 18, 31, 29, true, false, false},
      {"again after the change", 30, 22, -5, 18, 31, 29, true, true, false},
  };
  uint32_t seed = 7;
  const auto next = [&] { return seed = seed * 1103515245 + 12345, static_cast<uint8_t>(seed >> 16); };
  Image window(40, 40), gauge;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) window.set(x, y, {next(), next(), next()});
  std::vector<uint8_t> painted;
  GaugeLayer layer;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    if (gauge.width() != f.own_w || gauge.height() != f.own_h || painted.empty()) {
      gauge = Image(f.own_w, f.own_h);
      for (int y = 0; y < f.own_h; ++y)
        for (int x = 0; x < f.own_w; ++x) gauge.set(x, y, {next(), next(), next()});
      painted.assign(static_cast<size_t>(f.own_w) * f.own_h, 1);
      for (size_t i = 0; i < painted.size(); i += 3) painted[i] = 0;
    }
    if (f.repaint)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) gauge.set(f.own_w - 1 - x, y, {next(), next(), next()});
    if (f.remask) painted[painted.size() / 2] ^= 1, painted[7] ^= 1;
    if (f.all_painted) painted.clear();
    if (f.under_changes) window.set(f.x + 10, f.y + 10, {next(), next(), next()});
    const GaugeFrame placed = place_gauge(f.x, f.y, f.own_w, f.own_h, f.width, f.height);
    Image fresh = window, again = window;
    lay_gauge(fresh, gauge, painted, placed);
    layer.lay(again, gauge, painted, placed);
    ASSERT_EQ(again, fresh);
    ASSERT_FALSE(fresh == window);  // the gauge shows in every frame
  }
}

}  // namespace
}  // namespace zel::host

// Names Windows opens as devices, in any case, folder or extension, are refused; names that only
// look like them are files.
TEST(DeviceNames, AreRefusedWhateverTheFolderCaseOrExtension) {
  const struct {
    const char* path;
    const char* device;
  } cases[] = {
      {"COM1.gau", "COM1"},     {"dist/aux.gau", "AUX"},   {"C:\\panels\\Nul.cfg", "NUL"}, {"lpt9", "LPT9"},
      {"con", "CON"},           {"AUX .bmp", "AUX"},       {"conout$", "CONOUT$"},         {"x/prn.tar.gz", "PRN"},
      {"COM0.gau", ""},         {"COM10.gau", ""},         {"auxiliary.gau", ""},          {"aux/panel.cfg", ""},
      {"Zel.COM1.gau", ""},     {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(zel::host::device_named(c.path), c.device) << c.path;
}
