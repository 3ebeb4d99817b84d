#include "options.h"

#include <algorithm>

#include "commands.h"

namespace zel::cli {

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

constexpr Option kTimeout{"--timeout", "SECONDS",
                          "stop the module if one of its routines runs longer than this (default 20)"};
constexpr Option kHelp{"--help", nullptr, "show this help (also -h)"};

const Option* find(const std::vector<Option>& options, std::string_view name) {
  for (const Option& o : options)
    if (name == o.name) return &o;
  return nullptr;
}

// A negative number is an operand (a coordinate the command then refuses), not an option.
bool is_option(const std::string& a) {
  if (a.size() < 2 || a[0] != '-') return false;
  return !(a[1] >= '0' && a[1] <= '9');
}

}  // namespace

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
    if (a == "--") {
      operands_only = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      help = true;
      return p;
    }
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const Option* o = find(options, name);
    if (!o) throw UsageError(std::string("'") + c.name + "' has no option '" + name + "' (gaugehost " + c.name + " --help)");
    std::string value;
    if (!o->arg) {
      if (eq != std::string::npos) throw UsageError(name + " takes no value");
    } else if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else {
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value (" + o->name + " " + o->arg + ")");
      value = args[++i];
    }
    if (p.has(name) && !o->repeatable)
      throw UsageError(name + " is given twice; it takes one " + (o->arg ? std::string("value") : "mention"));
    p.add(name, std::move(value));
  }
  if (p.operands.size() < c.min_operands || p.operands.size() > c.max_operands)
    throw UsageError(std::string(c.name) + " takes " + c.operands + " (gaugehost " + c.name + " --help)");
  for (const Option& o : options)
    if (o.required && !p.has(o.name))
      throw UsageError(std::string(c.name) + " needs " + o.name + " " + o.arg + " (gaugehost " + c.name + " --help)");
  for (const Option& o : options)
    if (o.needs && p.has(o.name) && !p.has(o.needs))
      throw UsageError(std::string(o.name) + " does nothing without " + o.needs);
  return p;
}

unsigned timeout_of(const Parsed& p) {
  const std::string* t = p.value("--timeout");
  if (!t) return kDefaultTimeout;
  const long v = parse_int(*t, "--timeout");
  if (v < 1 || v > 3600) throw UsageError("--timeout takes seconds from 1 to 3600");
  return static_cast<unsigned>(v);
}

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
  options.push_back(kHelp);
  for (const Option& o : options) {
    std::string left = std::string("  ") + o.name + (o.arg ? std::string(" ") + o.arg : "");
    const size_t col = 24;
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
