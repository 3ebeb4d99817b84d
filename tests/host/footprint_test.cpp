// What each built module holds beyond its pictures stays within its limit: headers, code,
// records, directories, the version resource and the padding of its sections.
#include "footprint.h"
#include "test_support.h"

namespace zel::test {
namespace {

// Each gauge's folder gives its limit of bytes beyond the bitmap resources (FOOTPRINT): 3 KiB
// where the module reaches it, else its figure rounded up to the next 512-byte block of the file,
// so that a module that grows by a block fails. The headers, the version resource, the code and
// the records are in every module; the resource directory and the records grow with the number
// of pictures and elements.
class Footprint : public ::testing::TestWithParam<BuiltModule> {};

TEST_P(Footprint, WithinItsLimitBeyondTheBitmaps) {
  const host::PeImage pe = host::PeImage::parse(read_all(module_path(GetParam().file_name)));
  const host::Footprint f = host::footprint(pe);
  EXPECT_GT(f.bitmap_bytes, 0u);
  EXPECT_LE(f.beyond_bitmaps(), GetParam().footprint)
      << f.file_size << " bytes in the file, " << f.bitmap_bytes << " of them bitmaps";
}

INSTANTIATE_TEST_SUITE_P(Modules, Footprint, ::testing::ValuesIn(kBuiltModules),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace
}  // namespace zel::test
