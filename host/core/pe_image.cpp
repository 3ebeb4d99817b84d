#include "pe_image.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace zel::host {
namespace {

constexpr uint32_t kMaxImageSize = 64u << 20;  // far above any gauge; stops absurd allocations
constexpr size_t kMaxNameLength = 256;
// Directories may point back into each other, so that a small file lists any number of
// entries; no module comes near these counts.
constexpr size_t kMaxImportedFunctions = 65536;
constexpr size_t kMaxResourceEntries = 65536;

}  // namespace

PeImage PeImage::parse(std::vector<uint8_t> file) {
  PeImage pe;
  pe.file_ = std::move(file);
  const Bytes f(pe.file_);
  if (f.size() < 64 || f.u16(0, "DOS header") != 0x5A4D) throw FormatError("not a Windows module: no 'MZ' header");
  const uint32_t nt = f.u32(0x3C, "offset of the PE header");
  if (f.u32(nt, "PE signature") != 0x00004550) throw FormatError("not a Windows module: no PE signature at " + hex(nt));
  pe.machine = f.u16(nt + 4, "machine");
  const uint16_t nsections = f.u16(nt + 6, "number of sections");
  const uint16_t opt_size = f.u16(nt + 20, "size of the optional header");
  pe.characteristics = f.u16(nt + 22, "characteristics");
  const uint64_t opt = nt + 24;
  if (f.u16(opt, "optional header magic") != 0x10B) throw FormatError("not a 32-bit module: optional header magic is not 0x10b");
  if (opt_size < 96) throw FormatError("optional header too short: " + std::to_string(opt_size) + " bytes");
  pe.entry_rva = f.u32(opt + 16, "entry point");
  pe.image_base = f.u32(opt + 28, "image base");
  pe.section_alignment = f.u32(opt + 32, "section alignment");
  pe.file_alignment = f.u32(opt + 36, "file alignment");
  pe.os_major = f.u16(opt + 40, "OS version");
  pe.os_minor = f.u16(opt + 42, "OS version");
  pe.subsystem_major = f.u16(opt + 48, "subsystem version");
  pe.subsystem_minor = f.u16(opt + 50, "subsystem version");
  pe.size_of_image = f.u32(opt + 56, "size of image");
  pe.subsystem = f.u16(opt + 68, "subsystem");
  pe.dll_characteristics = f.u16(opt + 70, "DLL characteristics");
  const uint32_t ndirs = std::min<uint32_t>(f.u32(opt + 92, "number of data directories"), 16);
  if (96 + 8ull * ndirs > opt_size) throw FormatError("data directories run past the optional header");
  for (uint32_t i = 0; i < ndirs; ++i)
    pe.directories.push_back({f.u32(opt + 96 + 8 * i, "data directory"), f.u32(opt + 100 + 8 * i, "data directory")});
  pe.directories.resize(16);

  if (pe.size_of_image == 0 || pe.size_of_image > kMaxImageSize)
    throw FormatError("size of image " + hex(pe.size_of_image) + " is not plausible");
  pe.mapped_.assign(pe.size_of_image, 0);
  const uint64_t sec0 = opt + opt_size;
  // The headers are mapped too, as the loader maps them.
  std::copy_n(pe.file_.begin(), std::min<size_t>(pe.file_.size(), std::min<size_t>(pe.size_of_image, 0x1000)), pe.mapped_.begin());
  for (uint16_t i = 0; i < nsections; ++i) {
    const uint64_t s = sec0 + 40ull * i;
    auto raw = f.slice(s, 8, "section name");
    Section sec;
    sec.name.assign(reinterpret_cast<const char*>(raw.data()), strnlen(reinterpret_cast<const char*>(raw.data()), 8));
    sec.virtual_size = f.u32(s + 8, "section size");
    sec.virtual_address = f.u32(s + 12, "section address");
    sec.raw_size = f.u32(s + 16, "section raw size");
    sec.raw_offset = f.u32(s + 20, "section raw offset");
    sec.characteristics = f.u32(s + 36, "section characteristics");
    const uint32_t vsize = sec.virtual_size ? sec.virtual_size : sec.raw_size;
    if (!Bytes(pe.mapped_).has(sec.virtual_address, vsize))
      throw FormatError("section " + sec.name + " at " + hex(sec.virtual_address) + " lies outside the image");
    const uint32_t n = std::min(sec.raw_size, vsize);
    auto bytes = f.slice(sec.raw_offset, n, ("contents of section " + sec.name).c_str());
    std::copy(bytes.begin(), bytes.end(), pe.mapped_.begin() + sec.virtual_address);
    pe.sections.push_back(sec);
  }
  pe.read_exports();
  pe.read_imports();
  pe.read_relocations();
  pe.read_resources();
  return pe;
}

const DataDirectory& PeImage::directory(size_t i) const { return directories.at(i); }

std::optional<uint32_t> PeImage::export_by_ordinal(uint32_t ordinal) const {
  for (auto& e : exports)
    if (e.ordinal == ordinal) return e.rva;
  return std::nullopt;
}

const Section* PeImage::section_at(uint32_t rva) const {
  for (auto& s : sections) {
    const uint32_t size = std::max(s.virtual_size, s.raw_size);
    if (rva >= s.virtual_address && rva - s.virtual_address < size) return &s;
  }
  return nullptr;
}

const Resource* PeImage::resource(uint32_t type, uint32_t id) const {
  for (auto& r : resources)
    if (!r.named && r.type == type && r.id == id) return &r;
  return nullptr;
}

