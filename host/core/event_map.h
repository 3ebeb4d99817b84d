// What the host does with a command event: gaugehost has no simulator behind it, so an event map
// says, for each event id, which host variable it changes and how. One line of the map file:
//
//   EVENT  TOKEN  set VALUE              NAME...
//   EVENT  TOKEN  toggle A B             NAME...
//   EVENT  TOKEN  step DELTA LOW HIGH    NAME...
//
// Numbers are decimal or 0x hexadecimal; the name is the rest of the line. `#` starts a comment
// line. Several lines may name the same event: a click applies them all, in file order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel::host {

struct EventAction {
  enum class Kind { Set, Toggle, Step };
  uint32_t event = 0;
  uint32_t token = 0;
  Kind kind = Kind::Set;
  double a = 0, b = 0, c = 0;  // set: a; toggle: a, b; step: delta a, within b to c
  std::string name;
  int line = 0;

  // The variable's new value: set gives a; toggle gives b where the variable is a and a
  // otherwise; step adds a and holds the sum within b to c.
  double apply(double current) const;
  // "set 130 to 1", "toggle 141 between 0 and 1", "step 83 by 5 within 0 to 359".
  std::string describe() const;
};

class EventMap {
 public:
  // Throws FormatError naming `source` and the line for a line it cannot read.
  static EventMap parse(std::string_view text, const std::string& source);
  static EventMap read(const std::string& path);

  // The actions of an event, in file order; empty where the map does not know it.
  std::vector<const EventAction*> actions_for(uint32_t event) const;
  const std::vector<EventAction>& actions() const { return actions_; }

 private:
  std::vector<EventAction> actions_;
};

}  // namespace zel::host
