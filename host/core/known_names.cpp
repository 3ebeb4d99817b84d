/*
 * Reads the file of a gauge set and answers lookups by number from one set of facts shared by the
 * whole process. Text goes through parse_set_facts into modules, and use_set_facts then stores
 * them and builds three sorted tables, which the name lookups search by halving; strips are looked
 * up in the modules themselves. Until use_set_facts is called, the lookups find nothing. A new
 * call frees what the earlier tables held, so names, spans and strips handed out before must not
 * be used after it. Nothing here locks, so it must not run while another thread looks something
 * up.
 */
#include "known_names.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "errors.h"
#include "line_reader.h"

namespace zel::host {
namespace {

// The facts in use, and each kind of name merged from all their modules, sorted by number.
struct InUse {
  SetFacts facts;
  std::vector<KnownNumber> tokens, events, help_ids;
};

InUse& in_use() {
  // Built on the first call, so a lookup made during static initialisation elsewhere also finds it
  // ready.
  static InUse u;
  return u;
}

// Duplicates are dropped before sorting, while the list is still in file order, so the first name
// wins: if two modules name 130, the earlier one's name stays. After std::sort, which may reorder
// equal numbers, that could not be told.
std::vector<KnownNumber> merged(const SetFacts& facts, std::vector<KnownNumber> SetModule::*names) {
  std::vector<KnownNumber> out;
  for (const SetModule& m : facts.modules)
    for (const KnownNumber& k : m.*names)
      if (std::none_of(out.begin(), out.end(), [&](const KnownNumber& o) { return o.number == k.number; }))
        out.push_back(k);
  std::sort(out.begin(), out.end(), [](const KnownNumber& a, const KnownNumber& b) { return a.number < b.number; });
  return out;
}

const char* find(std::span<const KnownNumber> table, uint32_t n) {
  // Needs the table sorted by number, as `merged` leaves it. The search stops at the first number
  // not below `n`, which may be a larger one: 15 among 10 and 20 stops at 20, hence the test for
  // equality.
  auto it = std::lower_bound(table.begin(), table.end(), n, [](const KnownNumber& k, uint32_t v) { return k.number < v; });
  return it != table.end() && it->number == n ? it->name.c_str() : nullptr;
}

std::string hex_and_decimal(uint32_t n, const char* name) {
  char buf[64];
  // The longest text, "0xffffffff (4294967295)", fits easily; the name, which can have any length,
  // is added to the string and not to the buffer.
  std::snprintf(buf, sizeof buf, "0x%x (%u)", n, n);
  std::string s = buf;
  if (name) s += std::string(" ") + name;
  return s;
}

// The rest of the line, which must not be empty.
std::string rest_of_line(LineReader& r, const char* what) {
  std::string rest = r.remainder();
  if (rest.empty()) r.fail(std::string("the line ends where the ") + what + " should be");
  return rest;
}

std::string word(LineReader& r, const char* what) {
  const std::string_view w = r.word();
  if (w.empty()) r.fail(std::string("the line ends where the ") + what + " should be");
  // Returned as a copy, because the reader's view points into the line buffer, which the next
  // getline overwrites.
  return std::string(w);
}

}  // namespace

SetFacts parse_set_facts(std::string_view text, const std::string& source) {
  SetFacts facts;
  std::istringstream lines{std::string(text)};
  std::string line;
  // `n` goes up for blank and comment lines too, so the number in an error is the line's place in
  // the file.
  for (int n = 1; std::getline(lines, line); ++n) {
    LineReader l{line, source + ":" + std::to_string(n)};
    const size_t first = line.find_first_not_of(" \t\r");
    // '#' starts a comment only as the first character that is not blank; later in a line it is
    // part of a name.
    if (first == std::string::npos || line[first] == '#') continue;
    const std::string kind(l.word());
    if (kind == "module") {
      SetModule m;
      m.file_name = word(l, "module file");
      m.gauge_name = word(l, "gauge name");
      m.description = rest_of_line(l, "description");
      facts.modules.push_back(std::move(m));
      continue;
    }
    // Comes before back(), which is undefined on an empty vector. A misspelt kind ahead of the
    // first module is reported here too.
    if (facts.modules.empty()) l.fail("a " + kind + " line before any module line");
    // Taken afresh for each line, since adding a module may move the others.
    SetModule& m = facts.modules.back();
    if (kind == "token" || kind == "event" || kind == "help") {
      KnownNumber k;
      k.number = l.whole("number");
      k.name = rest_of_line(l, "name");
      (kind == "token" ? m.tokens : kind == "event" ? m.events : m.help_ids).push_back(std::move(k));
    } else if (kind == "strip") {
      KnownStrip s;
      s.strip_bitmap = l.whole("strip's picture id");
      s.strip_width = static_cast<int>(l.whole("strip's width"));
      s.strip_height = static_cast<int>(l.whole("strip's height"));
      s.window_width = static_cast<int>(l.whole("window's width"));
      s.window_height = static_cast<int>(l.whole("window's height"));
      s.low_column = l.real("low end's column");
      s.high_column = l.real("high end's column");
      s.index_column = l.real("index column");
      // A strip line holds exactly eight numbers. Anything more is an error, so that a misplaced
      // value is not silently dropped.
      if (const std::string extra = l.remainder(); !extra.empty()) l.fail("'" + extra + "' after the end of the line");
      m.strips.push_back(s);
    } else {
      l.fail("'" + kind + "' is not a kind of line (module, token, event, help or strip)");
    }
  }
  return facts;
}

SetFacts read_set_facts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  // The path serves as the source name, so errors in the text read as path:line.
  return parse_set_facts(text.str(), path);
}

void use_set_facts(SetFacts facts) {
  InUse& u = in_use();
  // The tables are copied out of `facts` before it is moved from; after the move there would be
  // nothing left to merge.
  u.tokens = merged(facts, &SetModule::tokens);
  u.events = merged(facts, &SetModule::events);
  u.help_ids = merged(facts, &SetModule::help_ids);
  u.facts = std::move(facts);
}

const SetFacts& set_facts() { return in_use().facts; }

std::span<const KnownNumber> known_tokens() { return in_use().tokens; }
std::span<const KnownNumber> known_events() { return in_use().events; }
std::span<const KnownNumber> known_help_ids() { return in_use().help_ids; }

const char* token_name(uint32_t token) { return find(in_use().tokens, token); }
const char* event_name(uint32_t event) { return find(in_use().events, event); }
const char* help_name(uint32_t help_id) { return find(in_use().help_ids, help_id); }

// All the sizes must match exactly, since the columns hold only for pictures of the size they were
// measured on. The first match in file order is returned, as a pointer into the facts in use.
const KnownStrip* known_strip(std::string_view gauge, uint32_t strip_bitmap, int strip_width, int strip_height,
                              int window_width, int window_height) {
  for (const SetModule& m : in_use().facts.modules)
    if (m.gauge_name == gauge)
      for (const KnownStrip& k : m.strips)
        if (k.strip_bitmap == strip_bitmap && k.strip_width == strip_width && k.strip_height == strip_height &&
            k.window_width == window_width && k.window_height == window_height)
          return &k;
  return nullptr;
}

std::string describe_event(uint32_t event) { return hex_and_decimal(event, event_name(event)); }
std::string describe_help(uint32_t help_id) { return hex_and_decimal(help_id, help_name(help_id)); }

std::string describe_token(uint32_t token) {
  std::string s = std::to_string(token);
  if (const char* name = token_name(token)) s += std::string(" (") + name + ")";
  return s;
}

}  // namespace zel::host
