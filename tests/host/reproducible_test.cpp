// The files `make` ships are the same from every build of one commit: no link time in their PE
// headers, so that two machines give a byte-identical dist/ (scripts/fresh-machine.sh compares
// them), and the checksum the linker or fold_relocations wrote still right for the bytes.
#include <cstddef>
#include <cstring>

#include "fold_relocations.h"
#include "pe_image.h"
#include "test_support.h"

namespace zel::test {
namespace {

uint32_t word_at(const std::vector<uint8_t>& file, uint64_t at) {
  uint32_t v = 0;
  std::memcpy(&v, file.data() + at, sizeof v);
  return v;
}

std::vector<std::string> shipped_files() {
  std::vector<std::string> files = {"gaugehost.exe"};
  for (const BuiltModule& m : kBuiltModules) files.push_back(m.file_name);
  return files;
}

class ShippedFile : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedFile, NoLinkTimeAndItsChecksumRight) {
  const std::vector<uint8_t> file = read_all(module_path(GetParam()));
  const host::PeImage pe = host::PeImage::parse(file);
  EXPECT_EQ(word_at(file, pe.pe_header_offset + 4 + offsetof(host::pe::FileHeader, timestamp)), 0u);
  const uint64_t checksum_at = pe.optional_header_offset() + offsetof(host::pe::OptionalHeader, checksum);
  const uint32_t checksum = word_at(file, checksum_at);
  EXPECT_NE(checksum, 0u);
  EXPECT_EQ(checksum, host::pe_checksum(file, checksum_at));
}

INSTANTIATE_TEST_SUITE_P(Dist, ShippedFile, ::testing::ValuesIn(shipped_files()), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
});

}  // namespace
}  // namespace zel::test
