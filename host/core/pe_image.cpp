/*
 * Turns the bytes of a 32-bit x86 Windows module into a description of its headers and sections, a
 * copy laid out by address, and lists of its exports, imports, relocations and resources.
 * PeImage::parse runs the steps in a fixed order: headers, layout checks, mapping of the sections,
 * then one reader per directory, each relying on what the steps before it checked or filled in.
 * Faults that stop the parse are thrown, while tolerated ones are collected in layout_problems and
 * bad_relocations for the caller to look at. The const lookups at file scope translate between
 * virtual addresses, sections and file offsets, and read the finished lists without changing them.
 */
#include "pe_image.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace zel::host {
namespace {

constexpr uint32_t kMaxImageSize = 64u << 20;  // far above any gauge; stops absurd allocations
// The limit handed to each read of a DLL, import or export name from the image.
constexpr size_t kMaxNameLength = 256;
// Directories may point back into each other, so that a small file lists any number of
// entries; no module comes near these counts.
constexpr size_t kMaxImportedFunctions = 65536;
// Counted over all three levels of the resource tree together, not per directory.
constexpr size_t kMaxResourceEntries = 65536;
// Once this many are listed, further bad relocations are dropped without a trace, so the list's
// length is not a total.
constexpr size_t kMaxBadRelocations = 8;

// Clearing the lowest set bit leaves zero only when there was a single bit: 0x1000 & 0xfff is 0,
// but 0x1800 & 0x17ff is 0x1000. Zero is excluded separately, as it would pass the bit test.
bool power_of_two(uint32_t v) { return v && !(v & (v - 1)); }
// Rounds v up to a multiple of a: 0x1234 with 0x1000 gives 0x2000, and 0x2000 stays as it is. a
// must not be zero; the sum is 64 bits wide, so a v near 4 GB does not wrap.
uint64_t align_up(uint64_t v, uint32_t a) { return (v + a - 1) / a * a; }

}  // namespace

// Turns a file offset into one relative to the record that an error names. The record is matched
// by its exact text, so the strings passed to fail() must agree with those here. Any other name,
// such as "DOS header", counts from the start of the file, and an offset before the record's start
// gives 0.
uint32_t PeImage::offset_in_record(const std::string& record, uint64_t at) const {
  const uint64_t start = record == "PE signature"      ? pe_header_offset
                         : record == "file header"     ? pe_header_offset + 4
                         : record == "optional header" ? optional_header_offset()
                         : record == "section table"   ? section_table_offset_
                                                       : 0;
  return at >= start ? static_cast<uint32_t>(at - start) : 0;
}

// Always throws, so the code after a failed check may rely on what was checked. Without `at`, the
// error's record-relative offset is left as the constructor set it.
void PeImage::fail(PeErrorKind kind, const std::string& record, const std::string& field, std::optional<uint64_t> at,
                   const std::string& message) const {
  PeError e(kind, record, field, at, message);
  if (at) e.offset = offset_in_record(record, *at);
  throw e;
}

