// The commands of gaugehost, one file each, and what they share.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zel::host {
class Session;
struct Finding;
struct FileReport;
struct CheckInfo;
}

namespace zel::cli {

// The command line is wrong; the message says how.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

long parse_int(const std::string& s, const char* what);
double parse_double(const std::string& s, const char* what);
// Prints what the module did wrong; returns the exit status (0, or 3 for a broken contract).
int report(const host::Session& s);

// Each returns the process exit status.
int render_command(const Args& args);
int click_command(const Args& args);
int help_at_command(const Args& args);
int check_command(const Args& args);
int inspect_command(const Args& args);
// check --run: the hidden command that runs a module in the child process, and the parent's
// side, which turns what the child reports into findings.
int check_run_child(const Args& args);
std::vector<host::Finding> run_in_child(const std::string& module, unsigned timeout_seconds);

// A panel configuration file (panel_command.cpp): `panel` draws a window of it; click, help-at,
// inspect and check hand a panel file to these.
int panel_command(const Args& args);
int panel_point_query(const Args& args, bool click);
int panel_inspect(const std::string& file, const Args& options);
// The findings of panel files, beside those of modules.
std::span<const host::CheckInfo> panel_checks();
// The panel file's own findings, then one report for each module it lists that was found.
std::vector<host::FileReport> check_panel_file(const std::string& file, const std::vector<std::string>& gauge_dirs);

}  // namespace zel::cli
