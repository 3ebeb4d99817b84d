/*
 * Builds, in memory, module files that are each wrong in a chosen way, paired with the id of the
 * check that names the fault. Every file but the empty one starts from build_module: a case either
 * changes the options before the build, so that the layout follows the change, or overwrites bytes
 * afterwards, so that the rest of the file still describes the good module. One table holds files
 * with broken headers, records, resources or code; the other holds modules whose value callback
 * misbehaves when it runs. The tables keep functions, not bytes, so a file is built anew whenever
 * a test asks for it and no case can spoil another.
 */
#include "broken_modules.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "module_builder.h"

namespace zel::test {
namespace {

using Make = std::vector<uint8_t> (*)();

// The module built with `change` applied to its options.
template <class F>
std::vector<uint8_t> with(F change) {
  ModuleOptions o;
  // The change comes before the build, so offsets, sizes and addresses are laid out to match it.
  // Use this for what alters a length, and patched for what must disagree with the layout.
  change(o);
  return build_module(o).file;
}

// The good module with `patch` applied to its built bytes.
template <class F>
std::vector<uint8_t> patched(F patch) {
  SyntheticModule m = build_module();
  // The patch sees the finished layout. The recorded section offsets and record addresses are not
  // worked out again, so a patch that moves or resizes something must mend whatever refers to it,
  // unless that mismatch is the point.
  patch(m);
  return m.file;
}

// Takes an offset into the file, not an address in the image as set32 does. at() throws for an
// offset past the end, so a misplaced patch fails the test rather than corrupting memory.
void put16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
  f.at(at) = static_cast<uint8_t>(v);
  f.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// The section table entry of the section called `name`.
size_t section_entry(const SyntheticModule& m, const char* name) {
  // The section table follows the optional header, which is 224 bytes in a 32-bit module with 16
  // data directories (96 + 16 * 8), and each entry takes 40. The third section, i = 2, thus has
  // its entry at kOptionalHeader + 304.
  for (size_t i = 0; i < m.sections.size(); ++i)
    if (m.sections[i].name == name) return kOptionalHeader + 224 + 40 * i;
  throw std::logic_error("no section " + std::string(name));
}

// The reference points into m, so m must outlive it. It gives the layout as built: patching the
// section table in m.file does not change it.
const SyntheticModule::SectionInfo& section(const SyntheticModule& m, const char* name) {
  for (const auto& s : m.sections)
    if (s.name == name) return s;
  throw std::logic_error("no section " + std::string(name));
}

// A resource directory of three levels of n entries each, every entry of a level pointing at the
// one directory of the next: n * n * n resources from a few kilobytes.
std::vector<uint8_t> resources_pointing_back() {
  SyntheticModule m = build_module();
  const auto& rsrc = section(m, ".rsrc");
  // Three directories of 16 + 8n bytes and one data entry of 16 take 64 + 24n bytes. A section of
  // 1264 bytes gives n = 50, directories at 0, 416 and 832 and the data entry at 1248, which ends
  // exactly at 1264; a walk that follows every path meets 125,000 resources.
  const uint32_t n = (rsrc.virtual_size - 64) / 24;
  const uint32_t dirs[3] = {0, 16 + 8 * n, 32 + 16 * n}, leaf = 48 + 24 * n;
  for (int level = 0; level < 3; ++level) {
    const size_t at = rsrc.raw_offset + dirs[level];
    std::fill(m.file.begin() + at, m.file.begin() + at + 16, 0);
    // The word at offset 14 counts the entries with ids; the count of named entries before it was
    // just cleared, so every entry is read as an id.
    put16(m.file, at + 14, static_cast<uint16_t>(n));
    for (uint32_t k = 0; k < n; ++k) {
      put32(m.file, at + 16 + 8 * k, k + 1);
      // The high bit marks an offset as leading to another directory. The last level leaves it
      // clear, so all its entries share the one data entry.
      put32(m.file, at + 20 + 8 * k, level < 2 ? 0x80000000u | dirs[level + 1] : leaf);
    }
  }
  // The data entry holds an image address, unlike the directory offsets, which count from the
  // start of the resources. It names the root directory's own 16 bytes, so the data itself lies
  // inside the section.
  put32(m.file, rsrc.raw_offset + leaf, rsrc.rva);
  put32(m.file, rsrc.raw_offset + leaf + 4, 16);
  return m.file;
}

// An import directory of many descriptors that all share one list of functions.
std::vector<uint8_t> imports_pointing_back() {
  ModuleOptions o;
  o.bitmaps[0] = {0x1000, 128, 64, 8};  // room in the resources for the directory
  SyntheticModule m = build_module(o);
  const auto& rsrc = section(m, ".rsrc");
  const uint32_t descriptors = 400, functions = 200;
  // The parts lie one after another: 401 descriptors of 20 bytes, 201 thunks of 4, a function name
  // of 4 and the DLL name. That puts the thunks at 8020, the function name at 8824 and the DLL
  // name at 8828. A walk that reads the list again for each descriptor meets 400 * 200 = 80,000
  // imports.
  const uint32_t thunks = 20 * (descriptors + 1), name = thunks + 4 * (functions + 1), dll = name + 4;
  // Clearing first supplies every terminator: the extra descriptor, the extra thunk and the zeros
  // after both names. It also wipes the resource directory that stood here.
  std::fill(m.file.begin() + rsrc.raw_offset, m.file.begin() + rsrc.raw_offset + dll + 8, 0);
  for (uint32_t i = 0; i < descriptors; ++i) {
    const size_t at = rsrc.raw_offset + 20 * i;
    // Offsets 0 and 16 of a descriptor are its lookup and address tables, and 12 is its DLL name.
    // Both tables point at the same thunks in all descriptors.
    put32(m.file, at, rsrc.rva + thunks);
    put32(m.file, at + 12, rsrc.rva + dll);
    put32(m.file, at + 16, rsrc.rva + thunks);
  }
  for (uint32_t k = 0; k < functions; ++k) put32(m.file, rsrc.raw_offset + thunks + 4 * k, rsrc.rva + name);
  // A name entry starts with a two-byte hint, left 0, so the text begins at offset 2.
  m.file[rsrc.raw_offset + name + 2] = 'f';
  std::memcpy(&m.file[rsrc.raw_offset + dll], "a.dll", 5);
  // Data directory 1, eight bytes after the first, is the import directory: its address, then its
  // size.
  put32(m.file, kOptionalHeader + 96 + 8, rsrc.rva);
  put32(m.file, kOptionalHeader + 96 + 12, 20 * descriptors);
  return m.file;
}

// Gives an address in the image for set32 and set8. Do not pass it to put32, which wants a file
// offset.
uint32_t field(const SyntheticModule& m, const char* record, size_t offset) {
  return m.at(record) + static_cast<uint32_t>(offset);
}

uint32_t get32(const std::vector<uint8_t>& f, size_t at) {
  // The top byte is made unsigned before the shift; as a plain int, a byte of 0x80 or more would
  // be shifted into the sign bit.
  return f.at(at) | f.at(at + 1) << 8 | f.at(at + 2) << 16 | static_cast<uint32_t>(f.at(at + 3)) << 24;
}

// The good module with a field of its section table changed: `offset` into the entry of `name`.
std::vector<uint8_t> section_patched(const char* name, size_t offset, uint32_t (*value)(const SyntheticModule&, uint32_t)) {
  SyntheticModule m = build_module();
  const size_t at = section_entry(m, name) + offset;
  // The new value is worked out from the one in the file, so a case can move a field by a fixed
  // step and still hold if the builder's layout changes. In a section entry, offset 12 is the
  // address in the image and 20 the offset of the data in the file.
  put32(m.file, at, value(m, get32(m.file, at)));
  return m.file;
}

// The icon names `count` pictures of `width` by `height` pixels: one bitmap's data, named by
// every id bitmap_id + 3k through an id directory written over that bitmap's own pixels.
std::vector<uint8_t> icon_with_many_pictures(uint32_t count, int width, int height) {
  ModuleOptions o;
  // The icon's own bitmaps go, so that 0x2000 names only the large one and the ids 0x2000 + 3k can
  // all be given to it below.
  std::erase_if(o.bitmaps, [](const Bitmap& b) { return b.id == 0x2000 || b.id == 0x2003; });
  o.bitmaps.push_back({0x2000, width, height, 8});
  SyntheticModule m = build_module(o);
  // Only the icon's picture count changes here; the ids it then calls for exist once the new
  // directory is in place.
  m.set32(field(m, "icon", 112), count);
  const auto& rsrc = section(m, ".rsrc");
  const size_t root = rsrc.raw_offset;
  // The root's first entry is the bitmap type; its id directory lists the bitmaps by id.
  const uint32_t ids = get32(m.file, root + 20) & 0x7fffffffu;
  // Reads the id count at offset 14; the mask drops the first two bytes of the entry that follows
  // it.
  const uint32_t n = get32(m.file, root + ids + 14) & 0xffff;
  std::vector<std::pair<uint32_t, uint32_t>> entries;  // (id, offset of its language directory)
  uint32_t big = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t id = get32(m.file, root + ids + 16 + 8 * k), off = get32(m.file, root + ids + 20 + 8 * k);
    if (id == 0x2000) big = off;
    else entries.push_back({id, off});
  }
  // Every id leads to the same language directory, so a picture costs 8 bytes of file whatever its
  // size. With 12288 pictures of 2000 by 2000, some 4 MB of pixels stand for 49,152,000,000, and
  // the last id, 45053, still fits 16 bits.
  for (uint32_t k = 0; k < count; ++k) entries.push_back({0x2000 + 3 * k, big});
  // Resource directories list their ids in ascending order, and lookups may rely on it; the other
  // bitmaps' entries have to be merged in, not left in front.
  std::sort(entries.begin(), entries.end());
  // The big bitmap's data: language directory -> data entry -> address.
  const uint32_t data_entry = get32(m.file, root + (big & 0x7fffffffu) + 20);
  const uint32_t data = get32(m.file, root + data_entry) - rsrc.rva;
  // Skips the 40-byte bitmap header and the palette of 256 colours, which must stay readable, then
  // rounds up to 8: data at 500 gives 1564, rounded to 1568. The pixels must have room for 16
  // bytes plus 8 per entry, so a small width and height do not go with a large count.
  const uint32_t dir = (data + 40 + 4 * 256 + 7) & ~7u;
  // One write sets both counts: no named entries in the low half, the id entries in the high half,
  // which limits them to 65535.
  put32(m.file, root + dir + 12, static_cast<uint32_t>(entries.size()) << 16);
  for (size_t k = 0; k < entries.size(); ++k) {
    put32(m.file, root + dir + 16 + 8 * k, entries[k].first);
    put32(m.file, root + dir + 20 + 8 * k, entries[k].second);
  }
  // The switch comes last: the root's bitmap entry now leads to the new directory, and the old one
  // is no longer reached.
  put32(m.file, root + 20, 0x80000000u | dir);
  return m.file;
}


// Each entry gives the case's name, the id of the check it is meant for, a number and the function
// that builds the file. The session tests put the name into a file name, so keep to characters a
// path allows. From kOptionalHeader, the patches use 16 for the entry point, 32 and 36 for the
// section and file alignment, 56 for the image size and 96 for the data directories, 8 bytes each:
// exports first, imports second, relocations at index 5.
const BrokenModule kBroken[] = {
    // The file and its headers.
    {"empty", "pe.not-pe", 1, [] { return std::vector<uint8_t>{}; }},
    {"no-mz", "pe.not-pe", 1, [] { return patched([](SyntheticModule& m) { m.file[0] = 'X'; }); }},
    {"no-pe-signature", "pe.not-pe", 1, [] { return patched([](SyntheticModule& m) { m.file[kPeHeader] = 'N'; }); }},
    {"truncated", "pe.truncated", 1,
     [] {
       SyntheticModule m = build_module();
       m.file.resize(m.sections.back().raw_offset - 100);  // cut inside the resources
       return m.file;
     }},
    {"truncated-in-headers", "pe.truncated", 1,
     [] {
       SyntheticModule m = build_module();
       // Leaves 40 of the optional header's 224 bytes, so the data directories and the section
       // table are gone. The case above keeps all headers and loses only section data.
       m.file.resize(kOptionalHeader + 40);
       return m.file;
     }},
    {"export-directory-outside", "pe.malformed", 1,
     [] { return patched([](SyntheticModule& m) { put32(m.file, kOptionalHeader + 96, 0x00400000); }); }},
    {"resources-point-back", "pe.malformed", 1, resources_pointing_back},
    {"imports-point-back", "pe.malformed", 1, imports_pointing_back},
    {"not-a-dll", "pe.not-x86-dll", 1, [] { return patched([](SyntheticModule& m) { put16(m.file, kFileHeader + 18, 0x0102); }); }},
    {"machine-x64", "pe.not-x86-dll", 1, [] { return patched([](SyntheticModule& m) { put16(m.file, kFileHeader, 0x8664); }); }},
    {"machine-arm", "pe.not-x86-dll", 1, [] { return patched([](SyntheticModule& m) { put16(m.file, kFileHeader, 0x01c4); }); }},
    {"optional-header-64-bit", "pe.not-x86-dll", 1, [] { return patched([](SyntheticModule& m) { put16(m.file, kOptionalHeader, 0x20b); }); }},
    {"sections-65535", "loader.image", 1, [] { return patched([](SyntheticModule& m) { put16(m.file, kFileHeader + 2, 0xffff); }); }},
    // What the Windows loader refuses to map.
    {"section-alignment-0x1800", "loader.image", 1,
     [] { return patched([](SyntheticModule& m) { put32(m.file, kOptionalHeader + 32, 0x1800); }); }},
    {"section-alignment-below-file-alignment", "loader.image", 1,
     [] { return patched([](SyntheticModule& m) { put32(m.file, kOptionalHeader + 32, 0x100); }); }},
    {"file-alignment-0x300", "loader.layout", 1,
     [] { return patched([](SyntheticModule& m) { put32(m.file, kOptionalHeader + 36, 0x300); }); }},
    {"section-at-address-1", "loader.image", 1, [] { return section_patched(".text", 12, [](auto&, uint32_t) { return 1u; }); }},
    {"raw-data-unaligned", "loader.layout", 1, [] { return section_patched(".data", 20, [](auto&, uint32_t v) { return v + 0x10; }); }},
    {"sections-overlap", "loader.layout", 1, [] { return section_patched(".data", 12, [](auto&, uint32_t v) { return v - 0x1000; }); }},
    {"sections-gap", "loader.layout", 1,
     [] {
       SyntheticModule m = build_module();  // .reloc, the last section, moved up a page, the image made larger
       const size_t reloc = section_entry(m, ".reloc") + 12;
       put32(m.file, reloc, get32(m.file, reloc) + 0x1000);
       // The relocation directory has to follow its section, and the image size below has to grow
       // by the same page. Otherwise the section would reach past the image, which is a different
       // case, and the gap would not be the only thing wrong.
       put32(m.file, kOptionalHeader + 96 + 8 * 5, get32(m.file, reloc));
       put32(m.file, kOptionalHeader + 56, get32(m.file, kOptionalHeader + 56) + 0x1000);
       return m.file;
     }},
    {"section-beyond-image", "loader.image", 1,
     [] { return patched([](SyntheticModule& m) { put32(m.file, kOptionalHeader + 56, get32(m.file, kOptionalHeader + 56) - 0x1000); }); }},
    {"relocation-type-7", "loader.image", 1,
     [] {
       SyntheticModule m = build_module();
       // A relocation block opens with 8 bytes, its page and its size; the 16-bit entries follow.
       // The top four bits of an entry are its type and the low twelve its place in the page, so
       // 0x3ABC would become 0x7ABC: same place, other type.
       const size_t entry = section(m, ".reloc").raw_offset + 8;
       put16(m.file, entry, static_cast<uint16_t>(0x7000 | (get32(m.file, entry) & 0xfff)));
       return m.file;
     }},
    // What the Windows 95 and 98 loader refuses.
    {"os-version-5.0", "loader.os-version", 1, [] { return with([](ModuleOptions& o) { o.os_major = 5; }); }},
    {"subsystem-version-5.1", "loader.subsystem-version", 1,
     [] { return with([](ModuleOptions& o) { o.subsystem_major = 5, o.subsystem_minor = 1; }); }},
    {"tls-directory", "loader.tls", 1, [] { return with([](ModuleOptions& o) { o.tls = true; }); }},
    {"no-relocations", "loader.no-relocations", 1, [] { return with([](ModuleOptions& o) { o.relocations = false; }); }},
    {"import-universal-crt", "loader.import", 1,
     [] { return with([](ModuleOptions& o) { o.imports = {{"api-ms-win-crt-runtime-l1-1-0.dll", "_initterm"}}; }); }},
    // The exports.
    {"exports-swapped", "export.ordinals", 1, [] { return with([](ModuleOptions& o) { o.swap_export_ordinals = true; }); }},
    {"no-linkage-export", "export.ordinals", 1, [] { return with([](ModuleOptions& o) { o.export_linkage = false; }); }},
    {"export-directory-enlarged", "export.ordinals", 1,
     [] { return patched([](SyntheticModule& m) { put32(m.file, kOptionalHeader + 100, get32(m.file, kOptionalHeader + 100) + 0x10000); }); }},
    {"entry-in-file-padding", "routine.address", 1,
     [] {
       SyntheticModule m = build_module();
       const auto& text = section(m, ".text");
       // The address is past the section's virtual size but still within the bytes the file stores
       // for it, so comparing it with the stored size alone would not catch it.
       put32(m.file, kOptionalHeader + 16, text.rva + text.virtual_size + 1);  // the zeros that pad .text in the file
       return m.file;
     }},
    {"import-name-with-controls", "loader.import", 1,
     [] { return with([](ModuleOptions& o) { o.imports = {{"evil\r\n\x1b[2J\a.dll", "f"}}; }); }},
    // Records and their addresses.
    {"read-only-records", "record.not-writable", 1, [] { return with([](ModuleOptions& o) { o.records_writable = false; }); }},
    {"header-outside-image", "record.outside", 1,
     [] { return patched([](SyntheticModule& m) { m.set32(field(m, "Linkage", 24), 0x7fff0000); }); }},
    {"children-outside-image", "record.outside", 1,
     [] { return patched([](SyntheticModule& m) { m.set32(field(m, "background", 40), 0x20000000); }); }},
    {"elements-null", "record.outside", 1,
     [] { return patched([](SyntheticModule& m) { m.set32(field(m, "GaugeHeader", 8), 0); }); }},
    {"host-word-set", "record.host-words", 1,
     [] { return patched([](SyntheticModule& m) { m.set32(field(m, "icon", 92), 5); }); }},
    {"child-list-unended", "list.unended", 1,
     [] {
       ModuleOptions o;
       o.last = "children";
       SyntheticModule m = build_module(o);
       // The new value is the address of a real element, so the entry itself can be followed and
       // the walk goes on past the place where the list should end.
       m.set32(field(m, "children", 16), m.at("icon"));  // the zero word
       return m.file;
     }},
    {"failure-list-unended", "list.unended", 1,
     [] {
       ModuleOptions o;
       o.last = "failures";
       SyntheticModule m = build_module(o);
       // The six words become 1, 3, 1, 3, 1, 3, so that no zero is left in these 24 bytes to end
       // the list.
       for (uint32_t w = 0; w < 6; ++w) m.set32(field(m, "failures", 4 * w), w % 2 ? 3 : 1);
       return m.file;
     }},
    {"gauge-list-long", "linkage.gauges", 1,
     [] { return patched([](SyntheticModule& m) { m.set32(field(m, "Linkage", 28), m.at("GaugeHeader")); }); }},
    {"name-without-zero", "string.unended", 1, [] { return with([](ModuleOptions& o) { o.name_terminated = false; }); }},
    {"font-name-without-zero", "string.unended", 1,
     [] {
       return patched([](SyntheticModule& m) {
         // Fills the 32 bytes to the last one, leaving no room for a closing zero; a reader that
         // trusts the text to end would run on into what follows.
         for (uint32_t i = 0; i < 32; ++i) m.set8(field(m, "string", 248 + i), 'A');
       });
     }},
    {"linkage-id", "linkage.id", 1, [] { return patched([](SyntheticModule& m) { m.set32(m.at("Linkage"), 0x14); }); }},
    {"import-table-id", "import-table.id", 1, [] { return patched([](SyntheticModule& m) { m.set32(m.at("ImportTable"), 0x10); }); }},
    {"header-version", "header.version", 1, [] { return patched([](SyntheticModule& m) { m.set32(m.at("GaugeHeader"), 600); }); }},
    {"install-null", "routine.address", 1,
     [] { return patched([](SyntheticModule& m) { m.set32(field(m, "GaugeHeader", 16), 0); }); }},
    {"callback-in-data", "routine.address", 1,
     [] { return patched([](SyntheticModule& m) { m.set32(field(m, "icon", 88), m.at("icon")); }); }},
    // The element tree.
    {"background-not-static", "element.background", 1,
     [] { return patched([](SyntheticModule& m) { m.set32(m.at("background"), kMovingImage); }); }},
    {"unknown-element-kind", "element.kind", 1, [] { return patched([](SyntheticModule& m) { m.set32(m.at("slider"), 7); }); }},
    {"child-with-children", "element.nesting", 1,
     [] { return patched([](SyntheticModule& m) { m.set32(field(m, "icon", 40), m.at("children")); }); }},
    {"element-listed-twice", "element.repeated", 1,
     [] { return patched([](SyntheticModule& m) { m.set32(field(m, "children", 4), m.at("icon")); }); }},
    {"icon-without-pictures", "element.picture-count", 1,
     [] { return patched([](SyntheticModule& m) { m.set32(field(m, "icon", 112), 0); }); }},
    // The mouse list.
    {"mouse-list-unended", "mouse.unended", 1,
     [] { return with([](ModuleOptions& o) { o.mouse_list.pop_back(); }); }},
    {"mouse-list-cut-off", "mouse.short-entry", 1,
     [] {
       SyntheticModule m = build_module();  // the mouse list ends .data; cut 40 bytes off the section
       const size_t vsize = section_entry(m, ".data") + 8;
       // Only the virtual size in the section table shrinks. The bytes stay in the file, so the
       // list is cut off only for a reader that keeps to the section's size.
       put32(m.file, vsize, m.sections[1].virtual_size - 40);
       return m.file;
     }},
    {"mouse-parent-not-closed", "mouse.nesting", 1,
     [] { return with([](ModuleOptions& o) { o.mouse_list.erase(o.mouse_list.end() - 2); }); }},
    {"mouse-kind-unknown", "mouse.kind", 1, [] { return with([](ModuleOptions& o) { o.mouse_list[1].kind = 7; }); }},
    {"mouse-end-cursor-0", "mouse.closing-entry", 1, [] { return with([](ModuleOptions& o) { o.mouse_list.back().cursor = 0; }); }},
    {"mouse-list-hidden", "mouse.not-found", 0,
     [] {
       return patched([](SyntheticModule& m) {
         // push offset mouse_list -> push eax and four NOPs, in gauge_install and gauge_kill.
         for (const char* push : {"push_mouse_list_1", "push_mouse_list_2", "push_mouse_list_3"}) {
           // One byte of push and four NOPs replace a five-byte instruction, so the code after it
           // keeps its place, and one word is still pushed, so the stack stays balanced. What goes
           // is the list's address, which can then no longer be read from the code.
           m.set8(m.at(push), 0x50);
           for (uint32_t i = 1; i < 5; ++i) m.set8(m.at(push) + i, 0x90);
         }
       });
     }},
    // Pictures and resources.
    {"missing-picture", "picture.missing", 1,
     [] { return with([](ModuleOptions& o) { std::erase_if(o.bitmaps, [](auto& b) { return b.id == 0x2003; }); }); }},
    {"picture-4-bit", "picture.format", 1, [] { return with([](ModuleOptions& o) { o.bitmaps[1].header_bits = 4; }); }},
    {"short-palette", "picture.palette", 1, [] { return with([](ModuleOptions& o) { o.bitmaps[1].palette = 16; }); }},
    {"icon-pictures-differ", "picture.size", 1, [] { return with([](ModuleOptions& o) { o.bitmaps[2].height = 9; }); }},
    {"icon-outside-background", "picture.placement", 1,
     [] { return patched([](SyntheticModule& m) { m.set32(field(m, "icon", 8), 28); }); }},
    {"icon-12288-pictures-2000-square", "check.limit", 1, [] { return icon_with_many_pictures(12288, 2000, 2000); }},
    {"unowned-bitmap", "resource.unowned", 0, [] { return with([](ModuleOptions& o) { o.bitmaps.push_back({0x5000, 4, 4, 8}); }); }},
    {"no-version", "version.missing", 1, [] { return with([](ModuleOptions& o) { o.version = false; }); }},
    // Code.
    {"cmov-in-callback", "code.beyond-pentium", 1,
     [] {
       return with([](ModuleOptions& o) {
         // The insertion point has to fall between two instructions of the built callback; inside
         // one, the bytes would decode as something else. CMOV came with the Pentium Pro.
         o.value_callback.insert(o.value_callback.begin() + 4, {0x0F, 0x44, 0xC1});  // cmove eax, ecx
       });
     }},
    {"fcomi-in-callback", "code.beyond-pentium", 1,
     [] {
       return with([](ModuleOptions& o) {
         // fldz pushes a value and the final fstp pops it, so the floating-point stack, where the
         // callback returns its result, ends as it was.
         o.value_callback.insert(o.value_callback.begin() + 7, {0xD9, 0xEE, 0xDB, 0xF1, 0xDD, 0xD8});  // fldz; fcomi; fstp
       });
     }},
    {"long-code-walk", "check.limit", 1,
     [] {
       return with([](ModuleOptions& o) {
         // The NOPs change nothing in what the callback does; they only make the way to its return
         // longer than the check is willing to follow.
         o.value_callback.insert(o.value_callback.begin(), 300000, 0x90);  // nop, three hundred thousand times
       });
     }},
    {"callback-not-code", "code.unfollowable", 1, [] { return with([](ModuleOptions& o) { o.value_callback = {0xFF, 0xFF}; }); }},
};

// The value callback's code replaced by `code`. Without a string element: under Wine, a
// process that draws text waits seconds for a desktop the first time.
template <size_t N>
std::vector<uint8_t> callback(const uint8_t (&code)[N]) {
  ModuleOptions o;
  o.string_element = false;
  // The length comes from the array's type, so zero bytes inside the code are copied like the
  // others.
  o.value_callback.assign(code, code + N);
  return build_module(o).file;
}

// These cases change what the value callback does and leave the records to the builder, so the
// fault shows when the callback is run.
const RunModule kRun[] = {
    {"runs-into-null", "run.crash",
     [] {
       // Address 0 is not mapped, so the first instruction faults. The rest, fldz and ret 4, would
       // be a proper return of 0.0, which leaves the read as the only fault.
       static const uint8_t code[] = {0xA1, 0, 0, 0, 0,  // mov eax, [0]
                                      0xD9, 0xEE, 0xC2, 0x04, 0x00};
       return callback(code);
     }},
    {"runs-forever", "run.hang",
     [] {
       // The jump's distance, 0xFE, is -2 counted from the end of this two-byte instruction, which
       // leads back to its own start.
       static const uint8_t code[] = {0xEB, 0xFE};  // jmp $
       return callback(code);
     }},
    {"writes-its-records", "run.violation",
     [] {
       // The callback takes the record from its argument, writes 1 at offset 24, then loads the
       // double at offset 12 and returns with ret 4. Result and stack are as they should be, so
       // only the write breaks the contract.
       static const uint8_t code[] = {0x8B, 0x44, 0x24, 0x04,                    // mov eax, [esp+4]
                                      0xC7, 0x40, 0x18, 0x01, 0x00, 0x00, 0x00,  // mov dword [eax+24], 1
                                      0xDD, 0x40, 0x0C, 0xC2, 0x04, 0x00};
       return callback(code);
     }},
    {"callback-not-stdcall", "run.violation",
     [] {
       // The result is loaded as it should be, but a stdcall routine must also remove its 4-byte
       // argument. The plain ret leaves it, so the caller finds its stack pointer 4 bytes lower
       // than expected.
       static const uint8_t code[] = {0x8B, 0x44, 0x24, 0x04, 0xDD, 0x40, 0x0C, 0xC3};  // ret, not ret 4
       return callback(code);
     }},
};

}  // namespace

// The span views a static table, so it stays valid after the call; no module is built until an
// entry's function is called.
std::span<const BrokenModule> broken_modules() { return kBroken; }

std::span<const RunModule> run_modules() { return kRun; }

// Uses the same default options that the patched cases start from, so a check that complains here
// is not reacting to a patch.
std::vector<uint8_t> good_module() { return build_module().file; }

}  // namespace zel::test