void PeImage::read_exports() {
  const auto d = directory(0);
  if (!d.rva) return;
  const Bytes m = image();
  export_ordinal_base = m.u32(d.rva + 16, "export ordinal base");
  const uint32_t nfunc = m.u32(d.rva + 20, "export count");
  const uint32_t nnames = m.u32(d.rva + 24, "export name count");
  const uint32_t funcs = m.u32(d.rva + 28, "export address table");
  const uint32_t names = m.u32(d.rva + 32, "export name table");
  const uint32_t ords = m.u32(d.rva + 36, "export ordinal table");
  if (nfunc > 65536 || nnames > 65536) throw FormatError("export table lists an implausible number of entries");
  std::vector<size_t> at_index(nfunc, SIZE_MAX);  // export address table index -> exports
  for (uint32_t i = 0; i < nfunc; ++i) {
    const uint32_t rva = m.u32(funcs + 4ull * i, "export address");
    if (!rva) continue;
    at_index[i] = exports.size();
    exports.push_back({export_ordinal_base + i, "", rva});
  }
  for (uint32_t i = 0; i < nnames; ++i) {
    const uint32_t name_rva = m.u32(names + 4ull * i, "export name pointer");
    const uint16_t index = m.u16(ords + 2ull * i, "export ordinal");
    const std::string name = m.cstring(name_rva, kMaxNameLength, "export name");
    if (index < nfunc && at_index[index] != SIZE_MAX) exports[at_index[index]].name = name;
  }
}

void PeImage::read_imports() {
  const auto d = directory(1);
  if (!d.rva) return;
  const Bytes m = image();
  size_t functions = 0;
  for (uint64_t desc = d.rva;; desc += 20) {
    const uint32_t lookup = m.u32(desc, "import descriptor");
    const uint32_t name = m.u32(desc + 12, "import descriptor DLL name");
    const uint32_t iat = m.u32(desc + 16, "import descriptor address table");
    if (!lookup && !name && !iat) break;
    if (imports.size() > 1024) throw FormatError("import directory has no terminating entry");
    ImportedDll dll{m.cstring(name, kMaxNameLength, "imported DLL name"), {}};
    const uint32_t thunks = lookup ? lookup : iat;
    for (uint64_t t = thunks;; t += 4) {
      const uint32_t v = m.u32(t, "import thunk");
      if (!v) break;
      if (++functions > kMaxImportedFunctions)
        throw FormatError("import lists of " + dll.dll + " and the DLLs before it name more than " +
                          std::to_string(kMaxImportedFunctions) + " functions");
      if (v & 0x80000000u)
        dll.functions.push_back("#" + std::to_string(v & 0xffff));
      else
        dll.functions.push_back(m.cstring(v + 2ull, kMaxNameLength, "imported function name"));
    }
    imports.push_back(std::move(dll));
  }
}

void PeImage::read_relocations() {
  const auto d = directory(5);
  if (!d.rva) return;
  const Bytes m = image();
  uint64_t at = d.rva;
  const uint64_t end = static_cast<uint64_t>(d.rva) + d.size;
  while (at + 8 <= end) {
    const uint32_t page = m.u32(at, "relocation block");
    const uint32_t size = m.u32(at + 4, "relocation block size");
    if (size < 8 || at + size > end) throw FormatError("relocation block at " + hex(at) + " has a bad size");
    for (uint64_t e = at + 8; e + 2 <= at + size; e += 2) {
      const uint16_t entry = m.u16(e, "relocation entry");
      const uint16_t type = entry >> 12;
      if (type == 3) relocations.push_back(page + (entry & 0xfff));
      else if (type != 0) throw FormatError("relocation of type " + std::to_string(type) + " at " + hex(e));
    }
    at += size;
  }
}

void PeImage::read_resources() {
  const auto d = directory(2);
  if (!d.rva) return;
  const Bytes m = image();
  const uint64_t root = d.rva;
  // Three levels: type, id, language. Offsets are relative to the root; depth is fixed, so a
  // directory that points back at itself cannot make this loop.
  size_t visited = 0;
  auto entries = [&](uint64_t dir, const char* what, const std::function<void(uint32_t, bool, uint32_t)>& each) {
    const uint32_t n = m.u16(dir + 12, what) + m.u16(dir + 14, what);
    for (uint32_t i = 0; i < n; ++i) {
      if (++visited > kMaxResourceEntries)
        throw FormatError("the resource directory lists more than " + std::to_string(kMaxResourceEntries) +
                          " entries: its directories point back into each other");
      const uint32_t name = m.u32(dir + 16 + 8ull * i, what);
      const uint32_t off = m.u32(dir + 20 + 8ull * i, what);
      each(name & 0x7fffffffu, (name & 0x80000000u) != 0, off);
    }
  };
  entries(root, "resource type directory", [&](uint32_t type, bool type_named, uint32_t type_off) {
    if (!(type_off & 0x80000000u)) throw FormatError("resource type entry is not a directory");
    entries(root + (type_off & 0x7fffffffu), "resource id directory", [&](uint32_t id, bool id_named, uint32_t id_off) {
      if (!(id_off & 0x80000000u)) throw FormatError("resource id entry is not a directory");
      entries(root + (id_off & 0x7fffffffu), "resource language directory", [&](uint32_t lang, bool, uint32_t leaf) {
        if (leaf & 0x80000000u) throw FormatError("resource language entry is a directory");
        Resource r;
        r.type = type;
        r.id = id;
        r.language = lang;
        r.named = type_named || id_named;
        r.rva = m.u32(root + leaf, "resource data entry");
        r.size = m.u32(root + leaf + 4, "resource data entry");
        resources.push_back(r);
      });
    });
  });
}

}  // namespace zel::host
