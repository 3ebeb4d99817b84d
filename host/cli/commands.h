// The commands of gaugehost, one file each, and what they share.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace zel::host {
class Session;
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

}  // namespace zel::cli
