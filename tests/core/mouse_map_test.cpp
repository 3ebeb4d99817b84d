/*
 * Checks how a flat list of mouse entries becomes a map that answers which event and help id lie
 * under a point. Parent entries open and close like brackets around their children, and a separate
 * entry ends the list. Small helpers build the entries; one test looks up points in a valid map,
 * and the other requires mouse_list_problems and MouseMap::build to agree on the first problem of
 * a broken list.
 */
#include <gtest/gtest.h>

#include "errors.h"
#include "mouse_map.h"

namespace zel::host {
namespace {

stored::MouseRect outer_or_inner(MouseBox b, uint32_t help) { return {kMouseParent, b, -1, help, 0, 0, 0, 0}; }
stored::MouseRect click_area(MouseBox b, uint32_t ev) { return {kMouseChild, b, 5, 0, kMouseLeftClick, ev, 0, 0}; }
stored::MouseRect closing() { return {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0, 0, 0}; }
stored::MouseRect list_end() { return {kMouseEndOfList, {0, 0, 0, 0}, -1, 0, 0, 0, 0, 0}; }

TEST(MouseMap, ChildrenGiveEventsAndTheInnermostParentGivesHelp) {
  const std::vector<stored::MouseRect> list = {
      outer_or_inner({0, 0, 0, 0}, 0xa0),  click_area({10, 10, 5, 5}, 0x101),
      outer_or_inner({40, 40, 20, 10}, 0xb0), closing(),
      closing(), list_end(),
  };
  // The outer parent's box is all zeros, yet its help reaches (99, 79): its extent comes from the
  // 100 by 80 given here.
  const MouseMap m = MouseMap::build(list, 100, 80);
  struct Case {
    int x, y;
    uint32_t event, help;
  } cases[] = {
      {10, 10, 0x101, 0xa0}, {14, 14, 0x101, 0xa0}, {15, 14, 0, 0xa0}, {14, 15, 0, 0xa0}, {9, 10, 0, 0xa0},
      {40, 40, 0, 0xb0},     {59, 49, 0, 0xb0},     {60, 49, 0, 0xa0}, {99, 79, 0, 0xa0}, {100, 0, 0, 0},
      {0, 80, 0, 0},         {-1, 0, 0, 0},
  };
  // Right and bottom edges are exclusive: the area at 10 with width 5 covers 10 to 14, so x = 15
  // gives no event but still the outer help.
  for (const Case& c : cases) {
    const MouseHit h = m.at(c.x, c.y);
    EXPECT_EQ(h.event_id, c.event) << c.x << "," << c.y;
    EXPECT_EQ(h.help_id, c.help) << c.x << "," << c.y;
  }
}

TEST(MouseMap, RefusesListsThatAreNotNestedAndEnded) {
  using P = MouseListProblem;
  const stored::MouseRect unknown = {7, {0, 0, 0, 0}, -1, 0, 0, 0, 0, 0};
  const struct Case {
    const char* what;
    std::vector<stored::MouseRect> list;
    P::Kind kind;  // of the first problem
    // Index of the offending entry; for a list that just stops it is one past the last, 2 for two
    // entries.
    size_t entry;
    const char* says;
  } cases[] = {
      {"empty", {}, P::Unended, 0, "no end-of-list entry"},
      {"only the end", {list_end()}, P::Nesting, 0, "starts with an end of list entry"},
      {"child first", {click_area({0, 0, 1, 1}, 1), list_end()}, P::Nesting, 0, "starts with a child entry"},
      {"outer parent open", {outer_or_inner({0, 0, 0, 0}, 0), list_end()}, P::Nesting, 1, "1 parent(s) still open"},
      {"no end of list", {outer_or_inner({0, 0, 0, 0}, 0), closing()}, P::Unended, 2, "no end-of-list entry"},
      {"child after the outer parent",
       {outer_or_inner({0, 0, 0, 0}, 0), closing(), click_area({0, 0, 1, 1}, 1), list_end()}, P::Nesting, 2,
       "follows the end of the outer parent"},
      {"unknown kind", {outer_or_inner({0, 0, 0, 0}, 0), unknown, closing(), list_end()}, P::UnknownKind, 1, "kind 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto problems = mouse_list_problems(c.list);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].kind, c.kind);
    EXPECT_EQ(problems[0].entry, c.entry);
    EXPECT_NE(problems[0].message.find(c.says), std::string::npos) << problems[0].message;
    try {
      MouseMap::build(c.list, 10, 10);
      ADD_FAILURE() << "built";
    } catch (const FormatError& e) {
      // The text must match exactly, so build may not add a prefix of its own.
      EXPECT_EQ(e.what(), problems[0].message);
    }
  }
  // The smallest list accepted here: a parent needs no children, but both closing entries must
  // follow.
  const std::vector<stored::MouseRect> good = {outer_or_inner({0, 0, 0, 0}, 0), closing(), list_end()};
  EXPECT_TRUE(mouse_list_problems(good).empty());
}

}  // namespace
}  // namespace zel::host
