// The commands of gaugehost, one file each, and what they share.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace zel::host {
class Session;
struct Finding;
struct FileReport;
struct CheckInfo;
struct PanelOptions;
}

namespace zel::cli {

// The command line is wrong; the message says how (exit status 2).
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A file could not be read or written; the message names it and says why (exit status 5).
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

long parse_int(const std::string& s, const char* what);
double parse_double(const std::string& s, const char* what);
// Throws UsageError unless the name of a picture to write ends in .png (or is - for standard output).
void require_png_name(const std::string& path, const char* option);
// A host variable token: a whole number, not negative.
uint32_t parse_token(const std::string& s);
// Every --set TOKEN=VALUE given, in order.
std::vector<std::pair<uint32_t, double>> parse_sets(const Parsed& p);
// Prints what the module did wrong; returns the exit status (0, or 3 for a broken contract).
int report(const host::Session& s);
// Opens the module under the guard's "loading" step; throws FileError if the file cannot be read.
std::unique_ptr<host::Session> open_module(const std::string& path);
// Unloads it (gauge_kill, module_deinit) under the guard.
void close_module(std::unique_ptr<host::Session>& s);


// Each command: its table, and what it runs.
extern const CommandSpec render_spec;
extern const CommandSpec click_spec;
extern const CommandSpec help_at_spec;
extern const CommandSpec check_spec;
extern const CommandSpec inspect_spec;
extern const CommandSpec check_run_spec;
extern const CommandSpec live_spec;
extern const CommandSpec live_scene_spec;

// inspect --cost: the instructions each callback of the module runs per call; the exit status.
int cost_report(const std::string& module, unsigned timeout_seconds);

// check --run: the parent's side, which turns what the child reports into findings.
std::vector<host::Finding> run_in_child(const std::string& module, unsigned timeout_seconds);

// A panel configuration file (panel_command.cpp): `panel` draws a window of it; click, help-at,
// inspect and check hand a panel file to these.
extern const CommandSpec panel_spec;
int panel_point_query(const Parsed& args, bool click);
int panel_inspect(const std::string& file, const Parsed& args);
// The options that find a panel's gauges and choose its window, for the commands that take a
// panel file beside a module; refuse_panel_options throws when one is given with a module.
extern const Option kPanelOptions[3];
void refuse_panel_options(const Parsed& p);
// The folders --gauges names; throws FileError where one is missing or is a file.
std::vector<std::string> gauge_folders(const Parsed& p);
// The window and the gauge folders that the panel options choose.
host::PanelOptions panel_options(const Parsed& p);
// The findings of panel files, beside those of modules.
std::span<const host::CheckInfo> panel_checks();
// The panel file's own findings, then one report for each module it lists that was found.
std::vector<host::FileReport> check_panel_file(const std::string& file, const std::vector<std::string>& gauge_dirs);

}  // namespace zel::cli
