/*
 * Turns the text of an event map into a list of actions and computes what each action makes of a
 * variable's value. Reading a file hands its whole text to the parser, which takes one line at a
 * time and keeps file order. Lookup by event then filters that list, and the caller passes the
 * current value to the action and stores the result itself, as nothing here holds variables.
 */
#include "event_map.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "errors.h"
#include "line_reader.h"

namespace zel::host {
namespace {

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

// Toggle compares exactly, so a value that is neither a nor b goes to a first. Step stops at the
// ends and does not wrap: 357 stepped by 5 within 0 to 359 gives 359.
double EventAction::apply(double current) const {
  switch (kind) {
    case Kind::Set: return a;
    case Kind::Toggle: return current == a ? b : a;
    case Kind::Step: return std::clamp(current + a, b, c);
  }
  return current;
}

std::string EventAction::describe() const {
  const std::string t = std::to_string(token);
  switch (kind) {
    case Kind::Set: return "set " + t + " to " + number_text(a);
    case Kind::Toggle: return "toggle " + t + " between " + number_text(a) + " and " + number_text(b);
    case Kind::Step: return "step " + t + " by " + number_text(a) + " within " + number_text(b) + " to " + number_text(c);
  }
  return {};
}

EventMap EventMap::parse(std::string_view text, const std::string& source) {
  EventMap map;
  int number = 0;
  while (!text.empty()) {
    const size_t nl = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, nl);
    // The last line may lack a newline; nl is then the text's size, and the min keeps the removal
    // within the text.
    text.remove_prefix(std::min(nl + 1, text.size()));
    ++number;
    LineReader r{line, source + ":" + std::to_string(number)};
    const size_t first = line.find_first_not_of(" \t\r");
    // Skipped lines are already counted, so messages give the true line number.
    if (first == std::string_view::npos || line[first] == '#') continue;
    EventAction a;
    a.line = number;
    a.event = r.whole("event id");
    a.token = r.whole("token");
    const std::string kind(r.word());
    if (kind == "set") {
      a.kind = EventAction::Kind::Set;
      a.a = r.real("value");
    } else if (kind == "toggle") {
      a.kind = EventAction::Kind::Toggle;
      a.a = r.real("first value");
      a.b = r.real("second value");
    } else if (kind == "step") {
      a.kind = EventAction::Kind::Step;
      a.a = r.real("step");
      a.b = r.real("low end");
      a.c = r.real("high end");
      // std::clamp in apply needs low not above high; equal ends pass.
      if (a.b > a.c) r.fail("the low end " + number_text(a.b) + " is above the high end " + number_text(a.c));
    } else {
      r.fail(kind.empty() ? "the line ends where the action (set, toggle or step) should be"
                          : "unknown action '" + kind + "' (set, toggle or step)");
    }
    a.name = r.remainder();
    if (a.name.empty()) r.fail("the line has no name after the action");
    map.actions_.push_back(std::move(a));
  }
  return map;
}

EventMap EventMap::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError("cannot open the event map '" + path + "'");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return parse(text, path);
}

// The pointers lead into this map's own list, so they must not outlive it.
std::vector<const EventAction*> EventMap::actions_for(uint32_t event) const {
  std::vector<const EventAction*> out;
  for (const EventAction& a : actions_)
    if (a.event == event) out.push_back(&a);
  return out;
}

}  // namespace zel::host
