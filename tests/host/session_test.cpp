// The host's refusals: files that are missing, not modules, or broken give a HostError that
// says so, and never a crash.
#include <fstream>

#include "test_support.h"

namespace zel::test {
namespace {

std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = module_path(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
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
      {"no exports", write_temp("noexports.gau", no_exports), "does not export ordinals 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(open_error(c.path), ::testing::HasSubstr(c.says));
  }
}

}  // namespace
}  // namespace zel::test
