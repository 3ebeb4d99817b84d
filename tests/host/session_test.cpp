// The host's refusals: files that are missing, not modules, or broken give a HostError that
// says so, and never a crash.
#include <algorithm>
#include <fstream>
#include <random>

#include "broken_modules.h"
#include "checks.h"
#include "module_builder.h"
#include "test_support.h"

namespace zel::test {
namespace {

std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = module_path(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string open_error(const std::string& path) {
  try {
    host::Session::open(path);
  } catch (const host::HostError& e) {
    return e.what();
  }
  return "(opened)";
}

TEST(SessionOpen, RefusesWhatIsNotALoadableGaugeModule) {
  const std::vector<uint8_t> module = read_all(module_path(kBuiltModules[0].file_name));
  ASSERT_GT(module.size(), 1024u);
  std::vector<uint8_t> no_exports = module;
  // Zero the export directory entry of the optional header.
  const uint32_t nt = no_exports[0x3c] | no_exports[0x3d] << 8;
  std::fill_n(no_exports.begin() + nt + 24 + 96, 8, 0);

  struct Case {
    const char* what;
    std::string path;
    const char* says;
  } cases[] = {
      {"missing", module_path("no-such-module.gau"), "no such file"},
      {"text", write_temp("text.gau", {'h', 'e', 'l', 'l', 'o'}), "not a gauge module"},
      {"truncated", write_temp("truncated.gau", {module.begin(), module.begin() + 700}), "not a gauge module"},
      {"no exports", write_temp("noexports.gau", no_exports), "[export.ordinals] no export has ordinal 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(open_error(c.path), ::testing::HasSubstr(c.says));
  }
}

// The host follows a module's records only where the walk of `check` could: a module of the
// broken corpus whose records it cannot follow safely is refused with those findings, every
// other one opens (or fails to load for the loader's own reasons).
TEST(SessionOpen, RefusesRecordsItCannotFollowWithTheirFindings) {
  for (const BrokenModule& b : broken_modules()) {
    SCOPED_TRACE(b.name);
    const std::vector<uint8_t> file = b.make();
    const auto unsafe = host::unsafe_to_follow(file);
    const std::string error = open_error(write_temp(std::string("open-") + b.name + ".gau", file));
    if (unsafe.empty()) {
      EXPECT_THAT(error, ::testing::Not(::testing::HasSubstr("the host can follow")));
    } else {
      EXPECT_THAT(error, ::testing::HasSubstr("is not a gauge module the host can follow"));
      for (const host::Finding& f : unsafe) EXPECT_THAT(error, ::testing::HasSubstr(std::string("[") + f.check->id + "]"));
    }
  }
}

// A section's data in the file may run far past its virtual size; the host watches only what
// the loader maps of it.
TEST(SessionOpen, WatchesOnlyWhatTheLoaderMapsOfASection) {
  ModuleOptions o;
  o.string_element = false;
  SyntheticModule m = build_module(o);
  const size_t entry = std::find_if(m.sections.begin(), m.sections.end(), [](auto& s) { return s.name == ".data"; }) -
                       m.sections.begin();
  const size_t raw_size = kOptionalHeader + 224 + 40 * entry + 16;
  const uint32_t raw_offset = m.file[raw_size + 4] | m.file[raw_size + 5] << 8;
  for (int i = 0; i < 4; ++i) m.file[raw_size + i] = static_cast<uint8_t>(0x40000 >> (8 * i));
  m.file.resize(raw_offset + 0x40000);  // the file holds it all
  EXPECT_TRUE(host::check_module_file(m.file).empty());
  auto session = host::Session::open(write_temp("long-raw-data.gau", m.file));
  session->show();
  EXPECT_TRUE(session->violations().empty());
}

// Records changed one word at a time never crash the host in its own code: what the walk of
// `check` cannot follow is refused, the rest is shown. Routine addresses are left alone, and so
// are mutants whose routines are not code: what runs there is the module's own affair.
TEST(SessionOpen, MutatedRecordsNeverCrashTheHost) {
  ModuleOptions o;
  o.string_element = false;  // no text to draw: no wait for a desktop
  const SyntheticModule good = build_module(o);
  const auto section = [&](const char* name) {
    return *std::find_if(good.sections.begin(), good.sections.end(), [&](auto& s) { return s.name == name; });
  };
  const auto data = section(".data"), text = section(".text");
  std::mt19937 random(1998);
  size_t refused = 0, shown = 0;
  for (int i = 0; i < 300; ++i) {
    SyntheticModule m = good;
    const uint32_t word = good.image_base + data.rva + 4 * (random() % (data.virtual_size / 4));
    if (text.rva <= good.get32(word) - good.image_base && good.get32(word) - good.image_base < text.rva + text.virtual_size)
      continue;  // a routine's address: another routine there is still code, and running it is the module's affair
    const uint32_t values[] = {0, 0xffffffffu, static_cast<uint32_t>(random()), good.image_base + static_cast<uint32_t>(random() % 0x6000),
                               m.get32(word) + 4, m.get32(word) - 4, 1, 9};
    m.set32(word, values[random() % std::size(values)]);
    const auto findings = host::check_module_file(m.file);
    if (std::any_of(findings.begin(), findings.end(), [](const host::Finding& f) {
          return f.check->id == std::string("routine.address") || f.check->id == std::string("code.unfollowable");
        }))
      continue;
    SCOPED_TRACE("word " + host::hex(word) + " is " + host::hex(m.get32(word)));
    const std::string path = write_temp("mutant.gau", m.file);
    if (!host::unsafe_to_follow(m.file).empty()) {
      EXPECT_THAT(open_error(path), ::testing::HasSubstr("the host can follow"));
      ++refused;
      continue;
    }
    auto session = host::Session::open(path);
    session->show();
    session->click(5, 5);
    ++shown;
  }
  EXPECT_GT(refused, 20u);
  EXPECT_GT(shown, 20u);
}

}  // namespace
}  // namespace zel::test
