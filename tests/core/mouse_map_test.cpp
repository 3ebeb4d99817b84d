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
  const MouseMap m = MouseMap::build(list, 100, 80);
  struct Case {
    int x, y;
    uint32_t event, help;
  } cases[] = {
      {10, 10, 0x101, 0xa0}, {14, 14, 0x101, 0xa0}, {15, 14, 0, 0xa0}, {14, 15, 0, 0xa0}, {9, 10, 0, 0xa0},
      {40, 40, 0, 0xb0},     {59, 49, 0, 0xb0},     {60, 49, 0, 0xa0}, {99, 79, 0, 0xa0}, {100, 0, 0, 0},
      {0, 80, 0, 0},         {-1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const MouseHit h = m.at(c.x, c.y);
    EXPECT_EQ(h.event_id, c.event) << c.x << "," << c.y;
    EXPECT_EQ(h.help_id, c.help) << c.x << "," << c.y;
  }
}

TEST(MouseMap, RefusesListsThatAreNotNestedAndEnded) {
  const std::vector<std::vector<stored::MouseRect>> bad = {
      {},
      {list_end()},
      {click_area({0, 0, 1, 1}, 1), list_end()},
      {outer_or_inner({0, 0, 0, 0}, 0), list_end()},
      {outer_or_inner({0, 0, 0, 0}, 0), closing()},
      {outer_or_inner({0, 0, 0, 0}, 0), closing(), click_area({0, 0, 1, 1}, 1), list_end()},
      {outer_or_inner({0, 0, 0, 0}, 0), {7, {0, 0, 0, 0}, -1, 0, 0, 0, 0, 0}, closing(), list_end()},
  };
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_THROW(MouseMap::build(bad[i], 10, 10), FormatError) << "case " << i;
}

}  // namespace
}  // namespace zel::host
