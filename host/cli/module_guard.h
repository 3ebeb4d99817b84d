// The guard under which a command runs module code in gaugehost's own process.
//
// A crash (an exception nothing handles, in the module or in the host) and a routine that does
// not return within the timeout both end the process with exit status 3 and one paragraph on
// standard error naming the module, the routine and what happened. The guard's exception filter
// takes the exception before Windows (or Wine) would start a debugger, so no debugger starts and
// no dump is printed. It costs nothing on the happy path: no child process, one sleeping thread.
#pragma once

#include <string>

namespace zel::cli {

// Arms the guard for `module`; a routine that runs longer than `timeout_seconds` is a hang.
void guard_module(const std::string& module, unsigned timeout_seconds);
// Stops the watchdog, so that the process ends with no thread of the guard running. A crash
// after this is still reported.
void release_guard();

// Marks the module routine that runs while it lives, so that a crash or a hang names it and the
// timeout counts from its start. A null routine marks host work that the timeout does not count.
class Step {
 public:
  explicit Step(const char* routine);
  ~Step();
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

 private:
  const char* previous_;
};

}  // namespace zel::cli
