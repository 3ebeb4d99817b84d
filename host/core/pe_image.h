// A 32-bit Windows module file read without loading it: headers, sections, exports, imports,
// relocations and resources, and the image as the loader would map it, for reading records by
// address. Every read is bounds-checked; a file that is not a well-formed 32-bit PE gives a
// PeError that says what is wrong, of which kind, and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace zel::host {

// The on-disk formats, as the linker writes them.
namespace pe {

inline constexpr uint16_t kDosMagic = 0x5A4D;        // "MZ"
inline constexpr uint32_t kDosNewHeader = 0x3C;      // e_lfanew: file offset of the PE signature
inline constexpr uint32_t kSignature = 0x00004550;   // "PE\0\0"
inline constexpr uint16_t kMachineI386 = 0x014C;
inline constexpr uint16_t kOptionalMagic32 = 0x010B;
inline constexpr uint16_t kFileRelocsStripped = 0x0001;
inline constexpr uint16_t kFileDll = 0x2000;
inline constexpr uint32_t kSectionExecute = 0x20000000;
inline constexpr uint32_t kSectionRead = 0x40000000;
inline constexpr uint32_t kSectionWrite = 0x80000000;
inline constexpr uint16_t kRelocAbsolute = 0;  // padding entry
inline constexpr uint16_t kRelocHighLow = 3;   // a 32-bit absolute address
inline constexpr uint16_t kRelocOffsetMask = 0x0fff;  // an entry: type in the top 4 bits, offset in the page below
inline constexpr uint32_t kResourceBitmap = 2;
inline constexpr uint32_t kResourceVersion = 16;
inline constexpr uint32_t kLanguageEnglishUs = 0x409;
inline constexpr uint32_t kResourceSubdirectory = 0x80000000;  // high bit of an entry's offset
inline constexpr uint32_t kResourceNamed = 0x80000000;         // high bit of an entry's name
inline constexpr uint32_t kImportByOrdinal = 0x80000000;

enum Directory : size_t { kExportDirectory = 0, kImportDirectory = 1, kResourceDirectory = 2, kRelocDirectory = 5, kTlsDirectory = 9 };
inline constexpr size_t kDirectoryCount = 16;

struct FileHeader {
  uint16_t machine, section_count;
  uint32_t timestamp, symbol_table, symbol_count;
  uint16_t optional_size, characteristics;
};
static_assert(sizeof(FileHeader) == 20 && offsetof(FileHeader, optional_size) == 16);

// The optional header up to its data directories.
struct OptionalHeader {
  uint16_t magic;
  uint8_t linker_major, linker_minor;
  uint32_t code_size, data_size, bss_size, entry, code_base, data_base;
  uint32_t image_base, section_alignment, file_alignment;
  uint16_t os_major, os_minor, image_major, image_minor, subsystem_major, subsystem_minor;
  uint32_t win32_version, image_size, headers_size, checksum;
  uint16_t subsystem, dll_characteristics;
  uint32_t stack_reserve, stack_commit, heap_reserve, heap_commit, loader_flags, directory_count;
};
static_assert(sizeof(OptionalHeader) == 96 && offsetof(OptionalHeader, entry) == 16 &&
              offsetof(OptionalHeader, image_base) == 28 && offsetof(OptionalHeader, os_major) == 40 &&
              offsetof(OptionalHeader, subsystem_major) == 48 && offsetof(OptionalHeader, image_size) == 56 &&
              offsetof(OptionalHeader, subsystem) == 68 && offsetof(OptionalHeader, directory_count) == 92);

struct DirectoryEntry {
  uint32_t rva, size;
};
static_assert(sizeof(DirectoryEntry) == 8);

struct SectionHeader {
  char name[8];
  uint32_t virtual_size, virtual_address, raw_size, raw_offset, relocations, line_numbers;
  uint16_t relocation_count, line_number_count;
  uint32_t characteristics;
};
static_assert(sizeof(SectionHeader) == 40 && offsetof(SectionHeader, raw_size) == 16 &&
              offsetof(SectionHeader, characteristics) == 36);

struct ExportDirectory {
  uint32_t flags, timestamp;
  uint16_t major, minor;
  uint32_t name, ordinal_base, function_count, name_count, functions, names, ordinals;
};
static_assert(sizeof(ExportDirectory) == 40 && offsetof(ExportDirectory, ordinal_base) == 16 &&
              offsetof(ExportDirectory, ordinals) == 36);

struct ImportDescriptor {
  uint32_t lookup, timestamp, forwarder_chain, name, address_table;
};
static_assert(sizeof(ImportDescriptor) == 20 && offsetof(ImportDescriptor, name) == 12);

struct RelocationBlock {
  uint32_t page, size;  // size counts this header and the 16-bit entries after it
};
static_assert(sizeof(RelocationBlock) == 8);

struct ResourceDirectoryHeader {
  uint32_t flags, timestamp;
  uint16_t major, minor, named_count, id_count;
};
static_assert(sizeof(ResourceDirectoryHeader) == 16 && offsetof(ResourceDirectoryHeader, named_count) == 12);

struct ResourceEntry {
  uint32_t name, offset;
};
static_assert(sizeof(ResourceEntry) == 8);

struct ResourceData {
  uint32_t rva, size, codepage, reserved;
};
static_assert(sizeof(ResourceData) == 16);

}  // namespace pe

// Why PeImage::parse refused a file: not a Windows module at all, cut short, a module the
// Windows loader refuses to map (its layout), one whose directories cannot be followed, or a
// well-formed module for another machine.
enum class PeErrorKind { NotPe, Truncated, Unloadable, Malformed, NotX86Dll };

