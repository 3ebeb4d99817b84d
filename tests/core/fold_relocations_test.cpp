// Folding the relocations of a module into another section's file padding: the folded module
// reads as the same module, with the same relocations and the same bytes at the same addresses,
// one section and one file block fewer; a module without room, or without a relocation section
// to drop, is left alone.
#include <gtest/gtest.h>

#include "errors.h"
#include "fold_relocations.h"
#include "module_builder.h"
#include "pe_image.h"

namespace zel::test {
namespace {

using host::PeImage;

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
size_t section_header(const PeImage& pe, size_t i) { return pe.section_header_offset(i); }
uint64_t checksum_offset(const PeImage& pe) { return pe.optional_header_offset() + 64; }

// The built module with the named sections filling their last file block (virtual size = raw
// size), so that only the others have room, and a checksum as the linker writes one.
std::vector<uint8_t> module_with_full(std::initializer_list<const char*> full) {
  std::vector<uint8_t> file = build_module().file;
  const PeImage pe = PeImage::parse(file);
  for (size_t i = 0; i < pe.sections.size(); ++i)
    for (const char* name : full)
      if (pe.sections[i].name == name) put32(file, section_header(pe, i) + 8, pe.sections[i].raw_size);
  put32(file, checksum_offset(pe), host::pe_checksum(file, checksum_offset(pe)));
  return file;
}

struct Case {
  const char* what;
  std::initializer_list<const char*> full;
  const char* into;  // nullptr: left as it is
};
const Case kCases[] = {
    {"read-only code first", {}, ".text"},
    {"read-only resources before writable records", {".text"}, ".rsrc"},
    {"writable records where nothing else has room", {".text", ".rsrc"}, ".data"},
    {"no section with room", {".text", ".rsrc", ".data"}, nullptr},
};

TEST(FoldRelocations, IntoTheFirstSectionWithRoomKeepingEveryAddressAndByte) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file = module_with_full(c.full);
    const PeImage before = PeImage::parse(file);
    ASSERT_EQ(before.sections.back().name, ".reloc");
    const auto folded = host::fold_relocations(file);
    if (!c.into) {
      EXPECT_FALSE(folded);
      continue;
    }
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->section, c.into);
    const PeImage after = PeImage::parse(folded->file);
    EXPECT_EQ(after.relocations, before.relocations);
    EXPECT_TRUE(after.bad_relocations.empty());
    EXPECT_TRUE(after.layout_problems.empty());
    ASSERT_EQ(after.sections.size(), before.sections.size() - 1);
    EXPECT_EQ(folded->file.size(), file.size() - before.sections.back().raw_size);
    EXPECT_LT(after.size_of_image, before.size_of_image);
    const host::DataDirectory relocs = after.directory(host::pe::kRelocDirectory);
    ASSERT_NE(after.section_at(relocs.rva), nullptr);
    EXPECT_EQ(after.section_at(relocs.rva)->name, c.into);
    EXPECT_EQ(relocs.rva % 4, 0u);
    // Every other directory, every export and resource, and every byte of every section that
    // stays, where it was.
    for (size_t d = 0; d < host::pe::kDirectoryCount; ++d)
      if (d != host::pe::kRelocDirectory) {
        EXPECT_EQ(after.directory(d).rva, before.directory(d).rva) << "directory " << d;
        EXPECT_EQ(after.directory(d).size, before.directory(d).size) << "directory " << d;
      }
    EXPECT_EQ(after.exports.size(), before.exports.size());
    EXPECT_EQ(after.resources.size(), before.resources.size());
    for (const host::Section& s : after.sections) {
      const host::Section& was = *before.section_at(s.virtual_address);
      const auto a = after.image().slice(s.virtual_address, was.extent(), "after");
      const auto b = before.image().slice(s.virtual_address, was.extent(), "before");
      EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << s.name;
    }
    const auto r = after.image().slice(relocs.rva, relocs.size, "relocations");
    const auto w = before.image().slice(before.directory(host::pe::kRelocDirectory).rva, relocs.size, "relocations");
    EXPECT_TRUE(std::equal(r.begin(), r.end(), w.begin()));
    const uint64_t at = checksum_offset(after);
    const uint32_t stored = folded->file[at] | folded->file[at + 1] << 8 | folded->file[at + 2] << 16 |
                            static_cast<uint32_t>(folded->file[at + 3]) << 24;
    EXPECT_EQ(stored, host::pe_checksum(folded->file, at));
  }
}

TEST(FoldRelocations, LeavesAModuleItCannotFoldAsItIsAndRefusesAMalformedOne) {
  ModuleOptions no_relocations;
  no_relocations.relocations = false;
  EXPECT_FALSE(host::fold_relocations(build_module(no_relocations).file));

  std::vector<uint8_t> folded_once = host::fold_relocations(build_module().file).value().file;
  EXPECT_FALSE(host::fold_relocations(folded_once)) << "relocations that share a section stay";

  std::vector<uint8_t> followed = build_module().file;
  followed.resize(followed.size() + 0x200, 0xCC);  // bytes after the last section
  EXPECT_FALSE(host::fold_relocations(followed)) << "what follows the relocations stays where it is";

  // The code's file block claims the whole file: the sections overlap, as no linker lays them.
  SyntheticModule overlapping = build_module();
  const PeImage pe = PeImage::parse(overlapping.file);
  put32(overlapping.file, section_header(pe, 0) + 16, static_cast<uint32_t>(overlapping.file.size() - pe.sections[0].raw_offset));
  EXPECT_FALSE(host::fold_relocations(overlapping.file));

  std::vector<uint8_t> cut = build_module().file;
  cut.resize(cut.size() - 0x100);
  EXPECT_THROW(host::fold_relocations(cut), host::FormatError);
}

}  // namespace
}  // namespace zel::test