// Reads the headers front to back, testing that each one lies inside the file before reading it,
// so that a short file is reported by the name of the record it ends in. The offsets found on the
// way (pe_header_offset, section_table_offset_) must be set before later steps and fail() use
// them.
void PeImage::read_headers() {
  const Bytes f(file_);
  // The size test comes first, so that the magic is not read from a file of less than two bytes.
  if (f.size() < 2 || f.u16(0, "DOS header") != pe::kDosMagic)
    fail(PeErrorKind::NotPe, "DOS header", "e_magic", 0,
         f.size() == 0 ? "the file is empty" : "the file does not start with 'MZ', so it is not a Windows module");
  if (!f.has(pe::kDosNewHeader, 4))
    fail(PeErrorKind::Truncated, "DOS header", "", 0,
         "the file is " + std::to_string(f.size()) + " bytes long and ends inside its DOS header");
  const uint32_t nt = f.u32(pe::kDosNewHeader, "PE header offset");
  pe_header_offset = nt;
  if (nt >= f.size())
    fail(PeErrorKind::NotPe, "DOS header", "e_lfanew", pe::kDosNewHeader,
         "the DOS header points to a PE header at " + hex(nt) + ", beyond the end of the " + std::to_string(f.size()) +
             "-byte file: this is not a Windows module");
  // The 4 bytes are the signature, which the file header follows directly.
  if (!f.has(nt, 4 + sizeof(pe::FileHeader)))
    fail(PeErrorKind::Truncated, "file header", "", nt, "the file ends inside its PE file header at " + hex(nt));
  if (f.u32(nt, "PE signature") != pe::kSignature)
    fail(PeErrorKind::NotPe, "PE signature", "", nt,
         "there is no PE signature at " + hex(nt) + ", where the DOS header points: this is not a Windows module");
  const auto fh = f.record<pe::FileHeader>(nt + 4, "file header");
  machine = fh.machine;
  characteristics = fh.characteristics;
  if (machine != pe::kMachineI386)
    fail(PeErrorKind::NotX86Dll, "file header", "Machine", nt + 4,
         "the module is built for machine " + hex(machine) + ", not " + hex(pe::kMachineI386) + " (32-bit x86)");
  const uint64_t opt = optional_header_offset();
  // Tested before the header's size, so that a module with another magic is reported as not 32-bit
  // rather than as too short or cut off. With fewer than two bytes left, the size checks below
  // report the fault.
  if (f.has(opt, 2) && f.u16(opt, "optional header magic") != pe::kOptionalMagic32)
    fail(PeErrorKind::NotX86Dll, "optional header", "Magic", opt,
         "the optional header's magic is " + hex(f.u16(opt, "optional header magic")) + ", not " +
             hex(pe::kOptionalMagic32) + ": this is not a 32-bit module");
  if (!f.has(opt, fh.optional_size))
    fail(PeErrorKind::Truncated, "optional header", "", opt,
         "the file is " + std::to_string(f.size()) + " bytes long and ends inside its optional header (" +
             std::to_string(fh.optional_size) + " bytes from " + hex(opt) + ")");
  // The fixed part must fit in the declared size, or the record read next would take in bytes of
  // the section table.
  if (fh.optional_size < sizeof(pe::OptionalHeader))
    fail(PeErrorKind::Malformed, "file header", "SizeOfOptionalHeader", nt + 4 + offsetof(pe::FileHeader, optional_size),
         "the optional header is " + std::to_string(fh.optional_size) + " bytes, too short for a 32-bit module");
  const auto oh = f.record<pe::OptionalHeader>(opt, "optional header");
  entry_rva = oh.entry;
  image_base = oh.image_base;
  section_alignment = oh.section_alignment;
  file_alignment = oh.file_alignment;
  os_major = oh.os_major, os_minor = oh.os_minor;
  subsystem_major = oh.subsystem_major, subsystem_minor = oh.subsystem_minor;
  size_of_image = oh.image_size;
  size_of_headers = oh.headers_size;
  subsystem = oh.subsystem;
  dll_characteristics = oh.dll_characteristics;
  // A larger count in the file is cut to kDirectoryCount; entries beyond that are not read.
  const uint32_t ndirs = std::min<uint32_t>(oh.directory_count, pe::kDirectoryCount);
  // The directories follow the fixed part and must end within the declared size. With the standard
  // 96-byte fixed part and 8-byte entries, 16 directories need 224 bytes.
  if (sizeof oh + sizeof(pe::DirectoryEntry) * uint64_t{ndirs} > fh.optional_size)
    fail(PeErrorKind::Malformed, "optional header", "NumberOfRvaAndSizes", opt + offsetof(pe::OptionalHeader, directory_count),
         "the data directories run past the optional header");
  for (uint32_t i = 0; i < ndirs; ++i) {
    const auto d = f.record<pe::DirectoryEntry>(opt + sizeof oh + sizeof(pe::DirectoryEntry) * i, "data directory");
    directories.push_back({d.rva, d.size});
  }
  // A module may list fewer directories. Filling up to the full count keeps directory() in range
  // for them, and the readers take an rva of 0 as an absent directory.
  directories.resize(pe::kDirectoryCount);

  // The table starts after the declared size of the optional header, which may be larger than the
  // structure read above.
  section_table_offset_ = opt + fh.optional_size;
  if (fh.section_count > kMaxSections)
    fail(PeErrorKind::Unloadable, "file header", "NumberOfSections", nt + 4 + offsetof(pe::FileHeader, section_count),
         "the section table lists " + std::to_string(fh.section_count) + " sections; the Windows loader takes at most " +
             std::to_string(kMaxSections));
  if (!f.has(section_table_offset_, sizeof(pe::SectionHeader) * uint64_t{fh.section_count}))
    fail(PeErrorKind::Truncated, "section table", "", section_table_offset_,
         "the file ends inside its section table (" + std::to_string(fh.section_count) + " sections from " +
             hex(section_table_offset_) + ")");
  for (uint16_t i = 0; i < fh.section_count; ++i) {
    const auto h = f.record<pe::SectionHeader>(section_header_offset(i), "section header");
    Section s;
    // A name that fills the whole field has no terminating zero, so the length is bounded by the
    // field.
    s.name.assign(h.name, strnlen(h.name, sizeof h.name));
    s.virtual_size = h.virtual_size;
    s.virtual_address = h.virtual_address;
    s.raw_size = h.raw_size;
    s.raw_offset = h.raw_offset;
    s.characteristics = h.characteristics;
    // A section without data in the file may carry any offset, so only one with data is checked.
    // parse() relies on this when it slices out the contents.
    if (s.raw_size && !f.has(s.raw_offset, s.raw_size))
      fail(PeErrorKind::Truncated, "section table", "SizeOfRawData of section " + s.name,
           section_header_offset(i) + offsetof(pe::SectionHeader, raw_size),
           "section " + s.name + " has " + std::to_string(s.raw_size) + " bytes of data from file offset " +
               hex(s.raw_offset) + ", but the file ends at " + hex(f.size()) + ": the file is cut short");
    sections.push_back(s);
  }
}

