// A second gaugehost process, started to run module code away from the first: `check --run`'s
// child and the live window's scene process.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zel::host {

// `arg` as a Windows command line writes it, so that the C runtime's parser (and
// CommandLineToArgvW) gives it back unchanged: in quotes, each quote in it escaped, and the
// backslashes before a quote or before the closing quote doubled.
std::wstring quote_argument(const std::wstring& arg);

// The standard handles the child gets; it inherits them.
struct ChildHandles {
  HANDLE input = nullptr, output = nullptr, error = nullptr;
};

// Starts gaugehost.exe itself with `args` (UTF-8) and `flags` for CreateProcess. Throws
// HostError saying it cannot start `what` where it cannot.
PROCESS_INFORMATION start_gaugehost(const std::vector<std::string>& args, const ChildHandles& handles, DWORD flags,
                                    const std::string& what);

}  // namespace zel::host
