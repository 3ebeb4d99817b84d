// What each built module holds beyond its pictures stays within its limit: headers, code,
// records, directories, the version resource and the padding of its sections.
#include <algorithm>

#include "footprint.h"
#include "test_support.h"

namespace zel::test {
namespace {

// Bytes beyond the bitmap resources, by gauge folder: 3 KiB where the module reaches it, else its
// figure rounded up to the next 512-byte block of the file, so that a module that grows by a
// block fails. The headers, the version resource, the code and the records are in every module;
// the resource directory and the records grow with the number of pictures and elements, so the
// caution lights (seventeen pictures) and the surface position (many elements) have more.
struct Limit {
  const char* folder;
  uint64_t beyond_bitmaps;
};
constexpr Limit kLimits[] = {
    {"pump_switches", 3584},   {"caution_lights", 4608},   {"anti_ice", 3072},         {"toggle_switches", 3584},
    {"blank_switches", 3072},  {"standby_compass", 3072},  {"surface_position", 4608},
};

class Footprint : public ::testing::TestWithParam<BuiltModule> {};

TEST_P(Footprint, WithinItsLimitBeyondTheBitmaps) {
  const auto* limit = std::find_if(std::begin(kLimits), std::end(kLimits),
                                   [&](const Limit& l) { return std::string(l.folder) == GetParam().folder; });
  ASSERT_NE(limit, std::end(kLimits)) << "no footprint limit for gauge folder " << GetParam().folder;
  const host::PeImage pe = host::PeImage::parse(read_all(module_path(GetParam().file_name)));
  const host::Footprint f = host::footprint(pe);
  EXPECT_GT(f.bitmap_bytes, 0u);
  EXPECT_LE(f.beyond_bitmaps(), limit->beyond_bitmaps)
      << f.file_size << " bytes in the file, " << f.bitmap_bytes << " of them bitmaps";
}

INSTANTIATE_TEST_SUITE_P(Modules, Footprint, ::testing::ValuesIn(kBuiltModules),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace
}  // namespace zel::test