// The rules by which the Windows loader maps the sections: alignments that are powers of two,
// sections at aligned addresses, one after the other without gap or overlap, from the end of
// the headers to the end of the image, their data at aligned file offsets.
// The rules by which the Windows loader maps the sections. It refuses a section alignment that
// is not a power of two or is below the file alignment, a section at an unaligned address or
// outside the image; it wants (Wine's loader tolerates) a file alignment that is a power of
// two, the sections one after the other from the end of the headers without gap or overlap,
// and their data at aligned file offsets.
void PeImage::check_layout() {
  // Throws on what makes the module unusable, and records the rest in layout_problems. It runs
  // before the image is allocated, because parse() sizes and fills mapped_ from the values checked
  // here.
  const uint64_t opt = optional_header_offset();
  // field_offset counts from the start of the optional header; the file offset passed to fail()
  // adds the header's own position.
  const auto refuse = [&](uint32_t field_offset, const char* field, const std::string& message) {
    fail(PeErrorKind::Unloadable, "optional header", field, opt + field_offset, message + "; the Windows loader refuses the module");
  };
  // Comes first because it also rules out zero, by which the remainder and align_up below would
  // divide.
  if (!power_of_two(section_alignment))
    refuse(offsetof(pe::OptionalHeader, section_alignment), "SectionAlignment",
           "the section alignment " + hex(section_alignment) + " is not a power of two");
  if (section_alignment < file_alignment)
    refuse(offsetof(pe::OptionalHeader, section_alignment), "SectionAlignment",
           "the section alignment " + hex(section_alignment) + " is smaller than the file alignment " + hex(file_alignment));
  if (size_of_image == 0 || size_of_image > kMaxImageSize)
    refuse(offsetof(pe::OptionalHeader, image_size), "SizeOfImage", "the size of image " + hex(size_of_image) + " is not plausible");
  // The sum is taken in 64 bits. An image may end exactly at 4 GB: 0xffff0000 plus 0x10000 is
  // 0x100000000 and passes.
  if (uint64_t{image_base} + size_of_image > 0x100000000ull)
    refuse(offsetof(pe::OptionalHeader, image_base), "ImageBase",
           "the image (" + hex(size_of_image) + " bytes at " + hex(image_base) + ") runs past the 32-bit address space");
  // A bad file alignment is only recorded, so the loop goes on. The flag then keeps it from taking
  // a remainder by that value, which may be zero.
  const bool file_aligned = power_of_two(file_alignment);
  if (!file_aligned)
    layout_problems.push_back({"optional header", "FileAlignment", offsetof(pe::OptionalHeader, file_alignment), opt + offsetof(pe::OptionalHeader, file_alignment),
                               "the file alignment " + hex(file_alignment) + " is not a power of two"});
  // The address where the next section is expected. With headers of 0x400 bytes and an alignment
  // of 0x1000 it starts at 0x1000; a section there of extent 0x1234 ends at 0x2234 and moves it to
  // 0x3000.
  uint64_t next = align_up(size_of_headers, section_alignment);
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    const auto field = [&](const char* name) { return std::string(name) + " of section " + s.name; };
    const uint64_t va_at = section_header_offset(i) + offsetof(pe::SectionHeader, virtual_address);
    if (s.virtual_address % section_alignment)
      fail(PeErrorKind::Unloadable, "section table", field("VirtualAddress"), va_at,
           "section " + s.name + " is at " + hex(s.virtual_address) + ", which is not a multiple of the section alignment " +
               hex(section_alignment) + "; the Windows loader refuses the module");
    // parse() copies the section's bytes into mapped_ with no further bounds check, so this must
    // throw rather than record.
    if (uint64_t{s.virtual_address} + s.extent() > size_of_image)
      fail(PeErrorKind::Unloadable, "section table", field("VirtualSize"), section_header_offset(i) + offsetof(pe::SectionHeader, virtual_size),
           "section " + s.name + " at " + hex(s.virtual_address) + " (" + hex(s.extent()) + " bytes) lies outside the image of " +
               hex(size_of_image) + " bytes; the Windows loader refuses the module");
    if (s.virtual_address != next)
      layout_problems.push_back({"section table", field("VirtualAddress"), offset_in_record("section table", va_at), va_at,
                                 "section " + s.name + " is at " + hex(s.virtual_address) + ", but " +
                                     (i ? "the section before it ends at " : "the headers end at ") + hex(next) +
                                     (s.virtual_address < next ? ": they overlap" : ": they leave a gap")});
    if (file_aligned && s.raw_size && s.raw_offset % file_alignment)
      layout_problems.push_back({"section table", field("PointerToRawData"),
                                 offset_in_record("section table", section_header_offset(i) + offsetof(pe::SectionHeader, raw_offset)),
                                 section_header_offset(i) + offsetof(pe::SectionHeader, raw_offset),
                                 "section " + s.name + " has its data at file offset " + hex(s.raw_offset) +
                                     ", which is not a multiple of the file alignment " + hex(file_alignment)});
    // Taking the maximum keeps a section listed out of address order from moving the expected
    // address back.
    next = std::max(next, align_up(uint64_t{s.virtual_address} + s.extent(), section_alignment));
  }
}

