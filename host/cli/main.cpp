// gaugehost: loads a gauge module the way the simulator's panel system does, and shows what it
// draws, which event a click sends, and which help id a point offers.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "errors.h"
#include "files.h"
#include "module_guard.h"
#include "session.h"

#ifndef ZEL_VERSION
#define ZEL_VERSION "unknown"
#endif

namespace zel::cli {

long parse_int(const std::string& s, const char* what) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end || errno) throw UsageError(std::string(what) + " '" + s + "' is not a whole number");
  return v;
}

double parse_double(const std::string& s, const char* what) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end) throw UsageError(std::string(what) + " '" + s + "' is not a number");
  return v;
}

void require_png_name(const std::string& path, const char* option) {
  if (path != "-" && !(path.size() > 4 && path.ends_with(".png")))
    throw UsageError(std::string(option) + " '" + path + "' does not end in .png");
}

uint32_t parse_token(const std::string& s) {
  const long token = parse_int(s, "token");
  if (token < 0) throw UsageError("token " + s + " is negative");
  return static_cast<uint32_t>(token);
}

std::vector<std::pair<uint32_t, double>> parse_sets(const Parsed& p) {
  std::vector<std::pair<uint32_t, double>> sets;
  for (const std::string& kv : p.values("--set")) {
    const auto eq = kv.find('=');
    if (eq == std::string::npos) throw UsageError("--set takes TOKEN=VALUE, not '" + kv + "'");
    sets.push_back({parse_token(kv.substr(0, eq)), parse_double(kv.substr(eq + 1), "value")});
  }
  return sets;
}

int report(const host::Session& s) {
  for (const auto& v : s.violations())
    std::fprintf(stderr, "gaugehost: %s: contract broken: %s\n", s.path().c_str(), v.c_str());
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
  s += "  gaugehost help COMMAND | COMMAND --help\n  gaugehost --version\n\n";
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

int run(const Args& all) {
  if (all.empty()) {
    std::fputs(overview().c_str(), stderr);
    return status(Exit::Usage);
  }
  const std::string& cmd = all[0];
  if (cmd == "--help" || cmd == "-h") {
    std::fputs(overview().c_str(), stdout);
    return 0;
  }
  if (cmd == "__readme-tables") {  // for scripts/readme-tables.sh, which writes README's tables
    std::fputs(exit_status_markdown().c_str(), stdout);
    return 0;
  }
  if (cmd == "--version") {
    std::printf("gaugehost %s\n", ZEL_VERSION);
    return 0;
  }
  if (cmd == "help") {
    if (all.size() == 1) {
      std::fputs(overview().c_str(), stdout);
      return 0;
    }
    const CommandSpec* c = all.size() == 2 ? find_command(all[1]) : nullptr;
    if (!c) throw UsageError("help takes one command's name, not '" + all[1] + "'");
    std::fputs(command_help(*c).c_str(), stdout);
    return 0;
  }
  const CommandSpec* c = find_command(cmd);
  if (!c) throw UsageError("unknown command '" + cmd + "'");
  bool help = false;
  const Parsed p = parse(*c, std::span(all).subspan(1), help);
  if (help) {
    std::fputs(command_help(*c).c_str(), stdout);
    return 0;
  }
  if (!c->runs_module_code) return c->run(p);
  guard_module(p.operands[0], timeout_of(p));
  struct Release {
    ~Release() { release_guard(); }
  } release;
  return c->run(p);
}

}  // namespace

// The command line as Unicode: arguments become UTF-8, and files are opened by their wide names.
int wmain(int argc, wchar_t** argv) {
  // LF line ends on every platform, so that scripts compare gaugehost's output as it is.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  Args args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  try {
    return run(args);
  } catch (const UsageError& e) {
    const bool hinted = std::strstr(e.what(), "--help") != nullptr;
    std::fprintf(stderr, "gaugehost: %s\n%s", e.what(), hinted ? "" : "(gaugehost --help shows the commands)\n");
    return status(Exit::Usage);
  } catch (const zel::CannotRunError& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return status(Exit::CannotRun);
  } catch (const FileError& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return status(Exit::FileError);
  } catch (const zel::host::HostError& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return status(Exit::NotAModule);
  } catch (const zel::host::FormatError& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return status(Exit::NotAModule);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return status(Exit::ModuleFault);
  }
}
