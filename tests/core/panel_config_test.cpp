// The panel configuration file as the host reads it, and the window as it lays gauges out.
#include <gtest/gtest.h>

#include "device_names.h"
#include "errors.h"
#include "panel_config.h"
#include "panel_window.h"

namespace zel::host {
namespace {

// The text mixes key and section case, comment signs and line ends, and puts Window01 before
// Window00, so the checks below also show that none of these matter.
TEST(PanelConfig, ReadsWindowsGaugesAndKeepsWhatItDoesNotUse) {
  const PanelConfig cfg = parse_panel_config(
      "// a comment line\n"
      "[WINDOW TITLES]\n"
      "window00=Main Panel   // trailing comment\n"
      "Window01=Overhead ; another\n"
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
      "gauge01=Zel.Pump_switches, 10, 20, 76\n"
      "gauge00=Zel.Blank_switches!Zel.Blank_switches., 1, 2, 300, 100\n"
      "render_3d=1\n"
      "[Vcockpit01]\n"
      "file=vc.bmp\n",
      "p.cfg");
  ASSERT_EQ(cfg.windows.size(), 2u);
  // Windows are in the order of their numbers: [Window01] stands first in the file, yet index 0 is
  // Window00.
  const PanelWindow& main = cfg.windows[0];
  EXPECT_EQ(main.number, 0);
  EXPECT_EQ(main.title, "Main Panel");
  EXPECT_EQ(main.file, "main.bmp");
  EXPECT_EQ(main.design_width, 1130);
  EXPECT_EQ(main.design_height, 500);
  EXPECT_EQ(main.ident, "MAIN_PANEL");
  ASSERT_EQ(main.gauges.size(), 2u);
  // In the order of their numbers, not of their lines.
  EXPECT_EQ(main.gauges[0].key, "gauge00");
  // The name is split at '!' into module and gauge, and the dot that ends the gauge name belongs
  // to it.
  EXPECT_EQ(main.gauges[0].module, "Zel.Blank_switches");
  EXPECT_EQ(main.gauges[0].gauge, "Zel.Blank_switches.");
  EXPECT_EQ(main.gauges[0].width, 300);
  EXPECT_EQ(main.gauges[0].height, 100);
  // Lines count from 1 and include comments and blank lines, so that a message can point into the
  // file.
  EXPECT_EQ(main.gauges[0].line, 18);
  EXPECT_EQ(main.gauges[1].module, "Zel.Pump_switches");
  EXPECT_EQ(main.gauges[1].width, 76);
  // A height that is not given stays empty instead of becoming 0, since a size of 0 has a meaning
  // of its own: the gauge is invisible.
  EXPECT_FALSE(main.gauges[1].height.has_value());
  const PanelWindow& over = cfg.windows[1];
  EXPECT_EQ(over.title, "Overhead");
  EXPECT_EQ(over.file, "over.bmp");
  EXPECT_FALSE(over.design_width.has_value());
  ASSERT_EQ(over.gauges.size(), 1u);
  EXPECT_EQ(over.gauges[0].module, "Zel.Anti_ice") << "a .gau ending is dropped";
  EXPECT_EQ(over.gauges[0].x, -4);
  ASSERT_EQ(cfg.cockpits.size(), 1u);
  EXPECT_TRUE(cfg.problems.empty()) << cfg.problems.front().detail;
  std::vector<std::string> unused;
  // Section names are listed as the file spells them. The cockpit is one entry with an empty key,
  // hence the space that ends "20 Vcockpit01 ", and its file= line gets no entry.
  for (const PanelUnused& u : cfg.unused) unused.push_back(std::to_string(u.line) + " " + u.section + " " + u.key);
  EXPECT_EQ(unused, (std::vector<std::string>{"5 WINDOW TITLES Version", "14 window00 position", "15 window00 visible",
                                              "19 window00 render_3d", "20 Vcockpit01 "}));

  // A window is chosen by its number or by its ident in any case; with neither given it is
  // Window00 here. A number that no window has throws instead of falling back.
  EXPECT_EQ(select_window(cfg, 1, {}).title, "Overhead");
  EXPECT_EQ(select_window(cfg, {}, "main_panel").number, 0);
  EXPECT_EQ(select_window(cfg, {}, {}).number, 0);
  EXPECT_THROW(select_window(cfg, 5, {}), FormatError);
}

// One construct of published panel files each: what the reader makes of it, and every problem
// it reports ("LINE id detail", the detail in part). A window broken by a problem is listed with
// a '!' after its number.
TEST(PanelConfig, ReadsWhatPublishedPanelFilesCarry) {
  const std::string titles = "[Window Titles]\nWindow00=Main\n";  // lines 1 and 2
  const struct Case {
    const char* what;
    // A std::string, not a C string, because the last case holds a NUL. It passes its length, 68,
    // since a string built from the literal alone would end at the NUL. Columns count from 1:
    // after "file=bg" the NUL is at column 8.
    std::string text;
    // A '-' stands for no file and a '?' for a width or height that was not given. A window that
    // is not made is absent from this list, while a broken one is still in it.
    std::vector<std::string> windows;   // "00 file WxH": the created windows
    // The list has to be complete and in order; a problem reported beyond it fails the case.
    std::vector<std::string> problems;  // "LINE id detail"
  } cases[] = {
      {"semicolon and hash comments, a line before the first section",
       "; Panel configuration file\n;; more\n# hash\njunk before=1\n[Window Titles]\n;//\nWindow00=Main ;\n"
       "[Window00]\nsize_mm=640,480 ;\nfile=a.bmp\n",
       {"00 a.bmp 640x480"}, {}},
      {"CR-only line ends", "[Window Titles]\rWindow00=Main\r[Window00]\rfile=a.bmp\rgauge00=G, 1, 2\r", {"00 a.bmp ?x?"}, {}},
      {"colour and no bitmap", titles + "[Window00]\nBackground_color=49,49,49\nsize_mm=500,520\n", {"00 - 500x520"}, {}},
      {"no bitmap, no size", titles + "[Window00]\nvisible=0\n", {"00! - ?x?"}, {"3 panel.window-size has neither file= nor size_mm="}},
      {"size_mm of a width alone and no bitmap", titles + "[Window00]\nsize_mm=515\n", {"00! - 515x?"},
       {"4 panel.window-size size_mm gives the width alone, and [Window00] has no file="}},
      {"a bad size and a bad colour, both reported", titles + "[Window00]\nsize_mm=0,10\nBackground_color=1,2\n", {"00! - ?x?"},
       {"4 panel.syntax size_mm '0,10' is not a positive size", "5 panel.syntax Background_color '1,2' is not a colour"}},
      {"numbering stops at the first gap", "[Window Titles]\nWindow00=A\nWindow01=B\nWindow03=D\n[Window00]\nfile=a.bmp\n"
                                           "[Window01]\nfile=b.bmp\n[Window03]\nfile=d.bmp\n",
       {"00 a.bmp ?x?", "01 b.bmp ?x?"},
       {"4 panel.skipped Window03 is not made: windows are made from Window00 on, in order, and Window02 has no title"}},
      {"a title without its section stops the numbering", titles + "Window01=B\n",
       {}, {"2 panel.skipped Window00 is not made", "3 panel.skipped Window01 is not made"}},
      {"neither a header nor KEY=VALUE", titles + "[Window00]\nfile=a.bmp\njust words\n[Broken\n", {"00 a.bmp ?x?"},
       {"5 panel.skipped 'just words' is neither", "6 panel.skipped '[Broken' has no closing ']'"}},
      {"a key given twice", titles + "[Window00]\nfile=a.bmp\nFILE=b.bmp\n", {"00 b.bmp ?x?"},
       {"4 panel.given-twice [Window00] file= is given again on line 5, which is used"}},
      {"a section given twice", titles + "[Window00]\nfile=a.bmp\n[window00]\nsize_mm=10,20\n", {"00 a.bmp 10x20"},
       {"5 panel.given-twice [window00] stands a second time (first on line 3)"}},
      {"two windows, one ident", "[Window Titles]\nWindow00=A\nWindow01=B\n[Window00]\nfile=a.bmp\nident=X\n"
                                 "[Window01]\nfile=b.bmp\nident=x\n",
       {"00 a.bmp ?x?", "01 b.bmp ?x?"}, {"9 panel.given-twice Window01 has the ident x of Window00; --ident x takes Window00"}},
      {"gauge numbers with gaps", titles + "[Window00]\nfile=a.bmp\ngauge01=A, 0, 0\ngauge02=B, 0, 0\ngauge05=C, 0, 0\n",
       {"00 a.bmp ?x?"},
       {"5 panel.gauge-gap gauge01 follows no other gauge, and no gauge00 stands between",
        "7 panel.gauge-gap gauge05 follows gauge02, and no gauge03 to gauge04 stands between"}},
      {"bad gauge lines, each reported, the window broken", titles + "[Window00]\nfile=a.bmp\ngauge00=G, 10, 1.5\n"
           "gauge01=G, ten, 2\ngauge02=G, 1, 2, -3\ngauge03=, 1, 2\ngauge04=G!, 1, 2\n",
       {"00! a.bmp ?x?"},
       {"5 panel.syntax gauge00 y '1.5' is not a whole number; expected NAME, x, y[, width[, height[, PARAMETER]]]",
        "6 panel.syntax gauge01 x 'ten' is not a whole number", "7 panel.syntax gauge02 width -3 is negative",
        "8 panel.syntax gauge03 names no module", "9 panel.syntax gauge04 names no gauge after '!'"}},
      {"a broken window stops only itself", "[Window Titles]\nWindow00=A\nWindow01=B\n[Window00]\nsize_mm=x\n"
                                            "[Window01]\nfile=b.bmp\n",
       {"00! - ?x?", "01 b.bmp ?x?"}, {"5 panel.syntax size_mm 'x'"}},
      {"virtual cockpit sections alone", "[Vcockpit01]\nsize_mm=512,512\ntexture=$A\ngauge00=Radio!Com1, 0, 0, 10, 10\n", {}, {}},
      // A NUL is refused where it stands, never a silent end of the value or the file.
      {"a NUL in a value", std::string("[Window Titles]\nWindow00=Main\n[Window00]\nsize_mm=10,10\nfile=bg\0.bmp\n", 68),
       {"00! - 10x10"}, {"5 panel.syntax holds a NUL byte at column 8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PanelConfig cfg = parse_panel_config(c.text, "p.cfg");
    std::vector<std::string> windows;
    for (const PanelWindow& w : cfg.windows) {
      char text[64];
      // The strings made by to_string live until the end of this full expression, so their c_str()
      // pointers hold for the call. Kept in a pointer variable first, they would dangle. A text
      // longer than the buffer would be cut, not overrun it.
      std::snprintf(text, sizeof text, "%02d%s %s %sx%s", w.number, w.broken ? "!" : "", w.file.empty() ? "-" : w.file.c_str(),
                    w.design_width ? std::to_string(*w.design_width).c_str() : "?",
                    w.design_height ? std::to_string(*w.design_height).c_str() : "?");
      windows.push_back(text);
    }
    EXPECT_EQ(windows, c.windows);
    std::vector<std::string> all;
    for (const PanelProblem& p : cfg.problems) all.push_back(std::to_string(p.line) + " " + p.id + " " + p.detail);
    // The loop below indexes both lists by the same i, so different lengths must stop the test
    // here. That also skips the cases after this one, so the whole list is printed.
    ASSERT_EQ(all.size(), c.problems.size()) << ::testing::PrintToString(all);
    for (size_t i = 0; i < all.size(); ++i) {
      const std::string& want = c.problems[i];
      // The second space parts "LINE id", which must match exactly, from the detail, which need
      // only occur in what was reported. In "3 panel.window-size has neither file= nor size_mm="
      // that space is at index 19.
      const size_t sp = want.find(' ', want.find(' ') + 1);
      EXPECT_EQ(all[i].substr(0, sp), want.substr(0, sp));
      EXPECT_NE(all[i].find(want.substr(sp + 1)), std::string::npos) << all[i];
    }
  }
}

// Fields are split at commas after a trailing comment has been cut: "FCS!FCS_Main, // no place"
// leaves an empty x and no y, and both become 0.
TEST(PanelConfig, GaugeLinesWithMoreFieldsEmptyFieldsAndNoSize) {
  const PanelConfig cfg = parse_panel_config(
      "[Window Titles]\nWindow00=Main\n[Window00]\nfile=a.bmp\n"
      "gauge00=FMGS!FMGS1,  66,44,299,291, 2\n"
      "gauge01=Radio!Com1, 0,0,\n"
      "gauge02=Radio!Com1, 5, 6, 40,,PARAM, with a comma\n"
      "gauge03=Sound!System, 0, 0, 0, 0\n"
      "gauge04=Twin!Throttle Quadrant,0,0 // trailing\n"
      "gauge05=FCS!FCS_Main, // no place\n"
      "gauge06=G, 7\n",
      "p.cfg");
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  ASSERT_TRUE(cfg.problems.empty()) << cfg.problems.front().detail;
  const auto& g = cfg.windows.at(0).gauges;
  ASSERT_EQ(g.size(), 7u);
  EXPECT_EQ(std::pair(g[5].x, g[5].y), std::pair(0, 0)) << "an x or y not given is 0";
  EXPECT_EQ(std::pair(g[6].x, g[6].y), std::pair(7, 0));
  EXPECT_EQ(g[0].parameter, "2");
  EXPECT_EQ(g[0].width, 299);
  EXPECT_EQ(g[0].height, 291);
  // The comma that ends gauge01's line opens a width field with nothing in it, which reads the
  // same as no field.
  EXPECT_FALSE(g[1].width || g[1].height || g[1].parameter) << "an empty field is one not given";
  EXPECT_EQ(g[2].width, 40);
  EXPECT_FALSE(g[2].height.has_value());
  // From the sixth field on, the rest of the line is one parameter, commas included. The empty
  // fifth field before it leaves the height unset and does not shift the parameter forward.
  EXPECT_EQ(g[2].parameter, "PARAM, with a comma");
  // A width and height given as 0 hide the gauge; a height merely left out, as on the next line,
  // does not.
  EXPECT_TRUE(g[3].invisible());
  EXPECT_FALSE(g[2].invisible());
  EXPECT_EQ(g[4].gauge, "Throttle Quadrant");
}

// Bytes that are valid UTF-8 are read as such, anything else as Windows-1252. The last case shows
// why a lead byte is not enough: \xc3 followed by a line end is no UTF-8 sequence, so it is the
// single letter Ã. A byte-order mark must be dropped, or the first line would not begin with '['.
TEST(PanelConfig, TextIsUtf8OrWindows1252AndNeverMojibake) {
  const struct {
    const char* what;
    std::string bytes;
    std::string title;  // in UTF-8
  } cases[] = {
      {"UTF-8 with a byte-order mark", "\xef\xbb\xbf[Window Titles]\nWindow00=Cabine \xc3\xa9t\xc3\xa9\n", "Cabine été"},
      {"UTF-8 without one", "[Window Titles]\nWindow00=\xe6\x97\xa5\xe6\x9c\xac\n", "日本"},
      {"Windows-1252", "[Window Titles]\nWindow00=Cabine \xe9t\xe9 \x80 \x96\n", "Cabine été € –"},
      {"Windows-1252 that looks half like UTF-8", "[Window Titles]\nWindow00=\xc3\n", "Ã"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The section is added because a title without one makes no window, and then there would be no
    // title to compare.
    const PanelConfig cfg = parse_panel_config(c.bytes + "[Window00]\nfile=a.bmp\n", "p.cfg");
    ASSERT_EQ(cfg.windows.size(), 1u);
    EXPECT_EQ(cfg.windows[0].title, c.title);
  }
}

// The last text holds the titles header, but after binary bytes on the same line, and is refused
// all the same. Its length, 22, is given because of the NULs in it. The literal "\x7f" is closed
// before "ELF" because a hex escape would take the E as another digit.
TEST(PanelConfig, AFileWithoutPanelSectionsIsNoPanelFile) {
  for (const std::string text : {std::string(), std::string("[Color]\nDay=255,255,255\n[Default View]\nX=0\n"),
                                 std::string("\x7f" "ELF\x01\x01\x01"), std::string("MZ\x90\0\3\0[Window Titles]\n", 22)})
    EXPECT_THROW(parse_panel_config(text, "p.cfg"), NotAPanelFile) << text;
  EXPECT_NO_THROW(parse_panel_config("[Window Titles]\n", "p.cfg")) << "a panel without windows is still a panel";
}

TEST(PanelConfig, TheDesignSizeComesFromSizeMmAndTheBackground) {
  const PanelConfig cfg = parse_panel_config(
      "[Window Titles]\nWindow00=A\nWindow01=B\nWindow02=C\n"
      "[Window00]\nfile=a.bmp\nsize_mm=515\n[Window01]\nfile=b.bmp\n[Window02]\nfile=c.bmp\nsize_mm=300,100\n",
      "p.cfg");
  ASSERT_EQ(cfg.windows.size(), 3u);
  // The width comes from size_mm and the height from the bitmap's ratio, rounded to the nearest
  // whole number.
  EXPECT_EQ(window_design_size(cfg, cfg.windows[0], std::pair{400, 300}), (std::pair{515, 386})) << "515 * 300 / 400 = 386.25";
  // Without size_mm the window takes the bitmap's own size.
  EXPECT_EQ(window_design_size(cfg, cfg.windows[1], std::pair{400, 300}), (std::pair{400, 300}));
  // A complete size_mm needs no bitmap, so its absence is no error here.
  EXPECT_EQ(window_design_size(cfg, cfg.windows[2], std::nullopt), (std::pair{300, 100}));
  try {
    window_design_size(cfg, cfg.windows[0], std::nullopt);
    ADD_FAILURE() << "sized";
  } catch (const PanelError& e) {
    EXPECT_EQ(std::string(e.what()), "p.cfg:7: Window00: size_mm gives the width alone, and there is no background bitmap to take the height from");
  }
}

TEST(PanelConfig, WindowNumbersAreDecimalAndAtMost64) {
  std::string text = "[Window Titles]\n";
  for (int n = 0; n <= 64; ++n) text += window_name(n) + "=W" + std::to_string(n) + "\n";
  for (int n = 0; n <= 64; ++n) text += "[" + window_name(n) + "]\nsize_mm=10,10\n";
  const PanelConfig cfg = parse_panel_config(text, "p.cfg");
  ASSERT_EQ(cfg.windows.size(), 64u);
  EXPECT_EQ(select_window(cfg, 8, {}).title, "W8");
  ASSERT_EQ(cfg.problems.size(), 1u);
  EXPECT_EQ(cfg.problems[0].line, 66);
  EXPECT_NE(cfg.problems[0].detail.find("Window64 is not made"), std::string::npos) << cfg.problems[0].detail;
}

// A width or height left out follows from the other by the gauge's own ratio, rounded to the
// nearest whole number. With both given, the ratio is not kept, as 100 by 50 placed at 30 by 90
// shows.
TEST(PanelWindow, PlacedSizeAndTheGaugePixelUnderAPoint) {
  EXPECT_EQ(place_gauge(5, 6, 260, 265, {}, {}).width, 260);
  const GaugeFrame by_height = place_gauge(0, 0, 260, 265, {}, 100);
  EXPECT_EQ(by_height.width, 98) << "260 * 100 / 265 = 98.1";
  // A width of 0 is a given value, not one left out, so no size is worked out in its place.
  EXPECT_FALSE(place_gauge(0, 0, 260, 265, 0, {}).holds(0, 0)) << "a gauge placed unseen takes no click";
  const GaugeFrame by_width = place_gauge(24, 136, 260, 265, 200, {});
  EXPECT_EQ(by_width.height, 204) << "265 * 200 / 260 = 203.8";
  const GaugeFrame both = place_gauge(0, 0, 100, 50, 30, 90);
  EXPECT_EQ(both.width, 30);
  EXPECT_EQ(both.height, 90);
  EXPECT_TRUE(by_width.holds(24, 136));
  // The frame covers 200 columns from 24 and 204 rows from 136, so the last pixel inside is 223,
  // 339; column 224 and row 340 are already outside.
  EXPECT_TRUE(by_width.holds(223, 339));
  EXPECT_FALSE(by_width.holds(224, 200));
  EXPECT_FALSE(by_width.holds(100, 340));
  EXPECT_EQ(by_width.gauge_x(24), 0);
  // Going back to gauge pixels rounds down: 199 * 260 / 200 = 258.7 gives 258. This keeps the last
  // window column below the gauge's width of 260.
  EXPECT_EQ(by_width.gauge_x(223), 258);  // 199 * 260 / 200
  EXPECT_EQ(by_width.gauge_y(339), 263);  // 203 * 265 / 204
}

TEST(PanelWindow, ResamplingAveragesAreasAndCopiesAtTheSameSize) {
  Image src(4, 2);
  const Rgb a{0, 0, 0}, b{200, 100, 40};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) src.set(x, y, (x + y) % 2 ? b : a);
  EXPECT_EQ(resample(src, 4, 2), src);
  // Each half of the checkerboard holds two pixels of a and two of b, so both results are the
  // mean, 100, 50, 20.
  const Image half = resample(src, 2, 1);
  EXPECT_EQ(half.at(0, 0), (Rgb{100, 50, 20}));
  EXPECT_EQ(half.at(1, 0), (Rgb{100, 50, 20}));
  // Three columns from four, each a third wider than a source column: the first is column 0
  // and a third of column 1, the middle one two thirds each of columns 1 and 2.
  Image row(4, 1);
  // The values are chosen so that all three weighted means are whole numbers and rounding plays no
  // part.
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
    // Green has the two values the other way round, so the mean must not depend on which pixel
    // comes first.
    pair.set(0, 0, {c.a, c.b, c.a});
    pair.set(1, 0, {c.b, c.a, c.b});
    EXPECT_EQ(resample(pair, 1, 1).at(0, 0), (Rgb{c.mean, c.mean, c.mean})) << int(c.a) << " and " << int(c.b);
  }
}

TEST(PanelWindow, AGaugeShowsTheWindowWhereItIsNotPainted) {
  const Rgb under{10, 20, 30}, ink{250, 250, 250};
  Image gauge(2, 2, ink);
  // The mask has one byte per gauge pixel, row by row. An empty mask, as passed for the clipped
  // gauge below, means that every pixel is painted.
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
  // Two of the four gauge pixels are painted, so each channel is half ink and half window: (250 +
  // 10) / 2 = 130 for red.
  EXPECT_EQ(small.at(1, 1), (Rgb{130, 135, 140}));
  EXPECT_EQ(small.at(0, 0), under);
  // Placed partly outside the window: clipped, not wrapped.
  Image edge(2, 2, under);
  // Of the 4 by 4 pixels placed at 1, 1 only one falls inside this 2 by 2 window.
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
  // The order matters: a frame tests the step from the one before it, because the same layer,
  // gauge, mask and window are carried through the whole list.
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
  // A fixed seed gives the same pixels in every run, so a failing frame can be repeated.
  uint32_t seed = 7;
  // The comma first advances the seed, then yields bits 16 to 23 of it. Unsigned arithmetic wraps,
  // so the overflow is well defined. In a braced list the calls run from left to right, which
  // fixes the channel each byte goes to.
  const auto next = [&] { return seed = seed * 1103515245 + 12345, static_cast<uint8_t>(seed >> 16); };
  Image window(40, 40), gauge;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) window.set(x, y, {next(), next(), next()});
  std::vector<uint8_t> painted;
  GaugeLayer layer;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    // The gauge and its mask are made anew for the first frame, on a change of size, and after the
    // frame with every pixel painted, which leaves the mask empty.
    if (gauge.width() != f.own_w || gauge.height() != f.own_h || painted.empty()) {
      gauge = Image(f.own_w, f.own_h);
      for (int y = 0; y < f.own_h; ++y)
        for (int x = 0; x < f.own_w; ++x) gauge.set(x, y, {next(), next(), next()});
      painted.assign(static_cast<size_t>(f.own_w) * f.own_h, 1);
      // Every third pixel is unpainted, beginning with the first, so the mask varies within the
      // area one placed pixel covers.
      for (size_t i = 0; i < painted.size(); i += 3) painted[i] = 0;
    }
    if (f.repaint)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) gauge.set(f.own_w - 1 - x, y, {next(), next(), next()});
    // One entry from the middle and one near the start are flipped. In a 26 by 27 mask, entry 351
    // goes from 0 to 1 and entry 7 from 1 to 0, so the first change has one pixel appear and
    // another vanish.
    if (f.remask) painted[painted.size() / 2] ^= 1, painted[7] ^= 1;
    if (f.all_painted) painted.clear();
    // The pixel lies under the placed gauge, 10 in from its corner, and the change stays for later
    // frames.
    if (f.under_changes) window.set(f.x + 10, f.y + 10, {next(), next(), next()});
    const GaugeFrame placed = place_gauge(f.x, f.y, f.own_w, f.own_h, f.width, f.height);
    // Both pictures start from the bare window, and the gauge is never laid into the window
    // itself, so nothing from an earlier frame builds up.
    Image fresh = window, again = window;
    lay_gauge(fresh, gauge, painted, placed);
    layer.lay(again, gauge, painted, placed);
    ASSERT_EQ(again, fresh);
    // Two calls that both drew nothing would agree as well; this check rules that out.
    ASSERT_FALSE(fresh == window);  // the gauge shows in every frame
  }
}

}  // namespace
}  // namespace zel::host