// Builds the whole object or throws; a partly read one is not returned. The readers append to
// lists that start empty, so each runs once per object.
PeImage PeImage::parse(std::vector<uint8_t> file) {
  PeImage pe;
  pe.file_ = std::move(file);
  pe.read_headers();
  pe.check_layout();
  // Bytes that no header or section data fills stay zero, as in a module the loader has mapped.
  pe.mapped_.assign(pe.size_of_image, 0);
  // The headers are mapped too, as the loader maps them.
  std::copy_n(pe.file_.begin(), std::min<size_t>({pe.file_.size(), pe.size_of_image, pe.size_of_headers}), pe.mapped_.begin());
  for (const Section& s : pe.sections) {
    // The smaller of the two sizes counts. Data of 0x600 bytes in a section of extent 0x5a0 is cut
    // to 0x5a0; data of 0x200 bytes in an extent of 0x3000 leaves the rest zero.
    const uint32_t n = std::min(s.raw_size, s.extent());
    if (n == 0) continue;  // no data in the file: its offset says nothing
    auto bytes = Bytes(pe.file_).slice(s.raw_offset, n, ("contents of section " + s.name).c_str());
    std::copy(bytes.begin(), bytes.end(), pe.mapped_.begin() + s.virtual_address);
  }
  // An index sorted by address for section_at. The sections themselves keep the order of the
  // section table, since section_header_offset(i) takes their place in it.
  pe.by_address_.resize(pe.sections.size());
  for (size_t i = 0; i < pe.sections.size(); ++i) pe.by_address_[i] = i;
  std::sort(pe.by_address_.begin(), pe.by_address_.end(),
            [&](size_t a, size_t b) { return pe.sections[a].virtual_address < pe.sections[b].virtual_address; });
  // What the directories hold; a directory that cannot be followed is a malformed module.
  using Reader = void (PeImage::*)();
  static constexpr std::pair<Reader, const char*> kReaders[] = {
      {&PeImage::read_exports, "export directory"},
      {&PeImage::read_imports, "import directory"},
      {&PeImage::read_relocations, "base relocation directory"},
      {&PeImage::read_resources, "resource directory"},
  };
  // The readers report faults as FormatError, which does not say where it arose; here it becomes a
  // PeError naming the directory, with no field or file offset.
  for (auto [read, name] : kReaders) {
    try {
      (pe.*read)();
    } catch (const FormatError& e) {
      throw PeError(PeErrorKind::Malformed, name, "", std::nullopt, e.what());
    }
  }
  return pe;
}

