/*
 * Paths reach this code as narrow strings and are widened for the Windows and C library calls, so
 * that Unicode names work. A failure ends as a short reason: read_file hands it back, while the
 * throwing functions wrap it in a FileError with the path. Writing goes through a temporary file
 * and a rename, and pattern operands are expanded one path part at a time. The one state shared
 * between functions is the terminal flag, which must be set at start before anything asks for it.
 */
#include "files.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <io.h>

#include "checks.h"
#include "commands.h"
#include "device_names.h"

namespace zel::cli {
namespace {

bool is_folder(const std::wstring& path) {
  // A missing path gives INVALID_FILE_ATTRIBUTES, which has every bit set, so the directory bit
  // alone would take it for a folder.
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string reason(int error) {
  switch (error) {
    case ENOENT: return "no such file or directory";
    case EACCES: return "permission denied";
    case ENOSPC: return "no space left on the device";
    case EROFS: return "the file system is read-only";
  }
  return std::strerror(error);
}

bool g_stdout_terminal = false;

// The reason a Windows call failed, in the words of reason().
std::string win32_reason(DWORD error) {
  // Codes go through errno values so that a failed rename reads like a failed open: a file another
  // process holds open gives "permission denied" either way.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return reason(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return reason(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return reason(ENOSPC);
    case ERROR_WRITE_PROTECT: return reason(EROFS);
  }
  return "Windows error " + std::to_string(error);
}

std::wstring full_path(const std::string& path) {
  const std::wstring w = widen(path);
  // With no buffer the call returns the length including the closing null, and on success the
  // second call returns it without: "C:\a" gives 5, then 4, and the resize drops the null. A
  // second result of n or more means the path no longer fits, and the name is then used as given.
  const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  full.resize(got < n ? got : 0);
  return full.empty() ? w : full;
}

// The volume and file index of an existing file; false where it cannot be opened.
bool file_identity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  // Access 0 asks for attributes only, so a file that others have open can still be identified.
  // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened.
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return ok;
}

}  // namespace

