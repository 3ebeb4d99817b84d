#include <gtest/gtest.h>

#include "errors.h"
#include "pe_image.h"

namespace zel::host {
namespace {

constexpr size_t kOpt = 0x98;             // the optional header
constexpr size_t kSection = kOpt + 224;   // the first section header

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Headers of a small 32-bit DLL: DOS header, PE signature, file header, an optional header
// with 16 directories, and one section of 0x100 bytes at 0x1000 whose data is the file's
// second 0x200 bytes.
std::vector<uint8_t> one_section_dll() {
  std::vector<uint8_t> b(0x400, 0);
  b[0] = 'M', b[1] = 'Z';
  b[0x3c] = 0x80;
  b[0x80] = 'P', b[0x81] = 'E';
  b[0x84] = 0x4c, b[0x85] = 0x01;  // machine i386
  b[0x86] = 1;                      // one section
  b[0x94] = 0xe0;                   // optional header size 224
  b[0x96] = 0x02, b[0x97] = 0x21;   // characteristics: executable, 32-bit, DLL
  b[kOpt] = 0x0b, b[kOpt + 1] = 0x01;
  put32(b, kOpt + 28, 0x10000000);  // image base
  put32(b, kOpt + 32, 0x1000);      // section alignment
  put32(b, kOpt + 36, 0x200);       // file alignment
  put32(b, kOpt + 56, 0x2000);      // size of image
  put32(b, kOpt + 60, 0x200);       // size of headers
  b[kOpt + 92] = 16;                // directories
  std::copy_n(".text", 5, b.begin() + kSection);
  put32(b, kSection + 8, 0x100);    // virtual size
  put32(b, kSection + 12, 0x1000);  // virtual address
  put32(b, kSection + 16, 0x200);   // raw size
  put32(b, kSection + 20, 0x200);   // raw offset
  put32(b, kSection + 36, 0x60000020);
  return b;
}

TEST(PeImage, ReadsTheHeadersOfAWellFormedFile) {
  const PeImage pe = PeImage::parse(one_section_dll());
  EXPECT_EQ(pe.machine, 0x14c);
  EXPECT_TRUE(pe.is_dll());
  EXPECT_EQ(pe.size_of_image, 0x2000u);
  ASSERT_EQ(pe.sections.size(), 1u);
  EXPECT_TRUE(pe.exports.empty());
}

// One rule for where a section ends: its virtual size, not the file padding after it.
TEST(PeImage, ASectionEndsAtItsVirtualSize) {
  const PeImage pe = PeImage::parse(one_section_dll());
  EXPECT_EQ(pe.section_at(0x10ff), &pe.sections[0]);
  EXPECT_EQ(pe.section_at(0x1100), nullptr);  // in the file's padding of .text
  EXPECT_EQ(pe.section_at(0xfff), nullptr);
  EXPECT_EQ(pe.left_in_section(0x10001000), 0x100u);
  EXPECT_EQ(pe.file_offset_of_va(0x10001010), 0x210u);
  EXPECT_EQ(pe.file_offset_of_va(0x10001100), std::nullopt);
}

TEST(PeImage, RefusesBrokenFilesWithAKindAndAReason) {
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;  // written at `at`; empty: truncate the file at `at`
    PeErrorKind kind;
    const char* field;  // of the PeError
    const char* says;
  } cases[] = {
      {"empty", 0, {}, PeErrorKind::NotPe, "e_magic", "empty"},
      {"no MZ", 0, {'Z', 'M'}, PeErrorKind::NotPe, "e_magic", "'MZ'"},
      {"PE header offset past the end", 0x3c, {0xff, 0xff, 0, 0}, PeErrorKind::NotPe, "e_lfanew", "beyond the end"},
      {"no PE signature", 0x80, {'N', 'E'}, PeErrorKind::NotPe, "", "no PE signature"},
      {"64-bit optional header", kOpt, {0x0b, 0x02}, PeErrorKind::NotX86Dll, "Magic", "not a 32-bit module"},
      {"x64 machine", 0x84, {0x64, 0x86}, PeErrorKind::NotX86Dll, "Machine", "machine 0x8664"},
      {"ARM machine", 0x84, {0xc4, 0x01}, PeErrorKind::NotX86Dll, "Machine", "machine 0x1c4"},
      {"truncated in the optional header", 0xa0, {}, PeErrorKind::Truncated, "", "ends inside its optional header"},
      {"truncated in the section data", 0x300, {}, PeErrorKind::Truncated, "SizeOfRawData of section .text", "cut short"},
      {"97 sections", 0x86, {97, 0}, PeErrorKind::Unloadable, "NumberOfSections", "at most 96"},
      {"absurd image size", kOpt + 56, {0, 0, 0, 0x40}, PeErrorKind::Unloadable, "SizeOfImage", "not plausible"},
      {"section alignment not a power of two", kOpt + 32, {0, 0x18, 0, 0}, PeErrorKind::Unloadable, "SectionAlignment", "power of two"},
      {"section alignment below the file alignment", kOpt + 36, {0, 0x20, 0, 0}, PeErrorKind::Unloadable, "SectionAlignment", "smaller than the file alignment"},
      {"section at address 1", kSection + 12, {1, 0, 0, 0}, PeErrorKind::Unloadable, "VirtualAddress of section .text", "not a multiple of the section alignment"},
      {"section beyond the image", kSection + 8, {0, 0x20, 0, 0}, PeErrorKind::Unloadable, "VirtualSize of section .text", "outside the image"},
      {"export directory outside the image", kOpt + 96, {0, 0, 1, 0, 0x40, 0, 0, 0}, PeErrorKind::Malformed, "", "export directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = one_section_dll();
    if (c.bytes.empty())
      b.resize(c.at);
    else
      std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + c.at);
    try {
      PeImage::parse(b);
      ADD_FAILURE() << "parsed";
    } catch (const PeError& e) {
      EXPECT_EQ(e.kind, c.kind) << e.what();
      EXPECT_EQ(e.field, c.field) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// A section with no data in the file (only zeros in memory): its data offset is not read.
TEST(PeImage, ASectionWithoutDataMayNameAnyFileOffset) {
  std::vector<uint8_t> b = one_section_dll();
  put32(b, kSection + 16, 0);           // raw size
  put32(b, kSection + 20, 0x00203000);  // far beyond the file
  const PeImage pe = PeImage::parse(b);
  EXPECT_EQ(pe.image().u8(0x1000, "first byte"), 0);
  EXPECT_EQ(pe.file_offset_of_va(0x10001000), std::nullopt);
}

// Layouts the Windows loader wants but a tolerant loader maps: listed, and the file still read.
TEST(PeImage, ListsTheLayoutRulesThatATolerantLoaderLetsPass) {
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    const char* field;
    const char* says;
  } cases[] = {
      {"file alignment not a power of two", kOpt + 36, 0x300, "FileAlignment", "power of two"},
      {"section after a gap", kSection + 12, 0x2000, "VirtualAddress of section .text", "gap"},
      {"section over the headers", kOpt + 60, 0x1200, "VirtualAddress of section .text", "overlap"},
      {"unaligned raw data", kSection + 20, 0x1f0, "PointerToRawData of section .text", "multiple of the file alignment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = one_section_dll();
    put32(b, c.at, c.value);
    if (c.at == kSection + 12) put32(b, kOpt + 56, 0x3000);  // the image grows with the section
    const PeImage pe = PeImage::parse(b);
    ASSERT_EQ(pe.layout_problems.size(), 1u);
    EXPECT_EQ(pe.layout_problems[0].field, c.field);
    EXPECT_NE(pe.layout_problems[0].message.find(c.says), std::string::npos) << pe.layout_problems[0].message;
  }
  EXPECT_TRUE(PeImage::parse(one_section_dll()).layout_problems.empty());
}

TEST(PeImage, AnExportInsideTheExportDirectoryIsAForwarder) {
  std::vector<uint8_t> b = one_section_dll();
  // An export directory at 0x1000 whose one function is at 0x1080; the size says whether the
  // directory reaches that far.
  const size_t dir = 0x200;
  put32(b, dir + 16, 1);           // ordinal base
  put32(b, dir + 20, 1);           // one function
  put32(b, dir + 28, 0x1040);      // address table
  put32(b, dir + 0x40, 0x1080);
  put32(b, kOpt + 96, 0x1000);
  for (uint32_t size : {0x40u, 0x100u}) {
    SCOPED_TRACE(size);
    put32(b, kOpt + 100, size);
    const PeImage pe = PeImage::parse(b);
    ASSERT_EQ(pe.exports.size(), 1u);
    EXPECT_EQ(pe.exports[0].forwarder, size > 0x80);
    EXPECT_EQ(pe.export_by_ordinal(1).has_value(), size < 0x80);
  }
}

}  // namespace
}  // namespace zel::host