const DataDirectory& PeImage::directory(size_t i) const { return directories.at(i); }

// Forwarders are passed over: their rva leads to the text naming another module's function, not to
// code or data. An ordinal not found, or found only as a forwarder, gives nullopt.
std::optional<uint32_t> PeImage::export_by_ordinal(uint32_t ordinal) const {
  for (auto& e : exports)
    if (e.ordinal == ordinal && !e.forwarder) return e.rva;
  return std::nullopt;
}

// For sections at 0x1000 and 0x3000, rva 0x2500 finds the second as the first one above it and
// steps back to the first. It is 0x1500 bytes in, so an extent of 0x1234 gives nullptr: the
// address lies in the padding. An rva in the headers, below the first section, gives nullptr too.
const Section* PeImage::section_at(uint32_t rva) const {
  // The last section that starts at or below rva; the layout rules keep sections apart.
  auto it = std::upper_bound(by_address_.begin(), by_address_.end(), rva,
                             [&](uint32_t r, size_t i) { return r < sections[i].virtual_address; });
  if (it == by_address_.begin()) return nullptr;
  const Section& s = sections[*--it];
  return rva - s.virtual_address < s.extent() ? &s : nullptr;
}

const Section* PeImage::section_of_va(uint32_t va) const {
  // Without the comparison an address below the base would wrap round to a large rva.
  return va < image_base ? nullptr : section_at(va - image_base);
}

// Counts the byte at va itself: 0x1230 bytes into a section of extent 0x1234, 4 are left. An
// address in no section has 0.
uint32_t PeImage::left_in_section(uint32_t va) const {
  const Section* s = section_of_va(va);
  return s ? s->extent() - (va - image_base - s->virtual_address) : 0;
}

std::optional<uint64_t> PeImage::file_offset_of_va(uint32_t va) const {
  const Section* s = section_of_va(va);
  if (!s) return std::nullopt;
  const uint32_t at = va - image_base - s->virtual_address;
  // Past the raw data the section is zero-filled in memory, and no byte of the file stands behind
  // the address.
  if (at >= s->raw_size) return std::nullopt;
  return uint64_t{s->raw_offset} + at;
}

// Named entries are skipped because their numbers are offsets of name strings and could equal a
// real id by chance. If a resource exists in several languages, the first in directory order is
// returned. The pointer leads into `resources` and lasts only while that list is unchanged.
const Resource* PeImage::resource(uint32_t type, uint32_t id) const {
  for (auto& r : resources)
    if (!r.named && r.type == type && r.id == id) return &r;
  return nullptr;
}

