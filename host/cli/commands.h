// The commands of gaugehost, one file each, and what they share.
#pragma once

#include <memory>
#include <stdexcept>
#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace zel::host {
class Session;
struct Finding;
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
// Prints what the module did wrong; returns the exit status (0, or 3 for a broken contract).
int report(const host::Session& s);
// Opens the module under the guard's "loading" step; throws FileError if the file cannot be read.
std::unique_ptr<host::Session> open_module(const std::string& path);
// Unloads it (gauge_kill, module_deinit) under the guard.
void close_module(std::unique_ptr<host::Session>& s);

// The host variable tokens the installed gauge's elements and bound variables read.
std::vector<uint32_t> tokens_read(const host::Session& s);

// Each command: its table, and what it runs.
extern const CommandSpec render_spec;
extern const CommandSpec click_spec;
extern const CommandSpec help_at_spec;
extern const CommandSpec check_spec;
extern const CommandSpec inspect_spec;
extern const CommandSpec check_run_spec;

// check --run: the parent's side, which turns what the child reports into findings.
std::vector<host::Finding> run_in_child(const std::string& module, unsigned timeout_seconds);

}  // namespace zel::cli
