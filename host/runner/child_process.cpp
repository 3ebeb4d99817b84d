/*
 * Starts another copy of the running program, with its path and arguments quoted into one command
 * line and the caller's handles as its standard ones.
 */
#include "child_process.h"

#include "session.h"
#include "wide_text.h"

namespace zel::host {

std::wstring quote_argument(const std::wstring& arg) {
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them: then each stands for two.
    q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(2 * backslashes, L'\\');
  return q + L"\"";
}

PROCESS_INFORMATION start_gaugehost(const std::vector<std::string>& args, const ChildHandles& handles, DWORD flags,
                                    const std::string& what) {
  wchar_t exe[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH * 4);
  // A result equal to the buffer size means the path was cut off.
  if (n == 0 || n >= MAX_PATH * 4) throw HostError("cannot start " + what + ": gaugehost's own program file is not found");
  std::wstring command = quote_argument(exe);
  for (const std::string& a : args) command += L" " + quote_argument(widen(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = handles.input;
  si.hStdOutput = handles.output;
  si.hStdError = handles.error;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to the command line, hence the mutable buffer. TRUE lets the child
  // inherit the handles, which must be inheritable themselves.
  if (!CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &pi))
    throw HostError("cannot start " + what + " (" + narrow(exe) + ")");
  // The caller has to close both handles in it.
  return pi;
}

}  // namespace zel::host