// Two passes: the address table creates the exports, then the name table gives names to those it
// refers to. An export without a name keeps an empty one.
void PeImage::read_exports() {
  const auto d = directory(pe::kExportDirectory);
  if (!d.rva) return;
  const Bytes m = image();
  const auto dir = m.record<pe::ExportDirectory>(d.rva, "export directory");
  export_ordinal_base = dir.ordinal_base;
  // Checked before at_index is allocated, whose size comes straight from the file.
  if (dir.function_count > 65536 || dir.name_count > 65536)
    throw FormatError("export table lists an implausible number of entries");
  // Empty slots in the address table make no export, so a slot's number and its place in `exports`
  // can differ. SIZE_MAX marks a slot with no export.
  std::vector<size_t> at_index(dir.function_count, SIZE_MAX);  // export address table index -> exports
  for (uint32_t i = 0; i < dir.function_count; ++i) {
    const uint32_t rva = m.u32(dir.functions + 4ull * i, "export address");
    if (!rva) continue;
    at_index[i] = exports.size();
    // An address inside the export directory itself marks a forwarder. For a directory at 0x5000
    // of 0x200 bytes, 0x5100 is one and 0x5200 is not.
    const bool forwarder = rva >= d.rva && rva - d.rva < d.size;
    exports.push_back({export_ordinal_base + i, "", rva, forwarder});
  }
  for (uint32_t i = 0; i < dir.name_count; ++i) {
    const uint32_t name_rva = m.u32(dir.names + 4ull * i, "export name pointer");
    const uint16_t index = m.u16(dir.ordinals + 2ull * i, "export ordinal");
    const std::string name = m.cstring(name_rva, kMaxNameLength, "export name");
    // The name table refers to a slot by its index, without the ordinal base. Names for a missing
    // or empty slot are dropped, and of several names for one slot the last stays.
    if (index < dir.function_count && at_index[index] != SIZE_MAX) exports[at_index[index]].name = name;
  }
}

void PeImage::read_imports() {
  const auto d = directory(pe::kImportDirectory);
  if (!d.rva) return;
  const Bytes m = image();
  size_t functions = 0;
  // The list has no count; it ends at a descriptor whose three fields tested below are zero. The
  // directory's size is not consulted.
  for (uint64_t at = d.rva;; at += sizeof(pe::ImportDescriptor)) {
    const auto desc = m.record<pe::ImportDescriptor>(at, "import descriptor");
    if (!desc.lookup && !desc.name && !desc.address_table) break;
    if (imports.size() > 1024) throw FormatError("import directory has no terminating entry");
    ImportedDll dll{m.cstring(desc.name, kMaxNameLength, "imported DLL name"), {}};
    // The lookup table is optional; without it the address table holds the same entries in the
    // file.
    const uint32_t thunks = desc.lookup ? desc.lookup : desc.address_table;
    for (uint64_t t = thunks;; t += 4) {
      const uint32_t v = m.u32(t, "import thunk");
      if (!v) break;
      // Counted across all DLLs, because many descriptors may point to one long list, and a limit
      // per DLL would not bound the total.
      if (++functions > kMaxImportedFunctions)
        throw FormatError("import lists of " + dll.dll + " and the DLLs before it name more than " +
                          std::to_string(kMaxImportedFunctions) + " functions");
      // The top bit marks an import by number, kept as text: 0x80000011 becomes "#17". Otherwise
      // the value is the address of a 2-byte hint followed by the name, hence the 2 added below.
      if (v & pe::kImportByOrdinal)
        dll.functions.push_back("#" + std::to_string(v & 0xffff));
      else
        dll.functions.push_back(m.cstring(v + 2ull, kMaxNameLength, "imported function name"));
    }
    imports.push_back(std::move(dll));
  }
}