// Call this before anything is printed: setvbuf may only be used on a stream that has not been
// read or written yet.
void note_terminal_output() {
  // dist/gaugehost passes output bound for a terminal on through a file, so that Wine's console
  // does not redraw it with cursor escapes, and says so here.
  wchar_t said[4] = {};
  const DWORD n = GetEnvironmentVariableW(L"GAUGEHOST_STDOUT_TERMINAL", said, 4);
  SetEnvironmentVariableW(L"GAUGEHOST_STDOUT_TERMINAL", nullptr);
  DWORD mode = 0;
  // A length of 1 and the character 1 accept exactly "1"; "10" would return 2. GetConsoleMode
  // succeeds only on a console handle, so its success is the test and the mode itself is not used.
  g_stdout_terminal = (n == 1 && said[0] == L'1') || GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
  // Written as it comes, so that its lines and those of standard error reach the terminal in
  // order (the C library buffers a file whole, and has no line buffering).
  if (g_stdout_terminal) std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

bool stdout_is_terminal() { return g_stdout_terminal; }

bool same_file(const std::string& a, const std::string& b) {
  const std::wstring fa = full_path(a), fb = full_path(b);
  // Comparing names first also settles the case where neither file exists yet and there is no
  // identity to compare.
  if (CompareStringOrdinal(fa.c_str(), -1, fb.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
  BY_HANDLE_FILE_INFORMATION ia, ib;
  // A file index is unique only within its volume, so the serial number has to match as well.
  return file_identity(fa, ia) && file_identity(fb, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

void refuse_overwriting(const std::string& out, const char* option, const std::string& input, const std::string& what) {
  if (out.empty() || out == "-" || input.empty() || input == "-" || !same_file(out, input)) return;
  throw UsageError(std::string(option) + " '" + out + "' names " + what + " ('" + input +
                   "'); an output may not name a file the command reads, so nothing was written");
}

std::string full_path_of(const std::string& path) { return narrow(full_path(path)); }

bool file_exists(const std::string& path) {
  if (!host::device_named(path).empty()) return false;
  const DWORD a = GetFileAttributesW(widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_folder(const std::string& path) { return is_folder(widen(path)); }

std::vector<std::string> gauge_files_in(const std::string& folder) {
  std::vector<std::string> out;
  const std::string sep = folder.ends_with("/") || folder.ends_with("\\") ? "" : "/";
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(widen(folder + sep + "*.gau").c_str(), &found);
  // A missing folder and a folder without a match both give an empty list.
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(folder + sep + narrow(found.cFileName));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  // The order in which Windows lists a folder depends on the file system.
  std::sort(out.begin(), out.end());
  return out;
}

// On success `why` is left empty. On failure `out` is not to be used: it is untouched if the file
// was never opened, and partly filled if reading broke off.
bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string& why) {
  // A device is refused unopened: opening one can wait on it for ever.
  if (why = host::device_refusal(path); !why.empty()) return false;
  const std::wstring w = widen(path);
  if (is_folder(w)) {
    why = "it is a directory, not a file";
    return false;
  }
  FILE* f = _wfopen(w.c_str(), L"rb");
  if (!f) {
    why = reason(errno);
    return false;
  }
  out.clear();
  // The size is tested before each read, so `out` can end up to 65536 bytes above
  // kMaxModuleFileSize. Such a file still returns true, with its rest unread; the excess length
  // shows that it is too large.
  uint8_t buf[1 << 16];
  // No more than a module can be: a larger file (a device, a sparse file) gets its finding unread.
  for (size_t n; out.size() <= host::kMaxModuleFileSize && (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
    out.insert(out.end(), buf, buf + n);
  // fread returns a short count both at the end of the file and on an error; ferror tells them
  // apart and must be asked before fclose.
  const bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) why = "reading it failed";
  return !failed;
}

std::vector<uint8_t> read_file_or_throw(const std::string& path, const char* what) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!read_file(path, bytes, why)) throw FileError(std::string("cannot read ") + what + " '" + path + "': " + why);
  return bytes;
}

void write_file_or_throw(const std::string& path, const std::vector<uint8_t>& bytes, const char* what) {
  // It always throws, so the code after a call to it can rely on the step having worked.
  const auto fail = [&](const std::string& why) {
    throw FileError(std::string("cannot write ") + what + " '" + path + "': " + why);
  };
  if (path == "-") {
    std::fflush(stdout);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout)) fail("writing failed");
    return;
  }
  const std::wstring w = widen(path);
  if (is_folder(w)) fail("it is a directory");
  // Written beside the file under a name of its own, then renamed over it.
  static unsigned written_before = 0;
  // The process id keeps two running processes apart and the counter two writes of one process, as
  // in "a.png.1234-1.gaugehost-tmp". Staying in the same folder keeps the rename on one volume.
  const std::wstring temporary =
      w + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++written_before) + L".gaugehost-tmp";
  FILE* f = _wfopen(temporary.c_str(), L"wb");
  if (!f) fail(reason(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int error = errno;
  // fclose writes out what is still buffered, so a full disk may show only here. It stands first
  // in the condition so that the file is closed even after a short write; DeleteFileW needs that.
  if (std::fclose(f) != 0 || !written) {
    const int close_error = errno;
    DeleteFileW(temporary.c_str());
    fail(reason(error ? error : close_error));
  }
  if (!MoveFileExW(temporary.c_str(), w.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Saved first, because DeleteFileW may replace the last error.
    const DWORD move_error = GetLastError();
    DeleteFileW(temporary.c_str());
    fail(win32_reason(move_error));
  }
}

namespace {

bool has_wildcard(const std::wstring& s) { return s.find_first_of(L"*?") != std::wstring::npos; }

// Whether `name` matches `pattern` (* any run of characters, ? one), letters of either case
// alike as Windows names are; a leading dot is matched only by a dot, as a shell does.
bool matches(const wchar_t* pattern, const wchar_t* name) {
  if (*name == L'.' && *pattern != L'.') return false;
  // The pattern just after the latest star, and where in the name that star's run ends for now. On
  // a mismatch the run grows by one character and matching resumes: "*ab" against "aab" fails at
  // the second a, restarts there and succeeds.
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*name) {
    if (*pattern == L'*') {
      star = ++pattern;
      resume = name;
    } else if (*pattern == L'?' || (*pattern && towlower(*pattern) == towlower(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  return !*pattern;
}

}  // namespace

bool is_glob(const std::string& operand) { return has_wildcard(widen(operand)) && !file_exists(operand); }

std::vector<std::string> expand_glob(const std::string& pattern) {
  const std::wstring w = widen(pattern);
  // The root the pattern starts from ("C:\", "/", "\\server\share\" or none), then its parts.
  size_t at = 0;
  // "C:\x" starts from "C:\", whereas "C:x" starts from "C:" and stays relative to that drive's
  // current folder.
  if (w.size() >= 2 && w[1] == L':') at = 2;
  while (at < w.size() && (w[at] == L'/' || w[at] == L'\\')) ++at;
  std::vector<std::wstring> paths{w.substr(0, at)};
  while (at < w.size()) {
    size_t end = w.find_first_of(L"/\\", at);
    if (end == std::wstring::npos) end = w.size();
    const std::wstring part = w.substr(at, end - at);
    const wchar_t sep = end < w.size() ? w[end] : L'\0';
    const bool last = w.find_first_not_of(L"/\\", end) == std::wstring::npos;
    at = end;
    while (at < w.size() && (w[at] == L'/' || w[at] == L'\\')) ++at;
    if (part.empty()) continue;
    std::vector<std::wstring> next;
    for (const std::wstring& base : paths) {
      if (!has_wildcard(part)) {
        // Added without a look at the disk; the attribute check after this loop drops it if it
        // does not exist.
        next.push_back(base + part);
        continue;
      }
      std::vector<std::wstring> found;
      WIN32_FIND_DATAW entry;
      // Everything is listed and filtered by matches(), since Windows' own patterns also match
      // short 8.3 names.
      HANDLE h = FindFirstFileW((base + L"*").c_str(), &entry);
      if (h == INVALID_HANDLE_VALUE) continue;
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        // More parts follow, so only a folder can lead on to them.
        if (!last && !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (matches(part.c_str(), name.c_str())) found.push_back(base + name);
      } while (FindNextFileW(h, &entry));
      FindClose(h);
      std::sort(found.begin(), found.end());
      next.insert(next.end(), found.begin(), found.end());
    }
    paths.clear();
    for (std::wstring& p : next) {
      if (GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
      paths.push_back(sep ? p + sep : p);
    }
  }
  std::vector<std::string> out;
  for (const std::wstring& p : paths) out.push_back(narrow(p));
  return out;
}

}  // namespace zel::cli
