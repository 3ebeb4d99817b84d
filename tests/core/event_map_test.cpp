#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "errors.h"
#include "event_map.h"
#include "known_names.h"
#include "presets.h"

namespace zel::host {
namespace {

using Kind = EventAction::Kind;

TEST(EventMap, ReadsEachActionAndAppliesIt) {
  // 65571 is 0x10023 in decimal, so the two de-ice lines name one event in two notations and must
  // be found together below.
  const EventMap m = EventMap::parse(
      "# comment\n"
      "\n"
      "0x101bf 130 set 1        left fuel pump ON\n"
      "65571   141 toggle 0 1   de-ice, left\r\n"
      "0x10023 176 toggle 0 1   de-ice, right\n"
      "7       83  step 5 0 355 heading up\n",
      "test.events");
  ASSERT_EQ(m.actions().size(), 4u);
  const EventAction& set = m.actions()[0];
  EXPECT_EQ(set.event, 0x101bfu);
  EXPECT_EQ(set.token, 130u);
  EXPECT_EQ(set.kind, Kind::Set);
  EXPECT_EQ(set.name, "left fuel pump ON");
  EXPECT_EQ(set.line, 3);
  EXPECT_EQ(m.actions()[1].name, "de-ice, left");  // the carriage return is not part of it

  // Both lines of one event, in file order; an event the map does not name has none.
  const auto deice = m.actions_for(0x10023);
  // An ASSERT leaves the test here, since indexing a shorter result below would be undefined.
  ASSERT_EQ(deice.size(), 2u);
  EXPECT_EQ(deice[0]->token, 141u);
  EXPECT_EQ(deice[1]->token, 176u);
  EXPECT_TRUE(m.actions_for(0x101c3).empty());

  struct Case {
    size_t action;
    double before, after;
  } cases[] = {
      {0, 0, 1},    {0, 1, 1},     {0, -3, 1},               // set
      {1, 0, 1},    {1, 1, 0},     {1, 0.5, 0},  {1, 7, 0},  // toggle: anything but the first value goes to it
      {3, 0, 5},    {3, 352, 355}, {3, 355, 355}, {3, -20, 0},  // step, held within its ends
  };
  // Step adds first and then clamps: 352 + 5 = 357 is held at 355, and -20 + 5 = -15 is held at 0.
  for (const Case& c : cases)
    EXPECT_EQ(m.actions()[c.action].apply(c.before), c.after) << "action " << c.action << " from " << c.before;
  EXPECT_EQ(m.actions()[3].describe(), "step 83 by 5 within 0 to 355");
}

TEST(EventMap, NamesTheLineOfWhatItCannotRead) {
  const struct {
    const char* line;
    // A fragment of the expected message, so the wording around it may change freely.
    const char* says;
  } bad[] = {
      {"x101bf 130 set 1 name", "event id 'x101bf' is not a whole number"},
      {"0x101bf -1 set 1 name", "token '-1' is not a whole number"},
      {"0x101bf 130 flip 1 name", "unknown action 'flip'"},
      {"0x101bf 130", "where the action"},
      {"0x101bf 130 set", "where the value should be"},
      {"0x101bf 130 set one name", "value 'one' is not a number"},
      {"0x101bf 130 toggle 0", "second value"},
      {"0x101bf 130 step 1 10 0 name", "low end 10 is above the high end 0"},
      {"0x101bf 130 set 1", "no name"},
      {"0x101bf 130 set inf name", "is not a number"},
  };
  for (const auto& b : bad) {
    try {
      // The bad line comes second, after a comment, so finding "my.events:2: " shows that skipped
      // lines are counted.
      EventMap::parse(std::string("# first\n") + b.line + "\n", "my.events");
      ADD_FAILURE() << "accepted: " << b.line;
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find("my.events:2: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

// The map shipped for the set: every event a gauge sends does something to a variable a gauge
// reads, and the choices written in the host rules hold.
TEST(EventMap, ShippedMapCoversEveryEventOfTheSet) {
  const EventMap m = EventMap::read(ZEL_EVENT_MAP);
  use_set_facts(read_set_facts(ZEL_SET_FILE));
  ASSERT_FALSE(known_events().empty());
  for (const KnownNumber& e : known_events()) {
    const auto actions = m.actions_for(e.number);
    ASSERT_FALSE(actions.empty()) << e.name;
    for (const EventAction* a : actions) EXPECT_NE(token_name(a->token), nullptr) << a->name;
  }
  for (const EventAction& a : m.actions()) EXPECT_NE(event_name(a.event), nullptr) << "line " << a.line;

  struct Expect {
    uint32_t event, token;
    Kind kind;
    double a;
  } expected[] = {
      {0x101bf, 130, Kind::Set, 1},    {0x101c3, 130, Kind::Set, 0},    {0x101c4, 165, Kind::Set, 1},
      {0x101c8, 165, Kind::Set, 0},    {0x10023, 141, Kind::Toggle, 0}, {0x10023, 176, Kind::Toggle, 0},
      {0x10018, 11, Kind::Toggle, 0},  {0x10142, 13, Kind::Toggle, 0},  {0x100d7, 14, Kind::Toggle, 0},
      {0x100d6, 10, Kind::Toggle, 0},
  };
  for (const Expect& x : expected) {
    bool found = false;
    for (const EventAction* a : m.actions_for(x.event))
      found |= a->token == x.token && a->kind == x.kind && a->a == x.a && (x.kind != Kind::Toggle || a->b == 1);
    EXPECT_TRUE(found) << std::hex << x.event << " on " << std::dec << x.token;
  }
}

TEST(Presets, SaveReplacesByNameAndReadsBackEveryDigit) {
  const std::string path = (std::filesystem::temp_directory_path() / "zel-presets-test.txt").string();
  std::remove(path.c_str());
  EXPECT_TRUE(read_presets(path).empty());  // no file: no presets

  save_preset(path, {"pumps on", {{130, 1}, {165, 1}}});
  save_preset(path, {"odd values", {{83, 0.1}, {312, -16384.25}}});
  save_preset(path, {"pumps on", {{130, 0}}});  // replaces the first, in place
  const std::vector<Preset> all = read_presets(path);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "pumps on");
  ASSERT_EQ(all[0].values.size(), 1u);
  EXPECT_EQ(all[0].values[0], (std::pair<uint32_t, double>{130, 0}));
  ASSERT_EQ(all[1].values.size(), 2u);
  EXPECT_EQ(all[1].values[0].second, 0.1);  // exactly, not 0.1 to six digits
  EXPECT_EQ(all[1].values[1], (std::pair<uint32_t, double>{312, -16384.25}));
  EXPECT_TRUE(find_preset(all, "odd values"));
  EXPECT_FALSE(find_preset(all, "odd"));
  // Each save is written beside the file and renamed over it: nothing is left beside it.
  EXPECT_FALSE(std::filesystem::exists(path + ".gaugehost-tmp"));
  std::remove(path.c_str());
}

TEST(Presets, NamesTheLineOfWhatItCannotRead) {
  const struct {
    const char* text;
    const char* says;
  } bad[] = {
      {"130 = 1\n", "before the first [NAME]"},
      {"[a]\n130 1\n", "expected TOKEN = VALUE"},
      {"[a]\nleft = 1\n", "token 'left'"},
      {"[a]\n130 = on\n", "value 'on'"},
      {"[a\n", "in brackets"},
  };
  for (const auto& b : bad) {
    try {
      parse_presets(b.text, "p.txt");
      ADD_FAILURE() << "accepted: " << b.text;
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find("p.txt:"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
  // Blanks around the name and around the value line are dropped, while the one inside the name
  // stays.
  EXPECT_EQ(parse_presets("# c\n[ spaced name ]\n 83 = 90 \n", "p.txt")[0].name, "spaced name");
}

}  // namespace
}  // namespace zel::host