struct PeError : FormatError {
  PeError(PeErrorKind k, std::string record_, std::string field_, std::optional<uint64_t> at, const std::string& message)
      : FormatError(message), kind(k), record(std::move(record_)), field(std::move(field_)), file_offset(at) {}
  PeErrorKind kind;
  std::string record, field;  // "section table", "optional header"; "SectionAlignment"
  uint32_t offset = 0;        // of the field in the record
  std::optional<uint64_t> file_offset;
};

struct Section {
  std::string name;
  uint32_t virtual_address = 0, virtual_size = 0;
  uint32_t raw_offset = 0, raw_size = 0;
  uint32_t characteristics = 0;
  bool writable() const { return characteristics & pe::kSectionWrite; }
  bool executable() const { return characteristics & pe::kSectionExecute; }
  // Bytes the loader maps for it: its virtual size, or its raw size where that is 0.
  uint32_t extent() const { return virtual_size ? virtual_size : raw_size; }
};

struct Export {
  uint32_t ordinal = 0;
  std::string name;  // empty for an export by ordinal only
  uint32_t rva = 0;
  // The address lies inside the export directory, so the loader takes it for the name of a
  // function in another DLL, not for an address in this one.
  bool forwarder = false;
};

struct ImportedDll {
  std::string dll;
  std::vector<std::string> functions;  // "#N" for an import by ordinal
};

struct Resource {
  uint32_t type = 0, id = 0, language = 0;
  bool named = false;  // a type or id given by name instead of number
  uint32_t rva = 0, size = 0;
};

struct DataDirectory {
  uint32_t rva = 0, size = 0;
};

class PeImage {
 public:
  // The most sections a module may have: the most the Windows loader takes.
  static constexpr size_t kMaxSections = 96;
  static PeImage parse(std::vector<uint8_t> file);

  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint32_t image_base = 0, size_of_image = 0, size_of_headers = 0, entry_rva = 0;
  uint32_t section_alignment = 0, file_alignment = 0;
  uint16_t os_major = 0, os_minor = 0, subsystem_major = 0, subsystem_minor = 0;
  uint16_t subsystem = 0, dll_characteristics = 0;
  uint64_t pe_header_offset = 0;  // file offset of the PE signature
  std::vector<DataDirectory> directories;
  std::vector<Section> sections;
  std::vector<Export> exports;
  uint32_t export_ordinal_base = 0;
  std::vector<ImportedDll> imports;
  std::vector<uint32_t> relocations;  // RVAs of 32-bit absolute addresses
  // Relocation entries the loader cannot apply when it moves the module (an unknown type, an
  // address outside the image), with the image offset of each; the first few.
  std::vector<std::pair<uint64_t, std::string>> bad_relocations;
  // Rules of the Windows loader's section layout that the file breaks but that a tolerant
  // loader (Wine's) maps anyway: a file alignment that is not a power of two, section data at
  // an unaligned file offset, sections that overlap or leave a gap.
  struct LayoutProblem {
    std::string record, field;
    uint32_t offset;  // of the field in the record
    uint64_t file_offset;
    std::string message;
  };
  std::vector<LayoutProblem> layout_problems;
  std::vector<Resource> resources;

  bool is_dll() const { return characteristics & pe::kFileDll; }
  const DataDirectory& directory(size_t i) const;
  // The address of the export of `ordinal`; nothing where there is none or it is a forwarder.
  std::optional<uint32_t> export_by_ordinal(uint32_t ordinal) const;
  const Resource* resource(uint32_t type, uint32_t id) const;

  // The one rule for where things are. A section holds the `extent()` bytes from its
  // virtual address; bytes past it (the file padding of its last page) are not the section's.
  const Section* section_at(uint32_t rva) const;
  const Section* section_of_va(uint32_t va) const;
  // Bytes from va to the end of its section; 0 where no section holds it.
  uint32_t left_in_section(uint32_t va) const;
  // Offset in the file of the byte at va, where a section holds it and the file has it.
  std::optional<uint64_t> file_offset_of_va(uint32_t va) const;
  // File offsets of header fields, for findings.
  uint64_t optional_header_offset() const { return pe_header_offset + 24; }
  uint64_t section_header_offset(size_t i) const { return section_table_offset_ + 40 * i; }

  const std::vector<uint8_t>& file() const { return file_; }
  // The image as mapped at its preferred base: section contents at their RVAs, zero elsewhere.
  Bytes image() const { return Bytes(mapped_); }
  // Bytes of the image at a virtual address of the preferred base.
  uint64_t rva_of(uint32_t va) const { return static_cast<uint64_t>(va) - image_base; }
  bool contains_va(uint32_t va, uint32_t n) const {
    return va >= image_base && image().has(rva_of(va), n);
  }
  template <class T>
  T read_va(uint32_t va, const char* what) const {
    if (va < image_base) throw FormatError(std::string(what) + " address " + hex(va) + " lies below the image");
    return image().record<T>(rva_of(va), what);
  }
  std::span<const uint8_t> resource_data(const Resource& r) const {
    return image().slice(r.rva, r.size, "resource data");
  }

 private:
  std::vector<uint8_t> file_;
  std::vector<uint8_t> mapped_;
  uint64_t section_table_offset_ = 0;
  std::vector<size_t> by_address_;  // indices of `sections` in order of virtual address
  void read_headers();
  void check_layout();
  uint32_t offset_in_record(const std::string& record, uint64_t file_offset) const;
  [[noreturn]] void fail(PeErrorKind kind, const std::string& record, const std::string& field,
                         std::optional<uint64_t> at, const std::string& message) const;
  void read_exports();
  void read_imports();
  void read_relocations();
  void read_resources();
};

}  // namespace zel::host
