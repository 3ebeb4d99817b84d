// One option parser for every gaugehost command. Each command declares what it takes in a table
// (its operands and, for each option, the name, the value it takes and a line of help); the
// parser reads `--opt value` and `--opt=value` (and `-oVALUE` of a one-letter option), ends the
// options at `--`, answers `-h`/`--help`, and writes the command's help and usage from the same
// table. A mistyped option gets the closest one as a suggestion. An operand with * or ? that
// names no file is a pattern, expanded as a shell does; one that matches nothing is an error
// unless the command takes --allow-empty and it is given.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exit_status.h"

namespace zel::cli {

using zel::Exit;
using zel::status;

// The table of exit statuses, as --help shows it; and as README shows it, in Markdown.
std::string exit_status_text();
std::string exit_status_markdown();

struct Option {
  const char* name;              // "--scale", or "-o"
  const char* arg;               // what the value is ("N"); null for a flag
  const char* help;              // one sentence
  bool repeatable = false;       // may be given more than once, each value kept
  const char* needs = nullptr;   // an option without which this one does nothing
  bool required = false;         // the command does not run without it
};

// What a command line gave: its operands, and each option's values in order.
class Parsed {
 public:
  std::vector<std::string> operands;

  bool has(std::string_view name) const { return given_.find(name) != given_.end(); }
  // The value of an option given once; null if it was not given.
  const std::string* value(std::string_view name) const;
  std::vector<std::string> values(std::string_view name) const;
  void add(const std::string& name, std::string value) { given_[name].push_back(std::move(value)); }

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> given_;
};

struct CommandSpec {
  const char* name;
  const char* operands;     // "FILE.gau X Y"
  const char* summary;      // what it does, one paragraph
  std::span<const Option> options;
  int (*run)(const Parsed&);
  // The command runs module code: it runs under the module guard (a crash, a hang or a broken
  // contract is exit status 3), and takes --timeout.
  bool runs_module_code = false;
  bool hidden = false;      // not listed in help
  size_t min_operands = 1, max_operands = 1;
};

inline constexpr unsigned kDefaultTimeout = 20;  // seconds

// The command's options, with --timeout for a command that runs module code.
std::vector<Option> options_of(const CommandSpec& c);
// Reads the arguments after the command's name. Throws UsageError; sets `help` for -h/--help.
Parsed parse(const CommandSpec& c, std::span<const std::string> args, bool& help);
std::string usage_line(const CommandSpec& c, size_t indent);
std::string command_help(const CommandSpec& c);
// The --timeout given (checked), or the default.
unsigned timeout_of(const Parsed& p);

// " (did you mean X?)" for the candidate closest to what was typed (a slip of a letter or two,
// or a prefix of one name alone); empty where none is close.
std::string did_you_mean(std::string_view typed, std::span<const std::string> candidates);
// "(gaugehost NAME --help)": where a mistake on a command's line sends the user.
std::string help_hint(const char* command);

// `text` wrapped to `width` columns, every line after the first indented by `indent`.
std::string wrap(std::string_view text, size_t indent, size_t first_column = 0, size_t width = 80);

}  // namespace zel::cli
