#include "module_guard.h"

#include <windows.h>

#include <cstring>

#include "options.h"
#include "supervisor.h"

namespace zel::cli {
namespace {

// The paragraph on standard error, for a crash or a hang of the module code a command runs. A
// panel's report names the panel file and the module whose code ran.
int report_ending(const host::Ending& e) {
  static char text[2048];
  host::FixedText t(text, sizeof text);
  // A panel's gauge is named by its line ("panel.cfg:6: gauge00 ./Zel.X.gau"), which names the file.
  t.add("gaugehost: ");
  if (std::strncmp(e.module, e.command_file, std::strlen(e.command_file)) != 0) t.add(e.command_file).add(": ");
  t.add(e.module).add(": ");
  const char* routine = e.routine ? e.routine : "the host's own work";
  if (e.kind == host::Ending::Kind::Hang)
    t.add(routine).add(" did not return within ").number(e.timeout_ms / 1000).add(" s (--timeout), it hangs.");
  else
    t.add(e.what).add(", during ").add(routine).add(".");
  t.add(" The command was stopped and wrote nothing more.\n");
  host::write_text(GetStdHandle(STD_ERROR_HANDLE), text);
  return status(Exit::ModuleFault);
}

std::string g_file;

}  // namespace

void guard_module(const std::string& file, unsigned timeout_seconds) {
  g_file = file;
  host::supervise(g_file.c_str(), timeout_seconds * 1000, report_ending);
}

void release_guard() { host::stop_watchdog(); }

}  // namespace zel::cli
