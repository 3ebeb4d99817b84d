// gaugehost's exit statuses: the same fault gives the same status from every command, and this
// one table gives them to the code, to `gaugehost --help` and to README (scripts/readme-tables.sh
// writes README's table from `gaugehost __readme-tables`).
#pragma once

#include <stdexcept>

namespace zel {

enum class Exit : int {
  Ok = 0,           // done; check: no finding at or above --fail-on
  Findings = 1,     // check: findings at or above --fail-on
  Usage = 2,        // the command line is wrong
  ModuleFault = 3,  // the module crashed, hung or broke the host's contract while running
  Differs = 4,      // render --compare: the picture differs from the reference
  FileError = 5,    // a file could not be read or written
  NotAModule = 6,   // the file is not a gauge module, or the loader refused it; a panel file that cannot be laid out
  CannotRun = 7,    // the system does not give what the command needs (live: a display)
};
inline constexpr int status(Exit e) { return static_cast<int>(e); }

struct ExitStatusRow {
  const char* status;   // "3", or "129-143" for the statuses of the signals dist/gaugehost reports
  const char* meaning;  // in Markdown: `code` in backquotes, which --help leaves out
};

inline constexpr ExitStatusRow kExitStatuses[] = {
    {"0", "done; `check`: no finding at or above `--fail-on`"},
    {"1", "`check`: findings at or above `--fail-on`"},
    {"2", "the command line is wrong"},
    {"3", "the module crashed, hung or broke the host's contract while running (the report names the module "
          "and the routine; the command has finished its work first where it could)"},
    {"4", "`render --compare`: the picture differs from the reference"},
    {"5", "a file could not be read or written (missing, a directory, a device, no permission)"},
    {"6", "the file is not a gauge module, or the host or the loader refused it; a panel file that cannot be "
          "laid out (a line, module or bitmap it names is wrong)"},
    {"7", "the system does not give what the command needs (`live`: no display to open its window on)"},
    {"128+N", "`dist/gaugehost`: stopped by signal N from outside (a hang-up 129, Ctrl+C 130, a quit 131, "
              "a termination 143)"},
};

// The system does not give what the command needs (a display for a window): exit status 7.
struct CannotRunError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace zel
