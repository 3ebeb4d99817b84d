// A 32-bit Windows module file read without loading it: headers, sections, exports, imports,
// relocations and resources, and the image as the loader would map it, for reading records by
// address. Every read is bounds-checked; a file that is not a well-formed 32-bit PE gives a
// FormatError that says what is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace zel::host {

struct Section {
  std::string name;
  uint32_t virtual_address = 0, virtual_size = 0;
  uint32_t raw_offset = 0, raw_size = 0;
  uint32_t characteristics = 0;
  bool writable() const { return characteristics & 0x80000000u; }
  bool executable() const { return characteristics & 0x20000000u; }
};

struct Export {
  uint32_t ordinal = 0;
  std::string name;  // empty for an export by ordinal only
  uint32_t rva = 0;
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
  static PeImage parse(std::vector<uint8_t> file);

  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint32_t image_base = 0, size_of_image = 0, entry_rva = 0;
  uint32_t section_alignment = 0, file_alignment = 0;
  uint16_t os_major = 0, os_minor = 0, subsystem_major = 0, subsystem_minor = 0;
  uint16_t subsystem = 0, dll_characteristics = 0;
  std::vector<DataDirectory> directories;
  std::vector<Section> sections;
  std::vector<Export> exports;
  uint32_t export_ordinal_base = 0;
  std::vector<ImportedDll> imports;
  std::vector<uint32_t> relocations;  // RVAs of 32-bit absolute addresses
  std::vector<Resource> resources;

  bool is_dll() const { return characteristics & 0x2000; }
  const DataDirectory& directory(size_t i) const;
  std::optional<uint32_t> export_by_ordinal(uint32_t ordinal) const;
  const Section* section_at(uint32_t rva) const;
  const Resource* resource(uint32_t type, uint32_t id) const;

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
  void read_exports();
  void read_imports();
  void read_relocations();
  void read_resources();
};

}  // namespace zel::host
