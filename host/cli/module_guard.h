// The supervisor of module code as the commands use it in gaugehost's own process.
//
// A crash (an exception nothing handles, in the module or in the host) and a routine that does
// not return within the timeout both end the process with exit status 3 and one paragraph on
// standard error naming the module, the routine and what happened. No debugger starts and no
// dump is printed. It costs nothing on the happy path: no child process, one sleeping thread.
#pragma once

#include <string>

namespace zel::cli {

// Arms the supervisor for `file` (a module or a panel file); a routine that runs longer than
// `timeout_seconds` is a hang.
void guard_module(const std::string& file, unsigned timeout_seconds);
// Stops the watchdog, so that the process ends with no thread of the guard running. A crash
// after this is still reported.
void release_guard();

}  // namespace zel::cli
