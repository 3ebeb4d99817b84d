// What `check` says of a module's layout holds for the Windows loader itself: every module of
// the broken corpus that `check` calls loadable loads under the real loader, both at its
// preferred base and moved from it, and every one it calls unloadable is refused; where its
// exports are sound, the loader finds ImportTable and Linkage by ordinal.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "broken_modules.h"
#include "checks.h"

namespace zel::test {
namespace {

constexpr uintptr_t kPreferredBase = 0x10000000;  // of every module the builder makes

bool has(const std::vector<host::Finding>& findings, std::string_view id) {
  for (const host::Finding& f : findings)
    if (f.check->id == id) return true;
  return false;
}

// The findings by which `check` says the Windows loader refuses the file, at its preferred base
// or `moved` from it (where broken relocations count). loader.layout names rules that Windows
// applies and Wine's loader does not: a module with only those loads here.
bool check_says_unloadable(const std::vector<host::Finding>& findings, bool moved) {
  for (const host::Finding& f : findings) {
    const std::string id = f.check->id;
    if (id == "loader.image" && f.where.record == "base relocations") {
      if (moved) return true;
      continue;
    }
    if (id == "pe.not-pe" || id == "pe.truncated" || id == "loader.image") return true;
    if (id == "pe.not-x86-dll" && (f.where.field == "Machine" || f.where.field == "Magic")) return true;
  }
  return false;
}

struct Loaded {
  bool loaded = false;
  bool exports_found = false;  // ordinals 1 and 2 both
};

// Asks for the exports only where `ask_exports`: the loader's own lookup reads an export
// directory outside the image without checking.
Loaded load(const std::wstring& path, bool moved, bool ask_exports) {
  void* reserved = moved ? VirtualAlloc(reinterpret_cast<void*>(kPreferredBase), 0x100000, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
  Loaded out;
  if (HMODULE h = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES)) {
    out.loaded = true;
    out.exports_found = ask_exports && GetProcAddress(h, MAKEINTRESOURCEA(1)) && GetProcAddress(h, MAKEINTRESOURCEA(2));
    if (moved) EXPECT_NE(reinterpret_cast<uintptr_t>(h), kPreferredBase);
    FreeLibrary(h);
  }
  if (reserved) VirtualFree(reserved, 0, MEM_RELEASE);
  return out;
}

std::wstring write_temp(const std::string& name, const std::vector<uint8_t>& bytes) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring path = std::wstring(dir) + L"zel-loader-" + std::wstring(name.begin(), name.end()) + L".gau";
  FILE* f = _wfopen(path.c_str(), L"wb");
  EXPECT_TRUE(f);
  if (f) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

TEST(WindowsLoader, LoadsWhatCheckCallsLoadableAndRefusesTheRest) {
  struct Module {
    std::string name;
    std::vector<uint8_t> file;
  };
  std::vector<Module> corpus = {{"good", good_module()}};
  for (const BrokenModule& b : broken_modules()) corpus.push_back({b.name, b.make()});
  size_t refused = 0;
  for (const Module& m : corpus) {
    SCOPED_TRACE(m.name);
    const auto findings = host::check_module_file(m.file);
    refused += check_says_unloadable(findings, true);
    const std::wstring path = write_temp(m.name, m.file);
    for (bool moved : {false, true}) {
      SCOPED_TRACE(moved ? "moved from its preferred base" : "at its preferred base");
      const bool unloadable = check_says_unloadable(findings, moved);
      const Loaded l = load(path, moved, !has(findings, "pe.malformed"));
      EXPECT_EQ(l.loaded, !unloadable) << "check calls it " << (unloadable ? "unloadable" : "loadable");
      if (l.loaded && !has(findings, "pe.malformed") && !has(findings, "export.ordinals"))
        EXPECT_TRUE(l.exports_found) << "the loader does not find ordinals 1 and 2";
      if (m.name == "export-directory-enlarged") EXPECT_FALSE(l.exports_found) << "the exports became forwarders";
    }
    DeleteFileW(path.c_str());
  }
  EXPECT_GE(refused, 10u) << "the corpus holds the layouts the loader refuses";
}

}  // namespace
}  // namespace zel::test
