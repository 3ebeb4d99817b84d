// Small gauge modules written byte by byte, for the tests of `gaugehost check` and `inspect`: a
// well-formed one that passes every check, and the options to break it one thing at a time.
//
// The module is a 32-bit DLL with four sections: .text (the frame's routines as hand-assembled
// x86, the export directory and, last, the gauge name), .data (every record, the last of them
// chosen by `last`, so that a list there can be left without its end), .rsrc (bitmaps and the
// version resource) and .reloc. Its gauge has one element of every kind: the background, an
// icon with a failure list, a slider, a string element and a moving image. Every address in
// code and records is relocated. The routines forward to the panel services as the frame does,
// so the module also loads and runs under the host.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gauge_records.h"

namespace zel::test {

struct Bitmap {
  uint32_t id;
  int width, height;
  int bits;                // 8 or 24: how the pixels are stored
  uint32_t palette = 256;  // entries of an 8-bit picture's palette
  uint16_t header_bits = 0;  // written into the header in place of `bits` where not 0
};

struct ModuleOptions {
  std::string name = "Zel.Test_gauge";
  // Where not empty, Linkage lists a second gauge of this name after the first: a header of its
  // own over the first gauge's elements.
  std::string second_gauge;
  bool name_terminated = true;  // false: the name ends the .text section without its zero byte
  uint16_t os_major = 4, os_minor = 0, subsystem_major = 4, subsystem_minor = 0;
  bool tls = false;
  bool relocations = true;
  bool records_writable = true;      // the .data section's write flag
  bool export_linkage = true;        // false: only ImportTable is exported
  bool swap_export_ordinals = false; // Linkage as ordinal 1, ImportTable as ordinal 2
  std::vector<std::pair<std::string, std::string>> imports;  // (library, function)
  bool string_element = true;  // false: the gauge has no StringElement (and no text callback)
  std::vector<Bitmap> bitmaps = default_bitmaps();
  bool version = true;
  std::vector<stored::MouseRect> mouse_list = default_mouse_list();
  // The record placed at the end of .data: "mouse_list", "children" or "failures".
  std::string last = "mouse_list";
  // The value callback's code; the default returns its ModuleVar's value.
  std::vector<uint8_t> value_callback = {0x8B, 0x44, 0x24, 0x04,   // mov eax, [esp+4]
                                         0xDD, 0x40, 0x0C,         // fld qword [eax+12]
                                         0xC2, 0x04, 0x00};        // ret 4

  static std::vector<Bitmap> default_bitmaps();
  static std::vector<stored::MouseRect> default_mouse_list();
};

struct SyntheticModule {
  std::vector<uint8_t> file;
  uint32_t image_base = 0;
  // Addresses at the preferred base: "ImportTable", "Linkage", "GaugeHeader", "name",
  // "top_list", "children", "background", "icon", "slider", "string", "moving_image",
  // "failures", "mouse_list", "value_callback", "text_callback", "gauge_install", ...
  std::map<std::string, uint32_t> va;

  uint32_t at(const std::string& symbol) const { return va.at(symbol); }
  // Offset in the file of the byte at `address`; throws if no section holds it in the file.
  size_t file_offset(uint32_t address) const;
  void set32(uint32_t address, uint32_t value);
  void set8(uint32_t address, uint8_t value);
  uint32_t get32(uint32_t address) const;

  struct SectionInfo {
    std::string name;
    uint32_t rva, virtual_size, raw_offset, raw_size;
  };
  std::vector<SectionInfo> sections;
};

// File offsets of header fields that tests break.
inline constexpr size_t kPeHeader = 0x40;
inline constexpr size_t kFileHeader = kPeHeader + 4;
inline constexpr size_t kOptionalHeader = kFileHeader + 20;

SyntheticModule build_module(const ModuleOptions& options = {});

}  // namespace zel::test
