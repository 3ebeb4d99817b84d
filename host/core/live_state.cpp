/*
 * Turns typed commands, clicks and row steps into new variable values and queues what changed for
 * the caller to collect. Most changes go through set, start_sweep or end_sweep, which update the
 * local maps and append to changes_ together; take() then hands the batch over and leaves it
 * empty. Sweeping values are the exception: they move only when advance() is called and are not
 * queued, so code that ends a sweep where it stands advances first.
 */
#include "live_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "errors.h"
#include "known_names.h"
#include "presets.h"

namespace zel::host {
namespace {

constexpr uint32_t kSweepPeriodMs = 4000;  // there and back

// The whole string must be consumed, so "5x" and "5 " fail while " 5" passes, because strtod skips
// leading blanks. An overflow such as "1e999" comes back infinite and is refused too.
std::optional<double> parse_number(const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Base 0 lets the prefix choose: "0x10" is 16 and "010" is octal 8. The minus sign is tested
// because strtoull would accept it and wrap the value round.
std::optional<uint32_t> parse_token(const std::string& s) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (s.empty() || *end || s[0] == '-' || v > 0xffffffffULL) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

std::string live_number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// There is no break, so where rectangles overlap the later gauge overwrites the earlier one. The
// result points into `gauges` and dangles once that vector is changed or destroyed.
LivePoint live_point(const std::vector<LiveGauge>& gauges, int x, int y) {
  LivePoint p;
  for (const LiveGauge& g : gauges) {
    if (!g.frame.holds(x, y)) continue;
    p.gauge = &g;
    p.x = g.frame.gauge_x(x);
    p.y = g.frame.gauge_y(y);
    p.hit = g.map ? g.map->at(p.x, p.y) : MouseHit{};
  }
  return p;
}

double LiveSweep::at(uint32_t now_ms) const {
  // Unsigned subtraction keeps the elapsed time right across the clock's wrap: a start at
  // 0xffffff00 read at 0x100 gives 512 ms.
  const double phase = static_cast<double>((now_ms - start_ms) % kSweepPeriodMs) / kSweepPeriodMs;  // 0..1
  // The triangle wave is stretched past 0..1 and clamped, which makes the rests. At 200 ms it is
  // 0.1 * 1.25 - 0.125 = 0, at 1000 ms 0.5, and from 1800 to 2200 ms it holds at 1.
  const double f = std::clamp((phase < 0.5 ? phase * 2 : 2 - phase * 2) * 1.25 - 0.125, 0.0, 1.0);
  return from + (to - from) * f;
}

LiveState::LiveState(std::optional<EventMap> events, std::string presets)
    : events_(std::move(events)), presets_(std::move(presets)) {}

// unread() does a binary search on this list, so the sort must stay.
void LiveState::set_tokens(std::vector<uint32_t> tokens) {
  std::sort(tokens.begin(), tokens.end());
  tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
  tokens_ = std::move(tokens);
  if (!tokens_.empty()) selected_ = std::min(selected_, static_cast<int>(tokens_.size()) - 1);
}

void LiveState::select(int row) {
  if (row >= 0 && row < static_cast<int>(tokens_.size())) selected_ = row;
}

void LiveState::select_next(int rows) {
  const int n = static_cast<int>(tokens_.size());
  // The second modulo brings a negative remainder back into range: from row 0 of 5, -1 gives -1,
  // then 4.
  if (n) selected_ = ((selected_ + rows) % n + n) % n;
}

double LiveState::value(uint32_t token) const {
  auto it = values_.find(token);
  return it == values_.end() ? 0.0 : it->second;
}

const LiveSweep* LiveState::sweep(uint32_t token) const {
  auto it = sweeps_.find(token);
  return it == sweeps_.end() ? nullptr : &it->second;
}

// Values are appended, not merged, so setting one variable twice before take() queues both.
void LiveState::set(uint32_t token, double v) {
  sweeps_.erase(token);
  values_[token] = v;
  changes_.values.push_back({token, v});
}

void LiveState::step(int row, double times) {
  if (row < 0 || row >= static_cast<int>(tokens_.size())) return;
  const uint32_t t = tokens_[row];
  auto s = steps_.find(t);
  set(t, value(t) + times * (s == steps_.end() ? 1.0 : s->second));
}

void LiveState::toggle_sweep(uint32_t now_ms) {
  if (selected_ >= static_cast<int>(tokens_.size())) return;
  const uint32_t t = tokens_[selected_];
  if (sweeps_.count(t)) {
    // end_sweep sends the stored value, which would be that of the previous advance without this
    // call.
    advance(now_ms);
    end_sweep(t);
    return message("sweep of " + describe_token(t) + " stopped");
  }
  const double v = value(t);
  start_sweep(t, {0.0, v == 0 ? 1.0 : v, now_ms});
  message("sweeping " + describe_token(t) + " from 0 to " + live_number(sweeps_[t].to) + " and back");
}

void LiveState::advance(uint32_t now_ms) {
  for (auto& [t, w] : sweeps_) values_[t] = w.at(now_ms);
}

// The variable takes the sweep's first value at once, which also gives it an entry in values_;
// loading a preset relies on that to find and end the sweep.
void LiveState::start_sweep(uint32_t token, LiveSweep w) {
  sweeps_[token] = w;
  values_[token] = w.at(w.start_ms);
  changes_.sweeps.push_back({token, w});
}

void LiveState::end_sweep(uint32_t token) {
  sweeps_.erase(token);
  changes_.values.push_back({token, value(token)});
}

void LiveState::click(uint32_t event) {
  if (event == 0) return message("the click sends no event");
  std::vector<const EventAction*> actions;
  if (events_) actions = events_->actions_for(event);
  if (actions.empty()) return message("event " + describe_event(event) + ": not in the event map, not applied");
  std::string done;
  const char* known = event_name(event);
  for (const EventAction* a : actions) {
    set(a->token, a->apply(value(a->token)));
    done += (done.empty() ? "" : "; ") + (known && a->name == known ? std::string() : a->name + ": ") +
            describe_token(a->token) + " = " + live_number(value(a->token));
  }
  message("event " + describe_event(event) + ": " + done);
}

std::string LiveState::unread(uint32_t token) const {
  return std::binary_search(tokens_.begin(), tokens_.end(), token) ? std::string() : " (no gauge reads it)";
}

void LiveState::set_or_sweep(uint32_t token, const std::string& v, uint32_t now_ms) {
  const size_t colon = v.find(':');
  if (colon != std::string::npos) {
    // Only the first colon splits, so "1:2:3" fails on its second half, "2:3".
    auto a = parse_number(v.substr(0, colon)), b = parse_number(v.substr(colon + 1));
    if (!a || !b) return message("a sweep is FROM:TO, two numbers, not '" + v + "'");
    start_sweep(token, {*a, *b, now_ms});
    return message("sweeping " + describe_token(token) + " from " + live_number(*a) + " to " + live_number(*b) +
                   " and back" + unread(token));
  }
  auto n = parse_number(v);
  if (!n) return message("'" + v + "' is not a number");
  set(token, *n);
  message(describe_token(token) + " = " + live_number(*n) + unread(token));
}

// The order of the tests decides the meaning. Commands come before the search for '=', so a preset
// name may contain one, and what is left over is taken as a value for the selected row.
void LiveState::execute(const std::string& raw, uint32_t now_ms) {
  const std::string in = trimmed(raw);
  if (in.empty()) return;
  const bool have_row = selected_ < static_cast<int>(tokens_.size());
  const std::string verb = in.substr(0, in.find(' '));
  const std::string arg = trimmed(in.substr(verb.size()));
  if ((verb == "save" || verb == "load" || verb == "step" || verb == "zoom") && arg.empty())
    return message(verb + (verb == "save" || verb == "load" ? " takes a preset's name: " + verb + " NAME"
                           : verb == "step" ? " takes a number above 0: step N"
                                            : " takes 1, 2, 3 or 4: zoom N"));
  if (verb == "save" || verb == "load") {
    const std::string& name = arg;
    try {
      if (verb == "save") {
        // Every variable a row lists, zeros included, and any other one given a value.
        std::map<uint32_t, double> all = values_;
        // emplace leaves an existing entry alone, so only variables without a value are added as
        // 0.
        for (uint32_t t : tokens_) all.emplace(t, 0.0);
        Preset p{name, {all.begin(), all.end()}};
        save_preset(presets_, p);
        message("saved preset '" + name + "' (" + std::to_string(p.values.size()) + " variables) in " + presets_);
      } else if (auto p = find_preset(read_presets(presets_), name)) {
        // Exactly the state saved: a variable the preset does not hold is 0, as it was unset.
        std::map<uint32_t, double> all;
        // Zeros go in first so that the preset's own values, written last, override them.
        for (auto& [t, v] : values_) all[t] = 0.0;
        for (uint32_t t : tokens_) all[t] = 0.0;
        for (auto [t, v] : p->values) all[t] = v;
        // set() ends sweeps as it goes, so none survives a load.
        for (auto [t, v] : all) set(t, v);
        message("loaded preset '" + name + "' from " + presets_);
      } else {
        message("no preset '" + name + "' in " + presets_);
      }
    } catch (const FormatError& e) {
      message(e.what());
    }
  } else if (in == "stop") {
    // Brings every variable to this moment before the loop sends the values they stop at.
    advance(now_ms);
    while (!sweeps_.empty()) end_sweep(sweeps_.begin()->first);
    message("every sweep stopped");
  } else if (in.starts_with("step ")) {
    auto n = parse_number(in.substr(5));
    if (!n || *n <= 0 || !have_row) return message("step takes a number above 0, for the selected variable");
    steps_[tokens_[selected_]] = *n;
    message("step of " + describe_token(tokens_[selected_]) + ": " + live_number(*n));
  } else if (in.starts_with("zoom ")) {
    auto n = parse_number(in.substr(5));
    // The comparison with floor refuses fractions such as 2.5, so the cast below loses nothing.
    if (!n || *n < 1 || *n > 4 || *n != std::floor(*n)) return message("zoom takes 1, 2, 3 or 4");
    changes_.zoom = static_cast<int>(*n);
  } else if (const size_t eq = in.find('='); eq != std::string::npos) {
    // The text before '=' is not trimmed at its end, so "130 =1" is refused, while "130= 1" works.
    auto token = parse_token(in.substr(0, eq));
    if (!token) return message("'" + in.substr(0, eq) + "' is not a token");
    set_or_sweep(*token, in.substr(eq + 1), now_ms);
  } else if (have_row) {
    set_or_sweep(tokens_[selected_], in, now_ms);
  } else {
    message("unknown input '" + in + "'; " + kLiveCommands);
  }
}

std::string LiveState::describe(const LivePoint& p) const {
  if (!p.gauge) return {};
  std::string s = p.gauge->label + " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + "): ";
  s += p.hit.help_id ? "help " + describe_help(p.hit.help_id) : std::string("no help id");
  if (!p.hit.event_id) return s + "; a click sends nothing";
  s += "; click sends " + describe_event(p.hit.event_id);
  // With no event map the list is empty, which reads the same as an event the map lacks.
  const auto actions = events_ ? events_->actions_for(p.hit.event_id) : std::vector<const EventAction*>{};
  if (actions.empty()) s += ", not in the event map";
  for (const EventAction* a : actions) s += ", " + a->describe();
  return s;
}

LiveChanges LiveState::take() { return std::exchange(changes_, {}); }

void LiveState::message(std::string text) { changes_.messages.push_back(std::move(text)); }

}  // namespace zel::host
