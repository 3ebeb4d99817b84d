#include "files.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <io.h>

#include "checks.h"
#include "commands.h"
#include "device_names.h"

namespace zel::cli {
namespace {

bool is_folder(const std::wstring& path) {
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

}  // namespace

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
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(folder + sep + narrow(found.cFileName));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  std::sort(out.begin(), out.end());
  return out;
}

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
  uint8_t buf[1 << 16];
  // No more than a module can be: a larger file (a device, a sparse file) gets its finding unread.
  for (size_t n; out.size() <= host::kMaxModuleFileSize && (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
    out.insert(out.end(), buf, buf + n);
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
  FILE* f = _wfopen(w.c_str(), L"wb");
  if (!f) fail(reason(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int error = errno;
  if (std::fclose(f) != 0 || !written) fail(reason(error ? error : errno));
}

}  // namespace zel::cli
