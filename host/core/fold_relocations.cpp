/*
 * Rebuilds a module file without its separate relocation section. fold_relocations first checks
 * that the relocations are alone in the last section and end the file, then looks for another
 * section with room, and gives up before building any output if either fails. It then copies the
 * file up to the old section, puts the relocations in their new place and corrects the headers in
 * the copy; the input stays as it was. The checksum comes last because it covers all the other
 * changes.
 */
#include "fold_relocations.h"

#include <cstring>

#include "pe_image.h"

namespace zel::host {
namespace {

// Copies by memcpy because a header may stand at an offset that does not suit its type's
// alignment. Neither load nor store checks bounds; the offsets come from the parsed image.
template <class T>
T load(const std::vector<uint8_t>& f, uint64_t at) {
  T v;
  std::memcpy(&v, f.data() + at, sizeof v);
  return v;
}
template <class T>
void store(std::vector<uint8_t>& f, uint64_t at, const T& v) {
  std::memcpy(f.data() + at, &v, sizeof v);
}

uint32_t align_up(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

}  // namespace

// checksum_offset must be even: the loop goes by 16-bit words and skips the two that make up the
// field. An odd last byte counts as the low half of a word.
uint32_t pe_checksum(const std::vector<uint8_t>& file, uint64_t checksum_offset) {
  uint32_t sum = 0;
  for (uint64_t i = 0; i < file.size(); i += 2) {
    if (i == checksum_offset || i == checksum_offset + 2) continue;
    sum += file[i] | (i + 1 < file.size() ? file[i + 1] << 8 : 0);
    // Adds the carry back in at the low end: 0xffff + 2 = 0x10001 becomes 0x0002.
    sum = (sum & 0xffff) + (sum >> 16);
  }
  return ((sum & 0xffff) + (sum >> 16)) + static_cast<uint32_t>(file.size());
}

std::optional<FoldedModule> fold_relocations(const std::vector<uint8_t>& file) {
  const PeImage pe = PeImage::parse(file);
  const DataDirectory relocs = pe.directory(pe::kRelocDirectory);
  if (relocs.size == 0 || pe.sections.size() < 2) return std::nullopt;
  const Section& last = pe.sections.back();
  // Only a last section that holds the relocations and nothing else can go.
  if (relocs.rva != last.virtual_address || relocs.size != last.extent()) return std::nullopt;
  for (size_t d = 0; d < pe.directories.size(); ++d)
    if (d != pe::kRelocDirectory && pe.directories[d].size && pe.section_at(pe.directories[d].rva) == &last)
      return std::nullopt;
  // A file the loader would map only leniently, or with bytes after the relocations, is left alone.
  if (!pe.layout_problems.empty() || uint64_t{last.raw_offset} + last.raw_size != file.size()) return std::nullopt;
  for (size_t i = 0; i + 1 < pe.sections.size(); ++i)
    if (uint64_t{pe.sections[i].raw_offset} + pe.sections[i].raw_size > last.raw_offset) return std::nullopt;

  // Read-only sections first: no host writes beside the relocations there.
  std::optional<size_t> into;
  for (bool writable : {false, true})
    for (size_t i = 0; !into && i + 1 < pe.sections.size(); ++i) {
      const Section& s = pe.sections[i];
      if (s.writable() != writable || s.virtual_size == 0 || s.raw_size == 0) continue;
      // For example, 0x1f1 bytes in use round up to 0x1f4, and 0x0c bytes of relocations then end
      // exactly at 0x200.
      const uint32_t end = align_up(s.virtual_size, 4) + relocs.size;
      const uint32_t next = pe.sections[i + 1].virtual_address;
      // The grown section must fit both its block in the file and the addresses before the next
      // section.
      if (end <= s.raw_size && s.virtual_address + end <= next) into = i;
    }
  if (!into) return std::nullopt;

  const Section& s = pe.sections[*into];
  const uint32_t at = align_up(s.virtual_size, 4);
  std::vector<uint8_t> out(file.begin(), file.begin() + last.raw_offset);
  // Clears the old padding, since part of it now falls inside the section's virtual size.
  std::memset(out.data() + s.raw_offset + s.virtual_size, 0, s.raw_size - s.virtual_size);
  std::memcpy(out.data() + s.raw_offset + at, file.data() + last.raw_offset, relocs.size);

  const uint64_t optional_at = pe.optional_header_offset();
  auto opt = load<pe::OptionalHeader>(out, optional_at);
  auto header = load<pe::FileHeader>(out, pe.pe_header_offset + 4);
  auto grown = load<pe::SectionHeader>(out, pe.section_header_offset(*into));
  // The raw size stays the same, because the relocations fit in bytes the section already had in
  // the file.
  grown.virtual_size = at + relocs.size;
  store(out, pe.section_header_offset(*into), grown);
  // Blanks the dropped section's header, which the lowered section count no longer covers.
  std::memset(out.data() + pe.section_header_offset(pe.sections.size() - 1), 0, sizeof(pe::SectionHeader));
  header.section_count = static_cast<uint16_t>(header.section_count - 1);
  store(out, pe.pe_header_offset + 4, header);

  const Section& now_last = pe.sections[pe.sections.size() - 2];
  // If the receiving section is now the last, its size from before the growth would make the image
  // size too small.
  const uint32_t now_last_size = &now_last == &s ? grown.virtual_size : now_last.extent();
  opt.image_size = align_up(now_last.virtual_address + now_last_size, pe.section_alignment);
  // The test keeps the unsigned subtraction from wrapping below zero.
  if (opt.data_size >= last.raw_size) opt.data_size -= last.raw_size;
  store(out, optional_at, opt);
  // The directory entries follow the optional header's fixed part, 8 bytes each.
  store(out, optional_at + sizeof(pe::OptionalHeader) + 8 * pe::kRelocDirectory,
        pe::DirectoryEntry{s.virtual_address + at, relocs.size});

  const uint64_t checksum_at = optional_at + offsetof(pe::OptionalHeader, checksum);
  // A checksum of zero is left at zero; only a module that had one gets a new one.
  if (opt.checksum) store(out, checksum_at, pe_checksum(out, checksum_at));
  return FoldedModule{std::move(out), s.name};
}

}  // namespace zel::host
