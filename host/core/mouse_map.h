// The host's view of a registered mouse list: which click area and which help id lie under a
// point of the gauge.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gauge_records.h"

namespace zel::host {

struct MouseArea {
  MouseBox box;
  uint32_t event_id = 0;   // children: the command event sent on a click
  uint32_t help_id = 0;    // parents: the help id offered over the box
  int depth = 0;           // 1 for the outer parent
  size_t entry = 0;        // index in the mouse list
};

struct MouseHit {
  uint32_t event_id = 0;  // 0: the click sends nothing
  uint32_t help_id = 0;   // 0: no help here
  const MouseArea* child = nullptr;
  const MouseArea* parent = nullptr;
};

// "parent", "end of list": the name of a mouse list entry's kind, or null for an unknown one.
const char* mouse_rect_kind_name(uint32_t kind);

// What is wrong with the nesting of a mouse list: one outer parent (kind 1) holding children and
// inner parents each closed by an end-of-parent entry, then the outer parent's end, then the
// end-of-list entry. Entries of unknown kind are listed and passed over; the first nesting
// fault ends the reading, as the host stops there.
struct MouseListProblem {
  enum Kind { UnknownKind, Nesting, Unended } kind;
  size_t entry;  // index in the list; the list's size for Unended
  std::string message;
};
std::vector<MouseListProblem> mouse_list_problems(std::span<const stored::MouseRect> entries);

class MouseMap {
 public:
  // Reads a mouse list entry by entry (kind, box, help_id, event_id of each). The outer parent
  // takes the extent width by height of the background picture. Throws FormatError for a list
  // that is not one outer parent holding children and closed inner parents, closed, then ended.
  static MouseMap build(std::span<const stored::MouseRect> entries, int width, int height);

  MouseHit at(int x, int y) const;
  const std::vector<MouseArea>& children() const { return children_; }
  const std::vector<MouseArea>& parents() const { return parents_; }

 private:
  std::vector<MouseArea> children_, parents_;
};

}  // namespace zel::host
