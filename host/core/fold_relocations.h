// Moving a module's base relocations out of a section of their own.
//
// The linker gives the relocations their own section, placed last, and so a whole block of the
// file (512 bytes) for the hundred-odd bytes a gauge needs. A loader finds them through the base
// relocation directory alone, whatever section holds them, so they can stand in the unused end
// of another section's last file block. fold_relocations moves them there and drops their
// section; every other byte of every other section keeps its place and its address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zel::host {

struct FoldedModule {
  std::vector<uint8_t> file;
  std::string section;  // the section that now ends with the relocations
};

// The file with its relocations folded into the first section whose last file block has room
// for them, read-only sections before writable ones: the section grows by the relocations (from
// a 4-byte boundary), the relocation directory points there, and the section count, image size,
// size of initialised data and checksum follow. Nothing where there is nothing to fold: the
// relocations are not the whole of a last section at the end of the file, no section has room,
// or the sections' layout is one the Windows loader would refuse. Throws FormatError for a file
// that is not a well-formed module.
std::optional<FoldedModule> fold_relocations(const std::vector<uint8_t>& file);

// The checksum of the optional header: the file's 16-bit words summed with end-around carry,
// the checksum field itself counted as zero, plus the file's length.
uint32_t pe_checksum(const std::vector<uint8_t>& file, uint64_t checksum_offset);

}  // namespace zel::host
