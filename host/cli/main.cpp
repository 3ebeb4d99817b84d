// gaugehost: loads a gauge module the way the simulator's panel system does, and shows what it
// draws, which event a click sends, and which help id a point offers.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "errors.h"
#include "files.h"
#include "known_names.h"
#include "module_guard.h"
#include "module_report.h"
#include "panel_config.h"
#include "session.h"

#ifndef ZEL_VERSION
#define ZEL_VERSION "unknown"
#endif

namespace zel::cli {

namespace {

// What was typed, without the spaces around it ("130=1 " reads as "130= 1" does).
std::string trimmed(const std::string& s) {
  const size_t from = s.find_first_not_of(" \t"), to = s.find_last_not_of(" \t");
  return from == std::string::npos ? std::string() : s.substr(from, to - from + 1);
}

}  // namespace

long parse_int(const std::string& typed, const char* what) {
  const std::string s = trimmed(typed);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end || errno) throw UsageError(std::string(what) + " '" + typed + "' is not a whole number");
  return v;
}

double parse_double(const std::string& typed, const char* what) {
  const std::string s = trimmed(typed);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end) throw UsageError(std::string(what) + " '" + typed + "' is not a number");
  // nan, inf and numbers beyond a double's range (1e400) are refused rather than passed on as
  // values no simulator variable holds; a number too small for a double (1e-400) is 0.
  if (!std::isfinite(v) || (errno == ERANGE && std::fabs(v) >= 1))
    throw UsageError(std::string(what) + " '" + typed + "' is not a finite number a double holds (up to about 1.8e308)");
  return v;
}

void require_png_name(const std::string& path, const char* option) {
  if (path == "-") {
    if (stdout_is_terminal())
      throw UsageError(std::string("standard output is a terminal; redirect it to a file (") + option +
                       " - > OUT.png) or give " + option + " a file name");
    return;
  }
  const auto is_png = [](const std::string& p) {
    if (p.size() <= 4) return false;
    std::string end = p.substr(p.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
  };
  if (!is_png(path)) throw UsageError(std::string(option) + " '" + path + "' does not end in .png");
}

uint32_t parse_token(const std::string& s) {
  const long token = parse_int(s, "token");
  if (token < 0) throw UsageError("token " + s + " is negative");
  return static_cast<uint32_t>(token);
}

std::vector<std::pair<uint32_t, double>> parse_sets(const Parsed& p) {
  std::vector<std::pair<uint32_t, double>> sets;
  std::vector<std::string> typed;
  for (const std::string& kv : p.values("--set")) {
    const auto eq = kv.find('=');
    if (eq == std::string::npos) throw UsageError("--set takes TOKEN=VALUE, not '" + kv + "'");
    const uint32_t token = parse_token(kv.substr(0, eq));
    for (size_t i = 0; i < sets.size(); ++i)
      if (sets[i].first == token)
        throw UsageError("--set gives token " + std::to_string(token) + " twice ('" + typed[i] + "' and '" + kv +
                         "'); give each token once");
    sets.push_back({token, parse_double(kv.substr(eq + 1), "value")});
    typed.push_back(kv);
  }
  return sets;
}

int report(const host::Session& s) {
  for (const auto& v : s.violations())
    std::fprintf(stderr, "gaugehost: %s: contract broken: %s\n", zel::host::printable(s.path(), true).c_str(),
                 zel::host::printable_lines(v).c_str());
  return status(s.violations().empty() ? Exit::Ok : Exit::ModuleFault);
}

std::unique_ptr<host::Session> open_module(const std::string& path) {
  read_file_or_throw(path, "module");
  return host::Session::open(path);
}

void close_module(std::unique_ptr<host::Session>& s) {
  s.reset();
}

}  // namespace zel::cli

