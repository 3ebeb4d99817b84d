// gaugehost: loads a gauge module the way the simulator's panel system does, and shows what it
// draws, which event a click sends, and which help id a point offers.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "session.h"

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

int report(const host::Session& s) {
  for (const auto& v : s.violations()) std::fprintf(stderr, "gaugehost: contract broken: %s\n", v.c_str());
  return s.violations().empty() ? 0 : 3;
}

}  // namespace zel::cli

namespace {

using namespace zel::cli;

constexpr const char* kUsage =
    "usage:\n"
    "  gaugehost render FILE.gau [--set TOKEN=VALUE]... [--backdrop RRGGBB] [--scale N]\n"
    "                  [--overlay] [--sweep TOKEN=FROM:TO:STEP [--delay MS]]\n"
    "                  [--compare REF.png [--diff DIFF.png]] -o OUT.png\n"
    "  gaugehost click FILE.gau X Y\n"
    "  gaugehost help-at FILE.gau X Y\n"
    "  gaugehost panel PANEL.cfg [--gauges DIR]... [--window N | --ident ID]\n"
    "                 [--set TOKEN=VALUE]... [--overlay] [--scale F] -o OUT.png\n"
    "  gaugehost click|help-at PANEL.cfg X Y [--gauges DIR]... [--window N | --ident ID]\n"
    "  gaugehost inspect PANEL.cfg [--gauges DIR]...\n"
    "  gaugehost check [--fail-on error|warning|note] [--json] [--junit OUT.xml]\n"
    "                  [--run [--timeout SECONDS]] FILE.gau...\n"
    "  gaugehost check --explain ID | --list\n"
    "  gaugehost inspect [--json] FILE.gau\n"
    "  gaugehost --help\n"
    "\n"
    "render   installs the gauge, sets each host variable TOKEN to VALUE (a number; unset\n"
    "         variables are 0), runs one update, generate and draw, and writes the picture.\n"
    "         --scale N enlarges it N times; --overlay outlines the mouse rectangles, click\n"
    "         areas labelled with their event id, help areas with their help id; --sweep\n"
    "         writes an animated PNG, one frame for each value of TOKEN from FROM to TO by\n"
    "         STEP, MS milliseconds each (default 50); --compare reports the pixels that\n"
    "         differ from REF.png and writes a diff picture (default OUT-diff.png).\n"
    "click    prints the command event that a click at pixel X, Y of the gauge sends.\n"
    "help-at  prints the help id that the gauge offers at pixel X, Y.\n"
    "panel    loads every gauge of a window of the panel configuration file (modules looked for\n"
    "         in each --gauges DIR, then beside the file), installs, updates and draws them over\n"
    "         the window's background, and writes the window; --overlay outlines every gauge's\n"
    "         click and help areas, --scale F resizes the picture. click and help-at on a panel\n"
    "         file take X, Y of the window and say which gauge is there; inspect lists the\n"
    "         windows and gauges; check checks the panel and every module it lists.\n"
    "check    reads each module file, without running it, and reports what is not as the host\n"
    "         and the Windows 95/98 loader need it: one line per finding, with its id, severity\n"
    "         (error, warning, note) and place. --explain ID says what a finding means; --list\n"
    "         lists them all. --run also runs each module in a child process under the\n"
    "         host's checks (default timeout 20 s). Exit status: 0 no finding at or above\n"
    "         --fail-on (default warning), 1 findings, 2 a file could not be read.\n"
    "inspect  prints the module's headers, records (named as the records name their fields),\n"
    "         element tree, mouse list and resources; --json as JSON (schema gaugehost-inspect/1).\n"
    "         Exit status: 0 shown, 1 the file is not a module it can read, 2 it cannot be opened.\n"
    "\n"
    "Exit status of render, click and help-at: 0 done, 1 the module could not be loaded or is not a gauge module,\n"
    "2 the command line is wrong, 3 the module broke the host's contract while running,\n"
    "4 the picture differs from the --compare reference.\n";

struct Command {
  const char* name;
  int (*run)(const Args&);
};

constexpr Command kCommands[] = {
    {"render", render_command},
    {"click", click_command},
    {"help-at", help_at_command},
    {"check", check_command},
    {"inspect", inspect_command},
    {"panel", panel_command},
    {"__check-run", check_run_child},  // check --run's child process; not for use by hand
};

}  // namespace

int main(int argc, char** argv) {
  Args args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string cmd = args[0];
  args.erase(args.begin());
  try {
    for (const Command& c : kCommands)
      if (cmd == c.name) return c.run(args);
    throw UsageError("unknown command '" + cmd + "'");
  } catch (const UsageError& e) {
    std::fprintf(stderr, "gaugehost: %s\n(gaugehost --help shows the commands)\n", e.what());
    return 2;
  } catch (const zel::host::HostError& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return 1;
  }
}
