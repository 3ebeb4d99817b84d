// The set's file: what it says of each module, the lookups answered from it, the lines it refuses,
// and the file the build writes from the gauges' folders.
#include <gtest/gtest.h>

#include <set>

#include "errors.h"
#include "known_names.h"

namespace zel::host {
namespace {

// Sample text with the awkward cases built in: token 130 named by both modules, numbers in decimal
// and hex, a gauge name ending in a dot, a help line ending in blanks and a carriage return, and a
// fractional strip column.
constexpr const char* kTwoGauges =
    "# a comment, then a blank line\n"
    "\n"
    "module A.gau Gauge.A. First gauge, with spaces\n"
    "  token 130 left fuel pump switch\n"
    "  event 0x101bf left fuel pump ON\n"
    "  help 0xa13b engine caution lights  \r\n"
    "  strip 0x2000 1817 84 190 84 106 1711.5 91\n"
    "module B.gau Gauge.B Second\n"
    "  token 10 panel lights switch\n"
    "  token 130 a second name for 130\n";

TEST(SetFacts, ReadsEachModuleAndItsLines) {
  const SetFacts f = parse_set_facts(kTwoGauges, "zel.set");
  ASSERT_EQ(f.modules.size(), 2u);
  const SetModule& a = f.modules[0];
  EXPECT_EQ(a.file_name, "A.gau");
  EXPECT_EQ(a.gauge_name, "Gauge.A.");
  // The description is the rest of the line, so its comma and inner spaces stay, while the two
  // names before it end at the first space.
  EXPECT_EQ(a.description, "First gauge, with spaces");
  ASSERT_EQ(a.help_ids.size(), 1u);
  EXPECT_EQ(a.help_ids[0].number, 0xa13bu);
  EXPECT_EQ(a.help_ids[0].name, "engine caution lights") << "the line's end and trailing blanks are not the name's";
  ASSERT_EQ(a.strips.size(), 1u);
  // Exact equality is sound here because 1711.5 has an exact binary form.
  EXPECT_EQ(a.strips[0].high_column, 1711.5);
  EXPECT_EQ(f.modules[1].tokens.size(), 2u);
}

// Lookups take no facts argument: they read whatever use_set_facts installed last, so each block
// of expectations depends on the call before it.
TEST(SetFacts, LookupsAnswerFromTheFactsInUse) {
  use_set_facts(parse_set_facts(kTwoGauges, "zel.set"));
  EXPECT_STREQ(token_name(130), "left fuel pump switch") << "of two gauges naming a number, the first";
  EXPECT_STREQ(token_name(10), "panel lights switch");
  EXPECT_EQ(token_name(11), nullptr);
  EXPECT_EQ(event_name(130), nullptr) << "tokens and events are named apart";
  EXPECT_EQ(describe_event(0x101bf), "0x101bf (65983) left fuel pump ON");
  EXPECT_EQ(describe_help(0xa13b), "0xa13b (41275) engine caution lights");
  EXPECT_EQ(describe_token(130), "130 (left fuel pump switch)");
  // Three token lines give two entries, since 130 appears twice. The text names 130 before 10, so
  // finding 10 at index 0 shows sorting and not file order.
  ASSERT_EQ(known_tokens().size(), 2u);
  EXPECT_EQ(known_tokens()[0].number, 10u) << "sorted by number";

  // The five numbers repeat the first five of the strip line; its last three are not part of the
  // lookup. Each call below changes one argument and must miss.
  EXPECT_NE(known_strip("Gauge.A.", 0x2000, 1817, 84, 190, 84), nullptr);
  EXPECT_EQ(known_strip("Gauge.B", 0x2000, 1817, 84, 190, 84), nullptr) << "another gauge's strip";
  EXPECT_EQ(known_strip("Gauge.A.", 0x2003, 1817, 84, 190, 84), nullptr) << "another picture";
  EXPECT_EQ(known_strip("Gauge.A.", 0x2000, 1818, 84, 190, 84), nullptr) << "a strip of another width";
  EXPECT_EQ(known_strip("Gauge.A.", 0x2000, 1817, 84, 190, 85), nullptr) << "a window of another height";

  // Installing empty facts clears what this test set, which would otherwise carry over to later
  // tests in the same process. The describe functions then fall back to the bare number.
  use_set_facts({});
  EXPECT_EQ(token_name(130), nullptr);
  EXPECT_EQ(describe_event(0x101bf), "0x101bf (65983)");
  EXPECT_EQ(describe_token(130), "130");
  EXPECT_EQ(known_strip("Gauge.A.", 0x2000, 1817, 84, 190, 84), nullptr);
}

TEST(SetFacts, RefusesALineItCannotReadNamingTheLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"token 1 x\n", "s:1: a token line before any module line"},
      {"module A.gau\n", "s:1: the line ends where the gauge name should be"},
      {"module A.gau A\n", "s:1: the line ends where the description should be"},
      {"module A.gau A a\nlight 1 x\n", "s:2: 'light' is not a kind of line (module, token, event, help or strip)"},
      {"module A.gau A a\n\ntoken 1\n", "s:3: the line ends where the name should be"},
      {"module A.gau A a\nevent -1 x\n", "s:2: number '-1' is not a whole number"},
      {"module A.gau A a\nhelp 0x1g x\n", "s:2: number '0x1g' is not a whole number"},
      {"module A.gau A a\ntoken 4294967296 x\n", "s:2: number '4294967296' is not a whole number"},
      {"module A.gau A a\nstrip 0x2000 1817 84 190 84 106 1711\n", "s:2: the line ends where the index column should be"},
      {"module A.gau A a\nstrip 0x2000 1817 84 190 84 106 x 91\n", "s:2: high end's column 'x' is not a number"},
      {"module A.gau A a\nstrip 0x2000 1817 84 190 84 106 1711 91 5\n", "s:2: '5' after the end of the line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // The second argument comes back as the prefix of the message, as in "s:2:".
      parse_set_facts(c.text, "s");
      // This records a failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "read without an error";
    } catch (const FormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_THROW(read_set_facts("/nonexistent/zel.set"), FormatError);
}

// The file the build writes: a module line for every gauge, each named once, and the names and
// scales the gauges' folders give.
TEST(SetFacts, TheBuildsFileHoldsEveryGauge) {
  const SetFacts f = read_set_facts(ZEL_SET_FILE);
  // Without this check an empty file would pass, as the loop below would have nothing to test.
  ASSERT_FALSE(f.modules.empty());
  std::set<std::string> files, gauges;
  for (const SetModule& m : f.modules) {
    // insert().second is false when the name is already in the set, which catches a duplicate.
    EXPECT_TRUE(files.insert(m.file_name).second) << m.file_name;
    EXPECT_TRUE(gauges.insert(m.gauge_name).second) << m.gauge_name;
    EXPECT_TRUE(m.file_name.ends_with(".gau")) << m.file_name;
    EXPECT_FALSE(m.description.empty()) << m.file_name;
  }
  use_set_facts(f);
  // These known answers are checked only when the gauge is in the built set, so a build without it
  // still passes.
  if (files.count("Zel.Pump_switches.gau")) EXPECT_EQ(describe_event(0x101bf), "0x101bf (65983) left fuel pump ON");
  if (files.count("Zel.Standby_compass.gau"))
    EXPECT_NE(known_strip("Zel.Standby_compass", 0x2000, 1817, 84, 190, 84), nullptr);
  use_set_facts({});
}

}  // namespace
}  // namespace zel::host