// Collects the addresses of the 32-bit values to adjust when the module is not at its preferred
// base. A damaged block stops the parse, as the next one cannot be found without its size; a
// single bad entry is only noted.
void PeImage::read_relocations() {
  const auto d = directory(pe::kRelocDirectory);
  if (!d.rva) return;
  const Bytes m = image();
  uint64_t at = d.rva;
  const uint64_t end = static_cast<uint64_t>(d.rva) + d.size;
  const auto bad = [&](uint64_t entry, const std::string& what) {
    if (bad_relocations.size() < kMaxBadRelocations) bad_relocations.push_back({entry, what});
  };
  // Remaining bytes too few for a block header are ignored.
  while (at + sizeof(pe::RelocationBlock) <= end) {
    const auto block = m.record<pe::RelocationBlock>(at, "relocation block");
    // A size below the header's would hardly advance `at`, and a size of 0 would loop for good.
    if (block.size < sizeof block || at + block.size > end)
      throw FormatError("relocation block at " + hex(at) + " has a bad size");
    for (uint64_t e = at + sizeof block; e + 2 <= at + block.size; e += 2) {
      const uint16_t entry = m.u16(e, "relocation entry");
      const uint16_t type = entry >> 12;
      // An entry holds its type in the top 4 bits and an offset in the page below them. In the
      // block for page 0x1000, 0x3a10 is type 3 and targets 0x1a10.
      const uint64_t target = uint64_t{block.page} + (entry & pe::kRelocOffsetMask);
      if (type == pe::kRelocHighLow) {
        // All four bytes of the value must lie in the image, so that an entry in `relocations` can
        // be adjusted without checking again.
        if (target + 4 > size_of_image)
          bad(e, "adjusts the address at " + hex(target) + ", outside the image of " + hex(size_of_image) + " bytes");
        else
          relocations.push_back(static_cast<uint32_t>(target));
      } else if (type != pe::kRelocAbsolute) {
        // Entries of the absolute type are padding that rounds a block up, and are passed over in
        // silence.
        bad(e, "is of type " + std::to_string(type) + ", which a 32-bit x86 module does not use");
      }
    }
    at += block.size;
  }
}

void PeImage::read_resources() {
  const auto d = directory(pe::kResourceDirectory);
  if (!d.rva) return;
  const Bytes m = image();
  const uint64_t root = d.rva;
  // Three levels: type, id, language. Offsets are relative to the root; depth is fixed, so a
  // directory that points back at itself cannot make this loop.
  size_t visited = 0;
  // Walks one directory and hands each entry on with the name flag split from the number. For a
  // named entry that number is the offset of its string, not an id. The `visited` count is shared
  // by all calls, so that directories listed many times over reach the limit.
  auto entries = [&](uint64_t dir, const char* what, const std::function<void(uint32_t, bool, uint32_t)>& each) {
    const auto h = m.record<pe::ResourceDirectoryHeader>(dir, what);
    const uint32_t n = uint32_t{h.named_count} + h.id_count;
    for (uint32_t i = 0; i < n; ++i) {
      if (++visited > kMaxResourceEntries)
        throw FormatError("the resource directory lists more than " + std::to_string(kMaxResourceEntries) +
                          " entries: its directories point back into each other");
      const auto e = m.record<pe::ResourceEntry>(dir + sizeof h + sizeof(pe::ResourceEntry) * i, what);
      each(e.name & ~pe::kResourceNamed, (e.name & pe::kResourceNamed) != 0, e.offset);
    }
  };
  // Checks the flag that marks a subdirectory, then strips it to get the offset from the root.
  const auto subdirectory = [&](uint32_t off, const char* what) {
    if (!(off & pe::kResourceSubdirectory)) throw FormatError(std::string(what) + " entry is not a directory");
    return root + (off & ~pe::kResourceSubdirectory);
  };
  entries(root, "resource type directory", [&](uint32_t type, bool type_named, uint32_t type_off) {
    entries(subdirectory(type_off, "resource type"), "resource id directory", [&](uint32_t id, bool id_named, uint32_t id_off) {
      entries(subdirectory(id_off, "resource id"), "resource language directory", [&](uint32_t lang, bool, uint32_t leaf) {
        // The third level must lead to data; a further directory would make the tree deeper than
        // the walk goes.
        if (leaf & pe::kResourceSubdirectory) throw FormatError("resource language entry is a directory");
        const auto data = m.record<pe::ResourceData>(root + leaf, "resource data entry");
        // Unlike the offsets in the tree, data.rva counts from the image base, not from the root.
        // Entries in `resources` thus lie wholly inside the image.
        if (!m.has(data.rva, data.size))
          throw FormatError("the data of resource " + std::to_string(type) + "/" + std::to_string(id) + " (" +
                            std::to_string(data.size) + " bytes at " + hex(data.rva) + ") lies outside the image");
        // One flag covers both levels: a named type or a named id is enough to keep the entry out
        // of resource().
        resources.push_back({type, id, lang, type_named || id_named, data.rva, data.size});
      });
    });
  });
}

}  // namespace zel::host