namespace {

using namespace zel::cli;

const CommandSpec* const kCommands[] = {&render_spec, &click_spec, &help_at_spec, &check_spec, &inspect_spec,
                                        &panel_spec, &live_spec, &check_run_spec, &live_scene_spec};

std::string overview() {
  std::string s = "usage:\n";
  for (const CommandSpec* c : kCommands)
    if (!c->hidden) s += usage_line(*c, 2);
  s += "  gaugehost help COMMAND | COMMAND --help | --help COMMAND\n  gaugehost version | --version | -V\n\n";
  for (const CommandSpec* c : kCommands)
    if (!c->hidden) {
      std::string name = c->name;
      s += name + std::string(9 - name.size(), ' ') + wrap(c->summary, 9, 9) + "\n";
    }
  return s + "\n" + exit_status_text();
}

const CommandSpec* find_command(const std::string& name) {
  for (const CommandSpec* c : kCommands)
    if (name == c->name) return c;
  return nullptr;
}

// The command `name` names, or a usage error that suggests the nearest.
const CommandSpec& command_named(const std::string& name) {
  if (const CommandSpec* c = find_command(name)) return *c;
  std::vector<std::string> names{"help", "version"};
  for (const CommandSpec* c : kCommands)
    if (!c->hidden) names.push_back(c->name);
  std::string why = "unknown command '" + name + "'" + did_you_mean(name, names);
  // A file typed first: the command comes before it.
  if (zel::host::is_panel_config_path(name) || name.ends_with(".gau") || name.ends_with(".GAU"))
    why += "; the command comes first, as in gaugehost " +
           std::string(zel::host::is_panel_config_path(name) ? "panel " : "render ") + name + " -o OUT.png";
  throw UsageError(why);
}

// The command being run, for the hint after a mistake on its line.
const char* g_command = nullptr;

int print_version() {
  std::printf("gaugehost %s\n", ZEL_VERSION);
  return 0;
}

// The set's file beside gaugehost.exe, put in use; where it is missing or cannot be read, says so
// once, and gaugehost goes on with numbers only and moving images spread over their strips.
void use_set_file() {
  wchar_t exe[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH * 2);
  std::string path = narrow(exe);
  path = path.substr(0, path.find_last_of("\\/") + 1) + "zel.set";
  std::string problem;
  if (!file_exists(path)) {
    problem = "there is no " + path;
  } else {
    try {
      zel::host::use_set_facts(zel::host::read_set_facts(path));
      return;
    } catch (const zel::host::FormatError& e) {
      problem = e.what();
    }
  }
  std::fprintf(stderr,
               "gaugehost: %s, so no gauge set is known: host numbers are shown without names, and the "
               "strip of every moving image is spread evenly over its travel\n",
               problem.c_str());
}

int run(const Args& all) {
  if (all.empty()) {
    std::fputs(overview().c_str(), stderr);
    return status(Exit::Usage);
  }
  const std::string& cmd = all[0];
  if (cmd == "--version" || cmd == "-V" || cmd == "version") {
    if (all.size() > 1) throw UsageError(cmd + " takes nothing after it");
    return print_version();
  }
  if (cmd == "__readme-tables") {  // for scripts/readme-tables.sh, which writes README's tables
    std::fputs(exit_status_markdown().c_str(), stdout);
    return 0;
  }
  if (cmd == "help" || cmd == "--help" || cmd == "-h") {
    if (all.size() == 1) {
      std::fputs(overview().c_str(), stdout);
      return 0;
    }
    if (all.size() > 2) throw UsageError(cmd + " takes one command's name, as in gaugehost help render");
    std::fputs(command_help(command_named(all[1])).c_str(), stdout);
    return 0;
  }
  const CommandSpec& c = command_named(cmd);
  g_command = c.name;
  bool help = false;
  const Parsed p = parse(c, std::span(all).subspan(1), help);
  if (help) {
    std::fputs(command_help(c).c_str(), stdout);
    return 0;
  }
  use_set_file();
  if (!c.runs_module_code) return c.run(p);
  guard_module(p.operands[0], timeout_of(p));
  struct Release {
    ~Release() { release_guard(); }
  } release;
  return c.run(p);
}

// An error: one line (or paragraph) on standard error, its bytes from files escaped.
int fail(const char* what, Exit e) {
  std::fprintf(stderr, "gaugehost: %s\n", zel::host::printable_lines(what).c_str());
  return status(e);
}

}  // namespace

// The command line as Unicode: arguments become UTF-8, and files are opened by their wide names.
int wmain(int argc, wchar_t** argv) {
  // LF line ends on every platform, so that scripts compare gaugehost's output as it is.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  note_terminal_output();
  Args args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  try {
    return run(args);
  } catch (const UsageError& e) {
    // One hint: the command's own help, unless the message already says what to run.
    const bool hinted = std::strstr(e.what(), "gaugehost ") != nullptr;
    const std::string hint = g_command ? help_hint(g_command) : "(gaugehost --help shows the commands)";
    return fail((std::string(e.what()) + (hinted ? "" : "\n" + hint)).c_str(), Exit::Usage);
  } catch (const zel::CannotRunError& e) {
    return fail(e.what(), Exit::CannotRun);
  } catch (const FileError& e) {
    return fail(e.what(), Exit::FileError);
  } catch (const zel::host::HostError& e) {
    return fail(e.what(), Exit::NotAModule);
  } catch (const zel::host::FormatError& e) {
    return fail(e.what(), Exit::NotAModule);
  } catch (const std::exception& e) {
    return fail(e.what(), Exit::ModuleFault);
  }
}
