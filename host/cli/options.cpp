/*
 * Turns a command's arguments into a Parsed and writes the usage, help and exit status texts.
 * Parser and help both take their options from options_of, so what is accepted and what is shown
 * come from one list. parse reads the arguments in order, expands file patterns, and only then
 * checks operand counts and the options that are required or depend on another. Mistakes are
 * thrown as UsageError, often with a suggestion from did_you_mean. Nothing is kept between calls.
 */
#include "options.h"

#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "files.h"
#include "module_report.h"

namespace zel::cli {

// Backticks in the meanings are markup for the markdown table, so they are dropped here. Meanings
// start at column 9: "  3" gets six spaces, and a status too long for the column still gets one.
std::string exit_status_text() {
  std::string s = "Exit status (the same for every command):\n";
  for (const ExitStatusRow& r : kExitStatuses) {
    std::string meaning;
    for (const char* c = r.meaning; *c; ++c)
      if (*c != '`') meaning += *c;
    const std::string status = std::string("  ") + r.status;
    s += status + std::string(status.size() < 9 ? 9 - status.size() : 1, ' ') + wrap(meaning, 9, 9) + "\n";
  }
  return s;
}

std::string exit_status_markdown() {
  std::string s = "| status | meaning |\n|---|---|\n";
  for (const ExitStatusRow& r : kExitStatuses) s += std::string("| ") + r.status + " | " + r.meaning + " |\n";
  return s;
}

namespace {

// The default in this text is not derived from kDefaultTimeout, which timeout_of returns; change
// the two together.
constexpr Option kTimeout{"--timeout", "SECONDS",
                          "stop the module if one of its routines runs longer than this (default 20)"};
constexpr Option kHelp{"--help", nullptr, "show this help (also -h)"};

// The pointer points into `options`, so it holds only while that vector lives unchanged.
const Option* find(const std::vector<Option>& options, std::string_view name) {
  for (const Option& o : options)
    if (name == o.name) return &o;
  return nullptr;
}

// A negative number is an operand (a coordinate the command then refuses), not an option.
bool is_option(const std::string& a) {
  // A lone "-" is an operand too. "-5" is an operand, but "-.5" counts as an option because only a
  // digit after the dash is looked for.
  if (a.size() < 2 || a[0] != '-') return false;
  return !(a[1] >= '0' && a[1] <= '9');
}

// The edit distance (insertions, deletions, changes and swaps of neighbours) between a and b.
size_t distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i letters of a and the first j of b; the first row
  // and column are pure insertions or deletions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // A swap of neighbours costs 1: "ab" to "ba" takes d[0][0] + 1 instead of two changes.
      // Swapped letters are not edited again, so "ca" to "abc" stays 3.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

// The result is empty or starts with a space, so callers append it as it is. Among equally near
// candidates the first one wins.
std::string did_you_mean(std::string_view typed, std::span<const std::string> candidates) {
  const std::string* best = nullptr;
  size_t best_distance = 0, prefixed = 0;
  const std::string* prefix_of = nullptr;
  for (const std::string& c : candidates) {
    const size_t d = distance(typed, c);
    if (!best || d < best_distance) best = &c, best_distance = d;
    if (typed.size() >= 3 && c.starts_with(typed)) ++prefixed, prefix_of = &c;
  }
  // Up to one slip in four letters, at least one, and fewer than half of what was typed:
  // "rendr", "--sett", "mouse.outsid", but not -o for -x.
  const size_t allowed = std::max<size_t>(1, typed.size() / 4);
  if (best && best_distance <= allowed && 2 * best_distance < typed.size()) return " (did you mean " + *best + "?)";
  // A shortened name is too far off for the distance test: "insp" is 3 edits from "inspect" where
  // 1 is allowed. It is suggested only if a single candidate starts with it.
  if (prefixed == 1) return " (did you mean " + *prefix_of + "?)";
  return "";
}

std::string help_hint(const char* command) { return std::string("(gaugehost ") + command + " --help)"; }

// The last value given, or null if the option was not; the pointer lives no longer than this
// Parsed.
const std::string* Parsed::value(std::string_view name) const {
  auto it = given_.find(name);
  return it == given_.end() ? nullptr : &it->second.back();
}

std::vector<std::string> Parsed::values(std::string_view name) const {
  auto it = given_.find(name);
  return it == given_.end() ? std::vector<std::string>{} : it->second;
}

std::vector<Option> options_of(const CommandSpec& c) {
  std::vector<Option> all(c.options.begin(), c.options.end());
  if (c.runs_module_code) all.push_back(kTimeout);
  return all;
}

// When `help` comes back true, the result is partial and none of the closing checks have run, so
// the caller must test it first. That lets --help work without the required operands and options,
// though a mistake typed before it is still thrown.
Parsed parse(const CommandSpec& c, std::span<const std::string> args, bool& help) {
  const std::vector<Option> options = options_of(c);
  Parsed p;
  help = false;
  bool operands_only = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (operands_only || !is_option(a)) {
      p.operands.push_back(a);
      continue;
    }
    // Only the first "--" is dropped; a later one is an operand like everything after it.
    if (a == "--") {
      operands_only = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      help = true;
      return p;
    }
    // The split is at the first '=', so --set=130=1 gives the name --set and the value 130=1.
    // Without one, eq is npos and the name is the whole argument.
    size_t eq = a.find('=');
    std::string name = a.substr(0, eq);
    const Option* o = find(options, name);
    // A one-letter option takes its value glued on, as in -oOUT.png.
    if (!o && a[1] != '-' && a.size() > 2) {
      const Option* letter = find(options, a.substr(0, 2));
      if (letter && letter->arg) {
        o = letter;
        name = a.substr(0, 2);
        // Points just before the glued value, so the substr(eq + 1) below yields OUT.png from
        // -oOUT.png. It also replaces the place of any '=' inside the value, which stays part of
        // it.
        eq = 1;
      }
    }
    if (!o) {
      std::vector<std::string> names;
      for (const Option& known : options) names.push_back(known.name);
      throw UsageError(std::string("'") + c.name + "' has no option '" + name + "'" + did_you_mean(name, names) + " " +
                       help_hint(c.name));
    }
    std::string value;
    if (!o->arg) {
      if (eq != std::string::npos) throw UsageError(name + " takes no value");
    } else if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else {
      if (i + 1 >= args.size())
        throw UsageError(name + " needs a value (" + o->name + " " + o->arg + ") " + help_hint(c.name));
      // The next argument is taken whatever it looks like, which is how "-o -" works.
      value = args[++i];
    }
    if (p.has(name) && !o->repeatable)
      throw UsageError(name + " is given twice; it takes one " + (o->arg ? std::string("value") : "mention"));
    p.add(name, std::move(value));
  }
  // A pattern (quoted on Linux, or from cmd.exe, which expands none) stands for what it matches.
  std::vector<std::string> typed = std::move(p.operands);
  // A moved-from vector has no specified content, so it is cleared before being filled again.
  p.operands.clear();
  std::string many;  // a pattern that matched more than one file, for the message below
  for (const std::string& operand : typed) {
    if (!is_glob(operand)) {
      p.operands.push_back(operand);
      continue;
    }
    const std::vector<std::string> matched = expand_glob(operand);
    if (matched.empty()) {
      if (!p.has("--allow-empty"))
        throw UsageError("'" + operand + "' matches no file" +
                         (find(options, "--allow-empty") ? " (--allow-empty lets that pass)" : ""));
      std::fprintf(stderr, "gaugehost: warning: '%s' matches no file\n", host::printable(operand, true).c_str());
    }
    if (matched.size() > 1) many = "'" + operand + "' matches " + std::to_string(matched.size()) + " files; ";
    p.operands.insert(p.operands.end(), matched.begin(), matched.end());
  }
  // Counted after expansion: a pattern matching three files fails for a command that takes one,
  // and `many` then explains where the extra operands came from. Patterns let through by
  // --allow-empty add no operand, so the minimum can still fail.
  if (p.operands.size() < c.min_operands || p.operands.size() > c.max_operands)
    throw UsageError((p.operands.size() > c.max_operands ? many : "") + c.name + " takes " + c.operands + " " +
                     help_hint(c.name));
  // The message joins o.arg unchecked, as usage_line does, so a required option must name an
  // argument.
  for (const Option& o : options)
    if (o.required && !p.has(o.name))
      throw UsageError(std::string(c.name) + " needs " + o.name + " " + o.arg + " " + help_hint(c.name));
  for (const Option& o : options)
    if (o.needs && p.has(o.name) && !p.has(o.needs))
      throw UsageError(std::string(o.name) + " does nothing without " + o.needs);
  return p;
}

// parse_int reads with base 0, so 0x10 means 16 seconds. The upper bound also keeps guard_module's
// product in milliseconds small, 3,600,000 at most.
unsigned timeout_of(const Parsed& p) {
  const std::string* t = p.value("--timeout");
  if (!t) return kDefaultTimeout;
  const long v = parse_int(*t, "--timeout");
  if (v < 1 || v > 3600) throw UsageError("--timeout takes seconds from 1 to 3600");
  return static_cast<unsigned>(v);
}

// `first_column` says how far the caller has already written on the current line; nothing is
// padded for it. Runs of spaces shrink to one, while newlines in the text are kept.
std::string wrap(std::string_view text, size_t indent, size_t first_column, size_t width) {
  std::string out;
  size_t column = first_column;
  size_t at = 0;
  bool line_empty = true;
  while (at < text.size()) {
    if (text[at] == '\n') {
      out += '\n' + std::string(indent, ' ');
      column = indent;
      line_empty = true;
      ++at;
      continue;
    }
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
    const std::string_view w = text.substr(at, end - at);
    // With width 20 and column 18, a two-letter word needs 18 + 1 + 2 = 21 and moves to the next
    // line. A word wider than the line is never split; it stands alone and overruns.
    if (!line_empty && column + 1 + w.size() > width) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += w;
    column += w.size();
    line_empty = false;
    at = end;
  }
  return out;
}

// Does not use wrap, which would part an option from its argument at the space. Later lines align
// under the first item: for inspect with indent 2 the head is 19 characters, so they start after
// 20 spaces.
std::string usage_line(const CommandSpec& c, size_t indent) {
  const std::string head = std::string(indent, ' ') + "gaugehost " + c.name;
  std::vector<std::string> items;
  for (const Option& o : options_of(c))
    items.push_back(o.required ? std::string(o.name) + " " + o.arg
                               : std::string("[") + o.name + (o.arg ? std::string(" ") + o.arg : "") + "]" +
                                     (o.repeatable ? "..." : ""));
  if (*c.operands) items.push_back(c.operands);
  std::string s = head;
  size_t column = head.size();
  for (const std::string& item : items) {
    if (column + 1 + item.size() > 80) {
      s += "\n" + std::string(head.size() + 1, ' ') + item;
      column = head.size() + 1 + item.size();
    } else {
      s += " " + item;
      column += 1 + item.size();
    }
  }
  return s + "\n";
}

std::string command_help(const CommandSpec& c) {
  std::string s = "usage:\n" + usage_line(c, 2) + "\n" + wrap(c.summary, 0) + "\n\n";
  std::vector<Option> options = options_of(c);
  // Added for display only: parse handles -h and --help before it looks at the table.
  options.push_back(kHelp);
  for (const Option& o : options) {
    std::string left = std::string("  ") + o.name + (o.arg ? std::string(" ") + o.arg : "");
    const size_t col = 24;
    // At least one space must remain before column 24. "  --timeout SECONDS" is 19 characters and
    // shares its line with the help; "  --window-process HANDLE" is 25, so its help starts on the
    // next.
    if (left.size() + 1 > col) {
      s += left + "\n" + std::string(col, ' ');
    } else {
      s += left + std::string(col - left.size(), ' ');
    }
    std::string help = o.help;
    if (o.needs) help += std::string(" (with ") + o.needs + ")";
    s += wrap(help, col, col) + "\n";
  }
  return s + "\n" + exit_status_text();
}

}  // namespace zel::cli
