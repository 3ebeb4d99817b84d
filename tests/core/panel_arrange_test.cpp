// Arrange mode without a window: the gauge line rewritten in the file's own bytes, the line's
// form kept, drags and snapping, undo and redo.
#include "panel_arrange.h"

#include <gtest/gtest.h>

#include "errors.h"

namespace zel::host {
namespace {

// A panel file with what a real one holds around its gauge lines: comments of each kind, blank
// lines, another window with the same keys, an unknown section, a Windows-1252 byte, CRLF ends.
const std::string kPanel =
    "// the cockpit\r\n"
    "[Window Titles]\r\n"
    "Window00=Main panel\r\n"
    "Window01=Overhead\r\n"
    "\r\n"
    "[Window00]\r\n"
    "file=panel.bmp\r\n"
    "size_mm=1130,500\r\n"
    "gauge00=Zel.Standby_compass, 40, 60   // caf\xe9 compass\r\n"
    "gauge01=Zel.Pump_switches,528,366,152\r\n"
    "; gauge02=Zel.Old, 1, 2\r\n"
    "GAUGE02 = Zel.Anti_ice!Anti_ice ,  700 , 366 , 152 , 119 , 1 # sixth field\r\n"
    "gauge03=Zel.Clock, 10, 20, , , 0\r\n"
    "\r\n"
    "[window1]\r\n"
    "gauge00=Zel.Clock, 5, 5\r\n"
    "[Vendor]\r\n"
    "gauge00=not a gauge\r\n";

// kPanel with line `from` (as written) replaced by `to`: what a rewrite may change.
std::string with_line(const std::string& from, const std::string& to) {
  // The edit is made in a copy, so each case starts from the same bytes. find takes the first
  // match, so `from` must hold enough text to mean one line.
  std::string s = kPanel;
  const size_t at = s.find(from);
  // EXPECT_NE reports a missing `from` but does not leave the function. replace at npos then
  // throws std::out_of_range, which ends the calling test after the text that was not found has
  // been named.
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

// Whole files are compared, so a byte changed in a comment, a line end or another section fails
// the case as well. The form, not the box, decides how many numbers are written: gauge01 gets
// {500, 1000, 304, 0} with LineForm::Width, so 500,1000,304 goes into the line and the height 0
// does not.
TEST(RewriteGaugeLine, ChangesOnlyTheNumbersOfTheOneLine) {
  struct Case {
    const char* what;
    int window;
    const char* key;
    GaugeBox box;
    LineForm form;
    std::string from, to;
  } cases[] = {
      {"no width stays no width; the comment and its byte kept", 0, "gauge00", {41, 59, 0, 0}, LineForm::Place,
       "gauge00=Zel.Standby_compass, 40, 60   // caf\xe9", "gauge00=Zel.Standby_compass, 41, 59   // caf\xe9"},
      {"width-only stays width-only", 0, "gauge01", {500, 1000, 304, 0}, LineForm::Width,
       "gauge01=Zel.Pump_switches,528,366,152\r", "gauge01=Zel.Pump_switches,500,1000,304\r"},
      {"key in other case, spaces around every field, sixth field and # comment kept", 0, "gauge02",
       {-3, 7, 76, 60}, LineForm::WidthHeight, "GAUGE02 = Zel.Anti_ice!Anti_ice ,  700 , 366 , 152 , 119 , 1 #",
       "GAUGE02 = Zel.Anti_ice!Anti_ice ,  -3 , 7 , 76 , 60 , 1 #"},
      {"empty fields filled before a sixth", 0, "gauge03", {10, 20, 30, 40}, LineForm::WidthHeight,
       "gauge03=Zel.Clock, 10, 20, , , 0", "gauge03=Zel.Clock, 10, 20, 30, 40, 0"},
      {"empty fields left empty where the form needs none", 0, "gauge03", {11, 21, 0, 0}, LineForm::Place,
       "gauge03=Zel.Clock, 10, 20, , , 0", "gauge03=Zel.Clock, 11, 21, , , 0"},
      {"a line gains the fields it needs, with its own separator, before its comment", 0, "gauge00",
       {40, 60, 100, 50}, LineForm::WidthHeight, "gauge00=Zel.Standby_compass, 40, 60   //",
       "gauge00=Zel.Standby_compass, 40, 60, 100, 50   //"},
      {"the same key in another window, by its number's value", 1, "gauge00", {6, 6, 0, 0}, LineForm::Place,
       "[window1]\r\ngauge00=Zel.Clock, 5, 5", "[window1]\r\ngauge00=Zel.Clock, 6, 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rewrite_gauge_line(kPanel, c.window, c.key, c.box, c.form, "panel.cfg"), with_line(c.from, c.to));
  }
}

// Line ends are neither made uniform nor added. In the mixed file a CRLF is followed by an empty
// line ending in LF, and the gauge line stops at the end of the text; all three must come back as
// they were. In the CR file "\r\r" is an empty line, which must stay too.
TEST(RewriteGaugeLine, KeepsEveryLineEndAndTheLastLineWithoutOne) {
  const struct {
    const char* what;
    std::string file, expected;
  } cases[] = {
      {"CR only", "[Window00]\rgauge00=A, 1, 2\r\rx=1\r", "[Window00]\rgauge00=A, 3, 4\r\rx=1\r"},
      {"LF", "[Window00]\ngauge00=A, 1, 2\n", "[Window00]\ngauge00=A, 3, 4\n"},
      {"mixed, no end on the last line", "[Window00]\r\n\ngauge00=A,1,2", "[Window00]\r\n\ngauge00=A,3,4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rewrite_gauge_line(c.file, 0, "gauge00", {3, 4, 0, 0}, LineForm::Place, "p.cfg"), c.expected) << c.what;
}

// A gauge line that is commented out counts as absent. An empty x is refused although the box has
// one to write, unlike an empty width or height, which can be filled in. That message alone
// carries a line number, 3, because the header and the blank line are counted before it.
TEST(RewriteGaugeLine, SaysWhatIsNotThere) {
  const struct {
    std::string file;
    int window;
    const char* key;
    const char* message;
  } cases[] = {
      {kPanel, 2, "gauge00", "panel.cfg: no section [Window02]"},
      {kPanel, 0, "gauge09", "panel.cfg: no line gauge09 in [Window00]"},
      {"[Window00]\r\n; gauge00=A, 1, 2\r\n", 0, "gauge00", "panel.cfg: no line gauge00 in [Window00]"},
      {"[Window00]\r\n\r\ngauge00=A, , 2\r\n", 0, "gauge00", "panel.cfg:3: gauge00 has no x and y to change; expected NAME, X, Y"},
  };
  for (const auto& c : cases) {
    try {
      rewrite_gauge_line(c.file, c.window, c.key, {1, 1, 1, 1}, LineForm::Place, "panel.cfg");
      // Without a return here the loop goes on to the remaining cases. An exception of another
      // type is not caught below and fails the test.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const FormatError& e) {
      // The full text is compared, so a change of wording in a message has to be made here too.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(LineForm, AMovedGaugeKeepsItsFormAndGainsOnlyWhatItNeeds) {
  // A gauge of own size 152 by 119: width 76 keeps the ratio at height 60 (59.5 rounded).
  ArrangedGauge g{"gauge00", "", 152, 119, LineForm::Place, {}, {}};
  EXPECT_EQ(form_for(g, {9, 9, 152, 119}), LineForm::Place);
  EXPECT_EQ(form_for(g, {9, 9, 76, 60}), LineForm::Width);
  // Width 76 alone would give height 60, so a height of 61 has to be written out.
  EXPECT_EQ(form_for(g, {9, 9, 76, 61}), LineForm::WidthHeight);
  g.form = LineForm::Width;
  EXPECT_EQ(form_for(g, {9, 9, 152, 119}), LineForm::Width) << "a line never loses a field";
  g.form = LineForm::WidthHeight;
  // The present form is the least the line may have: this box could do with a width alone, yet the
  // height field stays.
  EXPECT_EQ(form_for(g, {9, 9, 76, 60}), LineForm::WidthHeight);
}

// The corner opposite the handle stays put. TopLeft by 10, 20 moves x and y to 110, 120 and takes
// the same amounts off the size, so the right edge stays at 252 and the bottom at 219. With the
// aspect kept, TopRight by -76 gives width 76 and height 60, and y becomes 219 - 60 = 159. A width
// that would fall below 1 is held there before x is worked out: 252 - 1 = 251.
TEST(DragBox, MovesOrResizesFromTheOppositeCorner) {
  const GaugeBox s{100, 100, 152, 119};
  const struct {
    Handle handle;
    int dx, dy;
    bool keep_aspect;
    GaugeBox expected;
  } cases[] = {
      {Handle::Move, -5, 7, false, {95, 107, 152, 119}},
      {Handle::BottomRight, 10, -20, false, {100, 100, 162, 99}},
      {Handle::TopLeft, 10, 20, false, {110, 120, 142, 99}},
      {Handle::TopRight, -76, 0, true, {100, 159, 76, 60}},  // the bottom edge stays
      {Handle::BottomLeft, 500, 500, false, {251, 100, 1, 619}},  // never below 1 unit
  };
  for (const auto& c : cases)
    EXPECT_EQ(drag_box(s, c.handle, c.dx, c.dy, c.keep_aspect, 152, 119), c.expected)
        << static_cast<int>(c.handle) << " " << c.dx << " " << c.dy;
}

// The other gauge spans x 200 to 300 and y 50 to 150. A guide is {true, x} for an upright line and
// {false, y} for a level one. In the first case the right edge stands at 197, 3 short of 200, so
// the box moves to x = 100. In the BottomRight case from 100, 46 the top is near 50 as well, but
// that handle does not drag it, so it stays.
TEST(SnapBox, SnapsTheNearestEdgeWithinReachAndShowsTheGuide) {
  const std::vector<GaugeBox> others{{200, 50, 100, 100}};
  const struct {
    const char* what;
    GaugeBox box;
    Handle handle;
    bool keep_aspect;
    Snapped expected;
  } cases[] = {
      {"a move lays its right edge on the other's left", {97, 300, 100, 40}, Handle::Move, false,
       {{100, 300, 100, 40}, {{true, 200}}}},
      {"and its top on the window's top", {10, 3, 50, 50}, Handle::Move, false, {{10, 0, 50, 50}, {{false, 0}}}},
      {"both directions at once, the nearer edge of each", {302, 148, 50, 50}, Handle::Move, false,
       {{300, 150, 50, 50}, {{true, 300}, {false, 150}}}},
      {"out of reach: nothing", {150, 300, 20, 20}, Handle::Move, false, {{150, 300, 20, 20}, {}}},
      {"a resize snaps only the edges it drags", {100, 46, 98, 30}, Handle::BottomRight, false,
       {{100, 46, 100, 30}, {{true, 200}}}},
      {"the window's right and bottom edges", {900, 400, 97, 97}, Handle::BottomRight, false,
       {{900, 400, 100, 100}, {{true, 1000}, {false, 500}}}},
      {"keeping the aspect, the width alone snaps", {46, 10, 150, 150}, Handle::BottomRight, true,
       {{46, 10, 154, 120}, {{true, 200}}}},
  };
  for (const auto& c : cases) {
    // The window is 1000 by 500 and the reach 4, ends included: with the aspect kept, the right
    // edge at 196 still snaps to 200. The width becomes 154, and the last two arguments, 154 and
    // 120, give the height that goes with it.
    const Snapped s = snap_box(c.box, c.handle, others, 1000, 500, 4, c.keep_aspect, 154, 120);
    EXPECT_EQ(s.box, c.expected.box) << c.what;
    EXPECT_EQ(s.guides, c.expected.guides) << c.what;
  }
}

// The boxes overlap from 5 to 10 in both directions, so a point there belongs to two gauges.
// Current and saved box are equal, so a fresh arrangement has nothing unsaved. Each call returns
// the same lines, which lets a second call stand for a reload.
std::vector<ArrangedGauge> two_gauges() {
  return {{"gauge00", "gauge00 A", 10, 10, LineForm::Place, {0, 0, 10, 10}, {0, 0, 10, 10}},
          {"gauge01", "gauge01 B", 10, 10, LineForm::Place, {5, 5, 10, 10}, {5, 5, 10, 10}}};
}

TEST(Arrangement, SelectsTheTopmostAndStepsThroughTheLines) {
  Arrangement a;
  auto gauges = two_gauges();
  gauges.push_back({"gauge02", "gauge02 C", 0, 0, LineForm::Place, {50, 50, 0, 0}, {50, 50, 0, 0}});
  a.set_gauges(gauges);
  EXPECT_EQ(a.at(7, 7), 1) << "the later line is drawn over the earlier";
  EXPECT_EQ(a.at(2, 2), 0);
  EXPECT_EQ(a.at(50, 50), -1) << "a gauge of size 0 holds no point";
  // Asking at() what lies under a point selects nothing.
  EXPECT_EQ(a.selected(), -1);
  // From no selection, -1, three steps go through 0 and 1 to 2; the fourth wraps round to 0.
  a.select_next();
  a.select_next();
  a.select_next();
  EXPECT_EQ(a.selected(), 2) << "but Tab reaches it";
  a.select_next();
  EXPECT_EQ(a.selected(), 0);
}

TEST(Arrangement, EveryChangeUndoesAndRedoesAsOneStep) {
  Arrangement a;
  a.set_gauges(two_gauges());
  a.select(1);
  // Places between begin and end make one step, from 5, 5 to 20, 30; 6, 6 is never returned to.
  // The nudge after it is a step of its own, to 21, 30, without a begin.
  a.begin();
  a.place({6, 6, 10, 10});
  a.place({20, 30, 10, 10});  // one drag, many places
  a.end();
  a.nudge(1, 0);
  a.select(0);
  a.begin();
  a.end();  // a drag that ends where it began is no step
  EXPECT_TRUE(a.unsaved());
  EXPECT_TRUE(a.undo());
  EXPECT_EQ(a.gauges()[1].box, (GaugeBox{20, 30, 10, 10}));
  EXPECT_TRUE(a.undo());
  EXPECT_EQ(a.gauges()[1].box, (GaugeBox{5, 5, 10, 10}));
  // Unsaved compares places, not history: back at 5, 5 the gauge is where the file has it, though
  // redo still holds two steps.
  EXPECT_FALSE(a.unsaved());
  EXPECT_FALSE(a.undo());
  EXPECT_TRUE(a.redo());
  EXPECT_EQ(a.gauges()[1].box, (GaugeBox{20, 30, 10, 10}));
  a.nudge(0, 0);  // a nudge by nothing is no step, so redo stays
  EXPECT_TRUE(a.redo());
  EXPECT_EQ(a.gauges()[1].box, (GaugeBox{21, 30, 10, 10}));
  a.select(1);
  a.nudge(0, -10);  // a new change ends what redo had
  EXPECT_FALSE(a.redo());
  // Saving makes 21, 20 the saved place but keeps the history, so the undo below leads to 21, 30,
  // which differs from the file again.
  a.mark_saved();
  EXPECT_FALSE(a.unsaved());
  EXPECT_TRUE(a.undo()) << "a save is not undone, but the change before it is";
  EXPECT_TRUE(a.unsaved());
}

TEST(Arrangement, AReloadKeepsWhatTheFileDidNotMove) {
  Arrangement a;
  a.set_gauges(two_gauges());
  a.select(1);
  // The box is now 8, 5 while the saved place stays 5, 5. The reload brings the same saved place,
  // which is how the arrangement can tell that the file did not move the gauge.
  a.nudge(3, 0);
  // The scene starts again (a module reloaded): the same lines, the same places in the file.
  a.set_gauges(two_gauges());
  EXPECT_EQ(a.gauges()[1].box, (GaugeBox{8, 5, 10, 10}));
  EXPECT_EQ(a.selected(), 1);
  EXPECT_TRUE(a.undo()) << "the history stays";
  // This puts the box back at 8, 5, so the next reload meets both an unsaved change and a history
  // to drop.
  a.redo();
  // The file moved gauge01 itself: the file's place wins, and the history goes.
  auto moved = two_gauges();
  moved[1].box = moved[1].saved = {40, 40, 10, 10};
  a.set_gauges(moved);
  EXPECT_EQ(a.gauges()[1].box, (GaugeBox{40, 40, 10, 10}));
  EXPECT_FALSE(a.unsaved());
  EXPECT_FALSE(a.undo());
}

}  // namespace
}  // namespace zel::host
