// The live window's state without a window: typed input, steps, sweeps, presets, clicks resolved
// through the mouse maps and the event map, and what the pointer shows.
#include "live_state.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "known_names.h"

namespace zel::host {
namespace {

using Values = std::vector<std::pair<uint32_t, double>>;
using Messages = std::vector<std::string>;

EventMap sample_events() {
  return EventMap::parse(
      "0x101bf 130 set 1       left fuel pump ON\n"
      "0x10023 141 toggle 0 1  de-ice toggle, left\n"
      "0x10023 176 toggle 0 1  de-ice toggle, right\n"
      "0x2000  83  step 5 0 355 heading up\n",
      "test.events");
}

// A state whose gauges read 130, 165 and 83, with the sample event map and presets in `presets`.
LiveState sample_state(const std::string& presets = "unused-presets.txt") {
  LiveState s(sample_events(), presets);
  s.set_tokens({165, 83, 130, 83});
  return s;
}

TEST(LiveState, RowsAreTheTokensSortedAndTheSelectionStaysOnOne) {
  LiveState s = sample_state();
  EXPECT_EQ(s.tokens(), (std::vector<uint32_t>{83, 130, 165}));
  s.select_next(-1);
  EXPECT_EQ(s.selected(), 2) << "up from the first row is the last";
  s.select_next(1);
  EXPECT_EQ(s.selected(), 0);
  s.select(7);
  EXPECT_EQ(s.selected(), 0) << "no row 7";
  s.select(2);
  s.set_tokens({});  // the scene starts again
  s.select_next(1);
  EXPECT_EQ(s.selected(), 2);
  s.set_tokens({83, 130, 165});
  EXPECT_EQ(s.selected(), 2) << "kept through the reload";
  s.set_tokens({130, 165});
  EXPECT_EQ(s.selected(), 1) << "the list got shorter";
  // No row to act on while the list is empty.
  s.set_tokens({});
  s.step(s.selected(), 1);
  s.toggle_sweep(0);
  s.execute("5", 0);
  const LiveChanges ch = s.take();
  EXPECT_TRUE(ch.values.empty());
  EXPECT_EQ(ch.messages, Messages{std::string("unknown input '5'; ") + kLiveCommands});
}

TEST(LiveState, TypedInputSetsSweepsOrSaysWhatIsWrong) {
  const std::string d130 = describe_token(130), d83 = describe_token(83), d9 = describe_token(9);
  struct Case {
    const char* input;
    Values values;  // sent to the scene
    std::string message;
    std::vector<std::pair<uint32_t, LiveSweep>> sweeps = {};  // started, for the scene to run
  } cases[] = {
      {"130=1", {{130, 1}}, d130 + " = 1"},
      {"  130=0.25  ", {{130, 0.25}}, d130 + " = 0.25"},
      {"0x82=2", {{130, 2}}, d130 + " = 2"},
      {"9=4", {{9, 4}}, d9 + " = 4 (no gauge reads it)"},
      {"7", {{83, 7}}, d83 + " = 7"},  // the selected row, 83
      {"130=0:1", {}, "sweeping " + d130 + " from 0 to 1 and back", {{130, {0, 1, 1000}}}},
      {"0:10", {}, "sweeping " + d83 + " from 0 to 10 and back", {{83, {0, 10, 1000}}}},
      {"130=", {}, "'' is not a number"},
      {"130=inf", {}, "'inf' is not a number"},
      {"130=1x", {}, "'1x' is not a number"},
      {"130=0:", {}, "a sweep is FROM:TO, two numbers, not '0:'"},
      {"x=1", {}, "'x' is not a token"},
      {"-1=1", {}, "'-1' is not a token"},
      {"4294967296=1", {}, "'4294967296' is not a token"},
      {"zoom 5", {}, "zoom takes 1, 2, 3 or 4"},
      {"zoom 1.5", {}, "zoom takes 1, 2, 3 or 4"},
      {"step 0", {}, "step takes a number above 0, for the selected variable"},
      {"step 2", {}, "step of " + d83 + ": 2"},
      {"stop", {}, "every sweep stopped"},
      {"hello", {}, "'hello' is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    LiveState s = sample_state();
    s.execute(c.input, 1000);
    const LiveChanges ch = s.take();
    EXPECT_EQ(ch.values, c.values);
    ASSERT_EQ(ch.sweeps.size(), c.sweeps.size());
    for (size_t i = 0; i < c.sweeps.size(); ++i) {
      EXPECT_EQ(ch.sweeps[i].first, c.sweeps[i].first);
      const LiveSweep &got = ch.sweeps[i].second, &want = c.sweeps[i].second;
      EXPECT_TRUE(got.from == want.from && got.to == want.to && got.start_ms == want.start_ms);
    }
    EXPECT_EQ(ch.messages, Messages{c.message});
    EXPECT_FALSE(ch.zoom);
  }
  LiveState none(std::nullopt, "unused-presets.txt");
  none.execute("hello", 0);
  EXPECT_EQ(none.take().messages, Messages{std::string("unknown input 'hello'; ") + kLiveCommands})
      << "no row to set";
  none.execute("   ", 0);
  const LiveChanges blank = none.take();
  EXPECT_TRUE(blank.messages.empty() && blank.values.empty());
  none.execute("zoom 3", 0);
  EXPECT_EQ(none.take().zoom, 3);
}

TEST(LiveState, StepsMoveARowByItsStepAndEndItsSweep) {
  LiveState s = sample_state();
  s.execute("83=0:355", 0);
  s.step(0, 1);  // 83, step 1
  EXPECT_EQ(s.sweep(83), nullptr);
  EXPECT_EQ(s.value(83), 1);
  s.execute("step 5", 0);
  s.step(0, -10);  // Shift+Left: ten steps down
  EXPECT_EQ(s.value(83), -49);
  s.step(1, 1);  // 130 has no step of its own
  EXPECT_EQ(s.value(130), 1);
  s.step(3, 1);  // no row 3: nothing
  const LiveChanges ch = s.take();
  EXPECT_EQ(ch.values, (Values{{83, 1}, {83, -49}, {130, 1}})) << "the sweep went as a sweep, not a value";
}

TEST(LiveState, ASweepGoesThereAndBackRestingAtEachEnd) {
  // Started near the end of the clock's range, so that it wraps on the way.
  const uint32_t start = 0xFFFFF000;
  const LiveSweep w{10, 20, start};
  struct Case {
    uint32_t after_ms;
    double value;
  } cases[] = {
      {0, 10},     {100, 10},   {200, 10},  // resting at the start
      {1000, 15},  {1800, 20},  {2000, 20}, {2200, 20},
      {3000, 15},  {3800, 10},  {4000, 10},  // and again, four seconds on
      {5000, 15},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(w.at(start + c.after_ms), c.value) << c.after_ms << " ms on";

  LiveState s = sample_state();
  s.select(1);  // 130, at 0: Space sweeps it from 0 to 1
  s.toggle_sweep(start);
  ASSERT_NE(s.sweep(130), nullptr);
  EXPECT_EQ(s.sweep(130)->to, 1);
  EXPECT_TRUE(s.sweeping());
  s.advance(start + 1000);
  EXPECT_DOUBLE_EQ(s.value(130), 0.5);
  // The scene runs the sweep on the same clock: starting it sends the sweep, advancing sends
  // nothing, and stopping it sends the value it stands at then, which the scene then holds.
  LiveChanges ch = s.take();
  ASSERT_EQ(ch.sweeps.size(), 1u);
  EXPECT_EQ(ch.sweeps[0].first, 130u);
  EXPECT_EQ(ch.sweeps[0].second.start_ms, start);
  EXPECT_TRUE(ch.values.empty());
  s.toggle_sweep(start + 1500);
  EXPECT_FALSE(s.sweeping());
  ch = s.take();
  EXPECT_EQ(ch.values, (Values{{130, LiveSweep{0, 1, start}.at(start + 1500)}}));
  EXPECT_TRUE(ch.sweeps.empty());
  EXPECT_EQ(ch.messages, Messages{"sweep of " + describe_token(130) + " stopped"});
  // Space on a variable that is not 0 sweeps between 0 and its value.
  s.set(165, 8);
  s.select(2);
  s.toggle_sweep(0);
  EXPECT_EQ(s.sweep(165)->to, 8);
  s.execute("83=0:355", 0);
  s.take();
  s.execute("stop", 1000);
  EXPECT_FALSE(s.sweeping());
  EXPECT_EQ(s.take().values, (Values{{83, LiveSweep{0, 355, 0}.at(1000)}, {165, LiveSweep{0, 8, 0}.at(1000)}}))
      << "every sweep ends where it stands";
}

TEST(LiveState, AClickAppliesTheEventMapAndSendsOnlyTheNewValues) {
  // The set's names, as the window has them: an action is named only where its event's name
  // differs from it.
  use_set_facts(read_set_facts(ZEL_SET_FILE));
  struct Forget {
    ~Forget() { use_set_facts({}); }
  } forget;
  LiveState s = sample_state();
  s.execute("83=0:355", 0);
  s.set(141, 1);
  s.take();
  struct Case {
    uint32_t event;
    Values values;
    std::string message;
  } cases[] = {
      {0x101bf, {{130, 1}}, "event " + describe_event(0x101bf) + ": " + describe_token(130) + " = 1"},
      // Two actions of one event, each named where the event has another name.
      {0x10023, {{141, 0}, {176, 1}},
       "event " + describe_event(0x10023) + ": de-ice toggle, left: " + describe_token(141) +
           " = 0; de-ice toggle, right: " + describe_token(176) + " = 1"},
      // A step within its range, which ends the sweep of 83.
      {0x2000, {{83, 5}}, "event " + describe_event(0x2000) + ": heading up: " + describe_token(83) + " = 5"},
      {0x101c3, {}, "event " + describe_event(0x101c3) + ": not in the event map, not applied"},
      {0, {}, "the click sends no event"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    s.click(c.event);
    const LiveChanges ch = s.take();
    EXPECT_EQ(ch.values, c.values);
    EXPECT_EQ(ch.messages, Messages{c.message});
  }
  EXPECT_FALSE(s.sweeping());
  LiveState no_map(std::nullopt, "unused-presets.txt");
  no_map.click(0x101bf);
  EXPECT_EQ(no_map.take().messages,
            Messages{"event " + describe_event(0x101bf) + ": not in the event map, not applied"});
}

// The mouse map of a gauge of own size width by height: the outer parent with `help`, one click
// area over `box` that sends `event`.
MouseMap one_area(uint32_t help, MouseBox box, uint32_t event, int width, int height) {
  const std::vector<stored::MouseRect> list = {
      {kMouseParent, {0, 0, 0, 0}, -1, help, 0, 0, 0, 0},
      {kMouseChild, box, 5, 0, kMouseLeftClick, event, 0, 0},
      {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0, 0, 0},
      {kMouseEndOfList, {0, 0, 0, 0}, -1, 0, 0, 0, 0, 0},
  };
  return MouseMap::build(list, width, height);
}

// Two gauges: a pump switch panel at (10, 20) at its own size, and over its right part a gauge
// drawn at half its own size 100 by 100, with one click area over its top-left quarter.
std::vector<LiveGauge> two_gauges() {
  return {
      {"gauge01 Zel.Pump_switches", {10, 20, 152, 119, 152, 119}, one_area(0, {21, 81, 35, 28}, 0x101bf, 152, 119)},
      {"gauge02 Zel.Anti_ice", {110, 20, 50, 50, 100, 100}, one_area(0xa50e, {0, 0, 50, 50}, 0x10023, 100, 100)},
  };
}

TEST(LiveState, APointIsOnTheLastGaugeThatHoldsItAtThatGaugesOwnScale) {
  const std::vector<LiveGauge> g = two_gauges();
  struct Case {
    int x, y;
    int gauge;  // -1: none
    int gx, gy;
    uint32_t event, help;
  } cases[] = {
      {31, 101, 0, 21, 81, 0x101bf, 0},   // the pump switch's click area, top-left corner
      {65, 128, 0, 55, 108, 0x101bf, 0},  // its bottom-right corner
      {66, 101, 0, 56, 81, 0, 0},         // just right of it
      {9, 20, -1, 0, 0, 0, 0},            // left of both
      {110, 20, 1, 0, 0, 0x10023, 0xa50e},  // the second gauge, drawn over the first
      {134, 44, 1, 48, 48, 0x10023, 0xa50e},
      {135, 45, 1, 50, 50, 0, 0xa50e},    // half scale: window pixel 25 is gauge pixel 50
      {159, 69, 1, 98, 98, 0, 0xa50e},
      {160, 70, 0, 150, 50, 0, 0},        // below and right of it: the first again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at " << c.x << ", " << c.y);
    const LivePoint p = live_point(g, c.x, c.y);
    if (c.gauge < 0) {
      EXPECT_EQ(p.gauge, nullptr);
      continue;
    }
    ASSERT_EQ(p.gauge, &g[c.gauge]);
    EXPECT_EQ(p.x, c.gx);
    EXPECT_EQ(p.y, c.gy);
    EXPECT_EQ(p.hit.event_id, c.event);
    EXPECT_EQ(p.hit.help_id, c.help);
  }
  // A gauge without a mouse map hits nothing.
  std::vector<LiveGauge> unmapped = two_gauges();
  unmapped[0].map.reset();
  EXPECT_EQ(live_point(unmapped, 31, 101).hit.event_id, 0u);
}

TEST(LiveState, ThePointerShowsTheGaugeItsHelpAndWhatAClickDoes) {
  const std::vector<LiveGauge> g = two_gauges();
  const LiveState s = sample_state();
  EXPECT_EQ(s.describe(live_point(g, 31, 101)),
            "gauge01 Zel.Pump_switches (21, 81): no help id; click sends " + describe_event(0x101bf) + ", set 130 to 1");
  EXPECT_EQ(s.describe(live_point(g, 110, 20)), "gauge02 Zel.Anti_ice (0, 0): help " + describe_help(0xa50e) +
                                                    "; click sends " + describe_event(0x10023) +
                                                    ", toggle 141 between 0 and 1, toggle 176 between 0 and 1");
  EXPECT_EQ(s.describe(live_point(g, 150, 60)), "gauge02 Zel.Anti_ice (80, 80): help " + describe_help(0xa50e) +
                                                    "; a click sends nothing");
  EXPECT_EQ(s.describe(live_point(g, 0, 0)), "");
  const LiveState no_map(std::nullopt, "unused-presets.txt");
  EXPECT_EQ(no_map.describe(live_point(g, 31, 101)), "gauge01 Zel.Pump_switches (21, 81): no help id; click sends " +
                                                         describe_event(0x101bf) + ", not in the event map");
}

TEST(LiveState, AVerbWithoutItsArgumentSaysWhatItTakes) {
  LiveState s = sample_state();
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"save", "save takes a preset's name: save NAME"},
      {"load  ", "load takes a preset's name: load NAME"},
      {"step", "step takes a number above 0: step N"},
      {"zoom", "zoom takes 1, 2, 3 or 4: zoom N"},
  };
  for (const auto& c : cases) {
    s.execute(c.input, 0);
    const LiveChanges ch = s.take();
    EXPECT_EQ(ch.messages, Messages{c.message}) << c.input;
    EXPECT_TRUE(ch.values.empty()) << c.input;
  }
}

TEST(LiveState, PresetsAreSavedAndLoadedBack) {
  const auto dir = std::filesystem::temp_directory_path() / ("live-state-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "presets.txt").string();
  LiveState s = sample_state(file);
  s.set(130, 1);
  s.set(83, 0.1);  // every digit kept
  s.execute("save  both on ", 0);
  EXPECT_EQ(s.take().messages, Messages{"saved preset 'both on' (3 variables) in " + file}) << "165, at 0, too";
  s.set(130, 0);
  s.set(165, 1);
  s.set(9, 4);  // read by no gauge, held by no preset
  s.execute("83=0:355", 0);
  s.take();
  s.execute("load both on", 0);
  const LiveChanges ch = s.take();
  EXPECT_EQ(ch.values, (Values{{9, 0}, {83, 0.1}, {130, 1}, {165, 0}})) << "exactly the state saved";
  EXPECT_EQ(ch.messages, Messages{"loaded preset 'both on' from " + file});
  EXPECT_FALSE(s.sweeping()) << "a loaded value ends its sweep";
  s.execute("load neither", 0);
  EXPECT_EQ(s.take().messages, Messages{"no preset 'neither' in " + file});

  std::ofstream(file) << "130 = 1\n";  // a variable before any [NAME]
  s.execute("load both on", 0);
  const LiveChanges broken = s.take();
  ASSERT_EQ(broken.messages.size(), 1u);
  EXPECT_NE(broken.messages[0].find(file + ":1: "), std::string::npos) << broken.messages[0];
  EXPECT_TRUE(broken.values.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zel::host
