#include <gtest/gtest.h>

#include "errors.h"
#include "pe_image.h"

namespace zel::host {
namespace {

// Headers of a small 32-bit DLL: DOS header, PE signature, file header and an optional header
// with 16 directories, no sections.
std::vector<uint8_t> headers_only() {
  std::vector<uint8_t> b(0x200, 0);
  b[0] = 'M', b[1] = 'Z';
  b[0x3c] = 0x80;
  b[0x80] = 'P', b[0x81] = 'E';
  b[0x84] = 0x4c, b[0x85] = 0x01;        // machine i386
  b[0x94] = 0xe0;                         // optional header size 224
  b[0x96] = 0x02, b[0x97] = 0x21;        // characteristics: executable, 32-bit, DLL
  b[0x98] = 0x0b, b[0x99] = 0x01;        // magic 0x10b
  b[0x98 + 56 + 1] = 0x10;               // size of image 0x1000
  b[0x98 + 92] = 16;                      // directories
  return b;
}

TEST(PeImage, ReadsTheHeadersOfAWellFormedFile) {
  const PeImage pe = PeImage::parse(headers_only());
  EXPECT_EQ(pe.machine, 0x14c);
  EXPECT_TRUE(pe.is_dll());
  EXPECT_EQ(pe.size_of_image, 0x1000u);
  EXPECT_TRUE(pe.exports.empty());
}

TEST(PeImage, RefusesBrokenFilesWithAReason) {
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;  // written at `at`; empty: truncate the file at `at`
  } cases[] = {
      {"empty", 0, {}},
      {"no MZ", 0, {'Z', 'M'}},
      {"PE header offset past the end", 0x3c, {0xff, 0xff, 0, 0}},
      {"no PE signature", 0x80, {'N', 'E'}},
      {"64-bit optional header", 0x98, {0x0b, 0x02}},
      {"truncated in the optional header", 0xa0, {}},
      {"absurd image size", 0x98 + 56, {0, 0, 0, 0x40}},
      {"export directory outside the image", 0x98 + 96, {0, 0, 1, 0, 0x40, 0, 0, 0}},
      {"section beyond the image", 0x86, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = headers_only();
    if (c.bytes.empty())
      b.resize(c.at);
    else
      std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + c.at);
    if (std::string(c.what) == "section beyond the image") {
      const size_t sec = 0x98 + 224;
      b[sec + 12 + 2] = 0x01;  // virtual address 0x10000
      b[sec + 8] = 0x10;       // virtual size 0x10
    }
    EXPECT_THROW(PeImage::parse(b), FormatError);
  }
}

}  // namespace
}  // namespace zel::host