// Names Windows opens as devices, in any case, folder or extension, are refused; names that only
// look like them are files.
TEST(DeviceNames, AreRefusedWhateverTheFolderCaseOrExtension) {
  // An empty device means that the path names an ordinary file. Otherwise the device is expected
  // in upper case, whatever the path has.
  const struct {
    const char* path;
    const char* device;
  } cases[] = {
      {"COM1.gau", "COM1"},     {"dist/aux.gau", "AUX"},   {"C:\\panels\\Nul.cfg", "NUL"}, {"lpt9", "LPT9"},
      {"con", "CON"},           {"AUX .bmp", "AUX"},       {"conout$", "CONOUT$"},         {"x/prn.tar.gz", "PRN"},
      {"COM0.gau", ""},         {"COM10.gau", ""},         {"auxiliary.gau", ""},          {"aux/panel.cfg", ""},
      {"Zel.COM1.gau", ""},     {"", ""},
  };
  // What counts is the last part of the path, after '/' or '\', up to its first dot and without a
  // space before that dot: "x/prn.tar.gz" gives PRN and "AUX .bmp" gives AUX. So "Zel.COM1.gau" is
  // judged by Zel, and a folder called aux is not looked at. COM0 and COM10 are not devices.
  for (const auto& c : cases) EXPECT_EQ(zel::host::device_named(c.path), c.device) << c.path;
}
