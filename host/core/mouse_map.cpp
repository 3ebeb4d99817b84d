#include "mouse_map.h"

#include "errors.h"

namespace zel::host {
namespace {

bool inside(const MouseBox& b, int x, int y) {
  return x >= b.x && y >= b.y && x - b.x < b.width && y - b.y < b.height;
}

}  // namespace

MouseMap MouseMap::build(std::span<const stored::MouseRect> entries, int width, int height) {
  MouseMap m;
  int depth = 0;
  bool ended = false;
  for (size_t i = 0; i < entries.size() && !ended; ++i) {
    const auto& e = entries[i];
    const std::string where = "mouse list entry " + std::to_string(i + 1);
    if (i == 0 && e.kind != kMouseParent) throw FormatError(where + " is not the outer parent");
    if (depth == 0 && i > 0 && e.kind != kMouseEndOfList)
      throw FormatError(where + " follows the close of the outer parent but does not end the list");
    switch (e.kind) {
      case kMouseParent: {
        ++depth;
        MouseBox box = e.box;
        if (i == 0) box = {0, 0, width, height};
        m.parents_.push_back({box, 0, e.help_id, depth, i});
        break;
      }
      case kMouseChild:
        m.children_.push_back({e.box, e.event_id, 0, depth + 1, i});
        break;
      case kMouseEndOfParent:
        --depth;
        break;
      case kMouseEndOfList:
        if (depth != 0) throw FormatError(where + " ends the list with " + std::to_string(depth) + " parent(s) still open");
        ended = true;
        break;
      default:
        throw FormatError(where + " has kind " + std::to_string(e.kind) + ", not 0 to 3");
    }
  }
  if (!ended) throw FormatError("mouse list has no end-of-list entry");
  return m;
}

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
