/*
 * Checks the nesting of a gauge's mouse list, turns it into flat lists of click areas and help
 * areas, and finds what lies under a point. build runs mouse_list_problems first and refuses a
 * list with any problem, so its own loop can rely on the nesting. at then searches the flat lists,
 * where the nesting remains as a depth number.
 */
#include "mouse_map.h"

#include "errors.h"

namespace zel::host {
namespace {

// The right and bottom edges lie outside: x 10 with width 5 covers 10 to 14. A width or height of
// 0 or less holds no point.
bool inside(const MouseBox& b, int x, int y) {
  return x >= b.x && y >= b.y && x - b.x < b.width && y - b.y < b.height;
}

}  // namespace

const char* mouse_rect_kind_name(uint32_t kind) {
  switch (kind) {
    case kMouseEndOfList: return "end of list";
    case kMouseParent: return "parent";
    case kMouseChild: return "child";
    case kMouseEndOfParent: return "end of parent";
  }
  return nullptr;
}

std::vector<MouseListProblem> mouse_list_problems(std::span<const stored::MouseRect> entries) {
  std::vector<MouseListProblem> out;
  // Counts the open parents. The kinds 1, 2, 1, 3, 3, 0 take it through 1, 1, 2, 1, 0, and the
  // end-of-list entry then finds nothing open.
  int depth = 0;
  bool outer_closed = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& r = entries[i];
    const std::string record = "MouseRect " + std::to_string(i + 1);
    const char* kind = mouse_rect_kind_name(r.kind);
    if (!kind) {
      out.push_back({MouseListProblem::UnknownKind, i,
                     record + " of the mouse list has kind " + std::to_string(r.kind) + ", not 0 to 3"});
      continue;
    }
    if (i == 0 && r.kind != kMouseParent) {
      out.push_back({MouseListProblem::Nesting, i,
                     "the mouse list starts with " + std::string(kind[0] == 'e' ? "an " : "a ") + kind +
                         " entry, not the outer parent (kind 1) that covers the whole gauge"});
      return out;
    }
    if (outer_closed && r.kind != kMouseEndOfList) {
      out.push_back({MouseListProblem::Nesting, i,
                     record + " (" + kind + ") follows the end of the outer parent; only the end-of-list entry may follow it"});
      return out;
    }
    switch (r.kind) {
      case kMouseParent: ++depth; break;
      case kMouseEndOfParent:
        if (--depth == 0) outer_closed = true;
        break;
      case kMouseEndOfList:
        if (depth > 0)
          out.push_back({MouseListProblem::Nesting, i,
                         "the mouse list ends with " + std::to_string(depth) + " parent(s) still open; each parent, the "
                         "outer one included, is closed by an end-of-parent entry (kind 3)"});
        return out;
    }
  }
  // An empty list ends here too, with entry 0.
  out.push_back({MouseListProblem::Unended, entries.size(), "the mouse list has no end-of-list entry (kind 0)"});
  return out;
}

MouseMap MouseMap::build(std::span<const stored::MouseRect> entries, int width, int height) {
  const std::vector<MouseListProblem> problems = mouse_list_problems(entries);
  if (!problems.empty()) throw FormatError(problems.front().message);
  MouseMap m;
  int depth = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    switch (e.kind) {
      case kMouseParent: {
        ++depth;
        MouseBox box = e.box;
        if (i == 0) box = {0, 0, width, height};
        m.parents_.push_back({box, 0, e.help_id, depth, i});
        break;
      }
      case kMouseChild:
        // A child lies one level below the open parent, so directly inside the outer one it has
        // depth 2.
        m.children_.push_back({e.box, e.event_id, 0, depth + 1, i});
        break;
      case kMouseEndOfParent:
        --depth;
        break;
      case kMouseEndOfList:
        return m;
    }
  }
  return m;
}

// The two searches are independent: the first child in list order wins where boxes overlap, while
// help comes from the deepest parent under the point. The pointers in the result lead into this
// map's vectors and must not outlive it.
MouseHit MouseMap::at(int x, int y) const {
  MouseHit hit;
  for (auto& c : children_)
    if (inside(c.box, x, y)) {
      hit.child = &c;
      hit.event_id = c.event_id;
      break;
    }
  for (auto& p : parents_)
    if (inside(p.box, x, y) && (!hit.parent || p.depth > hit.parent->depth)) hit.parent = &p;
  if (hit.parent) hit.help_id = hit.parent->help_id;
  return hit;
}

}  // namespace zel::host
