#include "checks.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <stdexcept>

#include "bytes.h"
#include "code_scan.h"
#include "image.h"
#include "pe_image.h"
#include "record_walker.h"
#include "version_info.h"

namespace zel::host {
namespace {

constexpr CheckInfo kChecks[] = {
    // The file and its PE headers.
    {"pe.not-pe", Severity::Error, "The file is not a Windows module",
     "The file does not start with a DOS header ('MZ') that points to a PE header ('PE' and two zero "
     "bytes). The simulator loads gauge modules with the Windows loader, which refuses such a file. "
     "Check that the file is the linker's output and was not replaced or cut on its way."},
    {"pe.truncated", Severity::Error, "The file ends before its headers or sections do",
     "The headers or the section table describe data beyond the end of the file. The Windows loader "
     "refuses a module whose sections are not all in the file. The file was most likely cut short while "
     "being copied or downloaded: build or copy it again."},
    {"pe.malformed", Severity::Error, "The module's headers or directories cannot be followed",
     "A header, the export, import, relocation or resource directory, or a record holds an offset or size "
     "that does not fit the file or the image. The message says what was being read and where. The "
     "Windows loader or the host would read outside the module; the linker's output never looks like this."},
    {"pe.not-x86-dll", Severity::Error, "The module is not a 32-bit x86 DLL",
     "A gauge module is a dynamic library for 32-bit x86 Windows: machine 0x14c, the DLL flag set in the "
     "file header, a 32-bit optional header. The simulator loads it with LoadLibrary and finds its records "
     "through its exports; an executable or a 64-bit library cannot serve. Link it as a 32-bit DLL."},
    {"pe.too-large", Severity::Error, "The file is larger than any gauge module",
     "The file is larger than the checker reads: no gauge module comes near that size, and the simulator "
     "would not load it either. It is not a gauge module, or not the file that was meant."},
    {"loader.image", Severity::Error, "The Windows loader refuses the module's layout",
     "The Windows loader maps a module by rules the linker always keeps: the section and file alignments "
     "are powers of two, the section alignment is at least the file alignment, every section starts where "
     "the headers or the section before it end (no gap, no overlap) and lies inside the image, its data "
     "starts at a multiple of the file alignment, and every base relocation is of a known type and "
     "adjusts an address inside the image. A module that breaks one of them does not load (or does not "
     "load where it must be moved). The message says which rule; link the module again."},
    {"loader.layout", Severity::Error, "The module's sections are not laid out as the Windows loader wants",
     "The linker lays out a module's sections one after the other from the end of the headers, without "
     "gap or overlap, with their data at file offsets that are multiples of the file alignment, itself a "
     "power of two. The Windows loader checks this layout; a tolerant loader such as Wine's maps the "
     "module anyway, so it may load in a test and still fail in the simulator. The message says which "
     "rule; link the module again."},
    // What Windows 95 and 98 refuse.
    {"loader.os-version", Severity::Error, "The module asks for a Windows newer than 4.0",
     "The optional header's operating system version is above 4.0. The simulator runs on Windows 95 and "
     "98 (version 4.0 and 4.10 of the loader's numbering, which reads 4.0 here), and their loader refuses a "
     "module that says it needs a newer system. Link with --major-os-version 4 --minor-os-version 0."},
    {"loader.subsystem-version", Severity::Error, "The module asks for a subsystem newer than 4.0",
     "The optional header's subsystem version is above 4.0; the Windows 95 and 98 loader refuses such a "
     "module. Link with --subsystem windows:4.0."},
    {"loader.tls", Severity::Error, "The module has a TLS directory",
     "The module declares thread-local storage. The Windows 95 and 98 loader does not set up TLS for a "
     "library loaded with LoadLibrary, so code that uses it reads through a null pointer. It comes from "
     "thread_local variables or a runtime that uses them: a gauge module needs neither."},
    {"loader.no-relocations", Severity::Error, "The module cannot be moved from its preferred address",
     "The module has no base relocations (or its file header says they were stripped). The simulator loads "
     "many modules into one process; when another already occupies this one's preferred address, the "
     "loader must move it, and without relocations the load fails. Do not link with --disable-reloc-section "
     "or strip the relocations."},
    {"loader.import", Severity::Error, "The module imports from a library that Windows 95 and 98 lack",
     "The module imports from a library that is not a system library of Windows 95 and 98 (KERNEL32, "
     "USER32, GDI32, ADVAPI32, SHELL32, COMCTL32, COMDLG32, WINMM, VERSION, OLE32, OLEAUT32). The loader "
     "there cannot find it and refuses the module. A C or C++ runtime DLL is the usual cause: link the "
     "module without a runtime, as the gauge modules need none."},
    // The two exports.
    {"export.ordinals", Severity::Error, "ImportTable and Linkage are not exported as ordinals 1 and 2",
     "The host finds a module's two records by ordinal: ImportTable as ordinal 1, Linkage as ordinal 2. A "
     "missing ordinal means the host cannot find the record; a swapped pair means it takes one record for "
     "the other. Export them with a .def file: 'ImportTable @1 DATA' and 'Linkage @2 DATA'."},
    {"export.data", Severity::Warning, "An exported record lies in executable memory",
     "ImportTable and Linkage are data records, but this one lies in an executable section. The host "
     "writes into ImportTable and reads both as data; a record in the code section usually means the "
     "export names a routine instead. Export the records themselves, declared as writable data."},
    {"export.extra", Severity::Warning, "The module exports more than its two records",
     "A gauge module exports exactly ImportTable and Linkage; the host uses nothing else. Further exports "
     "are often runtime or debugging leftovers. Export only the two records."},
    // Records.
    {"record.outside", Severity::Error, "An address in the records is null or points outside the image",
     "A field that holds the address of another record is null where the host needs the record, or points "
     "to memory that is not inside one section of the module, or names a record that runs past the end of "
     "its section. The host follows every such address after loading the module and would read or write "
     "memory that is not the module's. The field is named; point it at the record it should name."},
    {"record.not-writable", Severity::Error, "A record the host writes into is in read-only memory",
     "The host writes into the module's records: the services address into ImportTable, its own words into "
     "the gauge header, the elements and the mouse list. A record in a read-only section (declared const, "
     "or placed in the code section) makes the host fault. Declare the records as writable data."},
    {"record.host-words", Severity::Warning, "The host's words of a record are not 0",
     "Words that belong to the host (the host_ and reserved words, and every word of a ModuleVar but its "
     "token) are 0 in the module's data; the host fills them. A nonzero word there means a record of "
     "another layout, a field shifted by a wrong alignment (doubles aligned to 8 bytes move every later "
     "field), or data the module should not keep in the host's words."},
    {"list.unended", Severity::Error, "A list has no end before the end of its section",
     "Lists of addresses end with a zero word (the gauge list, the top element list, child lists), a "
     "failure list with a zero failure word and ImportTable with an all-zero entry. The host reads on until "
     "it meets that end; a list that runs to the end of its section makes it read beyond the module's "
     "records. Add the terminating entry."},
    {"string.unended", Severity::Error, "A name has no zero byte",
     "The gauge name runs to the end of its section, or a string element's 32-byte font_name is filled "
     "without a zero byte. The host reads a name up to its zero byte and would read past it into other "
     "data. End the name with a zero byte; a font name has at most 31 characters."},
    {"linkage.id", Severity::Error, "Linkage word 0 is not 0x13",
     "Linkage begins with the identifier 0x13, by which the host recognises the record. Any other value "
     "means the host is not looking at a Linkage record at all, often because the exports are swapped."},
    {"linkage.gauges", Severity::Error, "Linkage does not list exactly one gauge",
     "From word 6 on, Linkage lists the module's GaugeHeader addresses, ended by a zero word. A module of this "
     "set lists exactly one gauge: with none the host finds nothing to place; of several, a panel line "
     "MODULE!GAUGE chooses one by its name and any other line gets the first."},
    {"import-table.id", Severity::Error, "ImportTable does not ask for the panel services",
     "ImportTable word 0 is 0x0F, the identifier of the panel services table; the host writes that table's "
     "address into word 1 before it calls any gauge routine. With another identifier the host lends no "
     "services and every gauge routine calls through a null pointer."},
    {"header.version", Severity::Error, "The gauge header's version is not 610",
     "The host reads the gauge header as version 610. Another version number means a header of another "
     "layout, which the host reads wrongly."},
    {"routine.address", Severity::Error, "A routine the host calls is null or not in the module's code",
     "The host calls module_init and module_deinit through Linkage, the seven gauge routines through the "
     "gauge header, the value and text callbacks through the elements, and the entry point when it loads "
     "the module. Each must be the address of code in an executable section (only an icon's value_callback "
     "and a mouse_callback may be null). Anything else crashes the simulator when the host calls it."},
    // The element tree.
    {"element.background", Severity::Error, "The gauge has no background StaticImageElement",
     "The gauge header's top element list holds the background, a StaticImageElement (kind 0), first. The "
     "host keeps the background picture's record in its host_image word, and gauge_install hands that "
     "record's size to mouse_rects_install. An empty list or another kind leaves the host without it."},
    {"element.top-list", Severity::Warning, "The top element list holds more than the background",
     "A gauge's top element list holds one element, the background; every other element is listed in the "
     "background's child list. The frame routines pass only the background to the host's services."},
    {"element.kind", Severity::Error, "An element has a kind the host does not know",
     "Element kinds are 0 (StaticImageElement), 2 (StringElement), 3 (SliderElement), 4 (IconElement) and "
     "5 (MovingImageElement). The host cannot draw an element of another kind, nor tell how long its "
     "record is, so the checker reads no further into it."},
    {"element.nesting", Severity::Error, "A child element has children of its own",
     "Only the background has a child list; the host walks the background and its children, no deeper. "
     "The children of a child are never installed or drawn. List every element in the background's child "
     "list."},
    {"element.repeated", Severity::Error, "An element is listed twice",
     "Every element appears once in the tree. An element listed twice is installed, updated, drawn and "
     "killed twice; a list that names an element that contains it makes the tree a loop."},
    {"element.gauge", Severity::Warning, "An element's gauge word is not the gauge header",
     "Every element's gauge field holds the address of the module's GaugeHeader; the host reads it to find "
     "the gauge an element belongs to."},
    {"element.picture-count", Severity::Error, "An icon has no pictures",
     "An IconElement shows one of its picture_count pictures, chosen by its value; with a picture_count of "
     "0 the host has no picture to show. Set it to the number of pictures at bitmap_id, bitmap_id + 3 and "
     "so on."},
    // The mouse list.
    {"mouse.not-found", Severity::Note, "The mouse list could not be found without running the module",
     "No record names the mouse list: gauge_install hands it to the host's mouse_rects_install service. The "
     "checker reads gauge_install's code to find it, and this module's code does not show the list as a "
     "constant argument. The list was not checked; run 'gaugehost check --run', which loads the module "
     "in a child process and checks the list the host receives."},
    {"mouse.unended", Severity::Error, "The mouse list has no end-of-list entry",
     "A mouse list ends with an end-of-list entry (kind 0). The host reads entries until it meets one; a "
     "list that runs to the end of its section makes it read beyond the module's records."},
    {"mouse.nesting", Severity::Error, "The mouse list is not well nested",
     "A mouse list is one outer parent (kind 1) holding child entries (kind 2) and inner parents, each inner "
     "parent closed by its own end-of-parent entry (kind 3); then the end of the outer parent; then the "
     "end-of-list entry (kind 0). The host pairs every parent with its end; a list that starts with "
     "another kind, closes a parent that is not open, goes on after the outer parent is closed or ends with "
     "parents open is not registered."},
    {"mouse.kind", Severity::Error, "A mouse list entry has an unknown kind",
     "Mouse list entries are of kind 0 (end of list), 1 (parent), 2 (child) or 3 (end of parent)."},
    {"mouse.short-entry", Severity::Error, "A mouse list entry is cut off",
     "Every mouse list entry is 11 words (44 bytes), the closing entries included: the host reads each "
     "whole. This entry runs past the end of its section, so the host reads beyond the module's records. "
     "Declare the closing entries as full entries."},
    {"mouse.closing-entry", Severity::Warning, "A closing mouse entry is not a full closing entry",
     "End-of-parent and end-of-list entries are full entries with box 0, 0, 0, 0, cursor -1 and every other "
     "word 0. Other words there usually mean the list ends with a single zero word and the next record "
     "follows in place of the rest of the entry."},
    // Pictures and resources.
    {"picture.missing", Severity::Error, "A picture that an element names is not in the resources",
     "An element with bitmap_id B owns the bitmaps B, B + 3, B + 6 and so on: a static image or slider one, "
     "an icon picture_count, a moving image two (the strip and the window). The host loads each from the "
     "module's bitmap resources and has nothing to draw where one is missing. Add the bitmap to the "
     "resource script, or correct bitmap_id or picture_count."},
    {"picture.format", Severity::Error, "A picture is not a bitmap the host can draw",
     "Pictures are device-independent bitmaps with a 40-byte header, one plane, no compression, 8 bits per "
     "pixel with a palette or 24 bits per pixel, and a plausible size. The message says which of these the "
     "bitmap breaks. Save it again as an uncompressed 8- or 24-bit BMP."},
    {"picture.palette", Severity::Warning, "An 8-bit picture has a short palette",
     "An 8-bit picture carries a full palette of 256 colours. A shorter palette leaves the colours of some "
     "pixel values to chance when the host builds its palette."},
    {"picture.size", Severity::Warning, "An icon's pictures differ in size",
     "The pictures of one icon replace each other in the same place, so they share one size. A picture of "
     "another size leaves parts of the previous one on the panel or is cut."},
    {"picture.placement", Severity::Warning, "An element's picture reaches outside the background",
     "Element positions are pixels of the background picture, and the gauge is the background's size. A "
     "picture (an icon's, or a moving image's window) that reaches beyond it is cut off at the gauge's "
     "edge. Check the element's x and y and the picture's size."},
    {"resource.language", Severity::Warning, "A resource is not in language 0x409",
     "The module's bitmaps and version resource are in language 0x409 (English, United States), the "
     "language the simulator's host looks them up in."},
    {"resource.unowned", Severity::Note, "A bitmap belongs to no element",
     "Every bitmap of a module belongs to the background or to an element by the rule B, B + 3, B + 6. A "
     "bitmap that none owns is never shown: it is a leftover, or an element names the wrong bitmap_id or "
     "picture_count."},
    {"version.missing", Severity::Warning, "The module has no version resource",
     "A gauge module carries a version resource (id 1) with its file and product version; the simulator's "
     "users and installers read it to tell one release from another."},
    {"version.format", Severity::Warning, "The version resource cannot be read or lacks its strings",
     "The version resource is a VS_VERSION_INFO block with the fixed file information and a string table "
     "that holds FileVersion and ProductVersion. The message says what is wrong with it."},
    {"mouse.outside", Severity::Note, "A mouse area reaches outside the background",
     "Mouse areas are pixels of the background picture, which is the gauge's extent. An area that reaches "
     "beyond it is cut at the gauge's edge: the part outside is never under the pointer. That is harmless "
     "where a help area is meant to cover the whole edge; elsewhere the box is likely wrong."},
    {"check.limit", Severity::Warning, "The checker stopped short of reading everything",
     "Some part of the module is far larger than any gauge holds (pictures to decode, pictures of one "
     "element, instructions to follow), and the checker read only the first of them so that it ends in "
     "reasonable time. The message says what was cut short; what was not read was not checked."},
    // Code.
    {"code.beyond-pentium", Severity::Error, "The code uses an instruction a Pentium does not have",
     "The simulator's minimum machine is a Pentium. Conditional moves (CMOV, FCMOV), FCOMI and FUCOMI, the "
     "long NOP and the MMX and SSE sets came later; a Pentium stops with an invalid-opcode fault on them. "
     "MinGW's i686 compiler emits CMOV and FCOMI unless told -march=pentium: build with -march=pentium "
     "-mtune=pentium."},
    {"code.unfollowable", Severity::Warning, "The code could not be followed",
     "Following the code from the routines the records name, the checker met bytes that are not an x86 "
     "instruction, or a branch out of the code sections. Either a routine address is wrong or data lies "
     "where code was expected; the processor would fault there too."},
    // Running the module (check --run).
    {"run.load", Severity::Error, "The module did not load, or the host refused it",
     "Under --run the checker loads the module in a child process, as the host does. It did not load, or "
     "the host refused it before running its gauge; the message gives the reason."},
    {"run.violation", Severity::Error, "The module broke the host's contract while running",
     "Under --run the child process runs the gauge's lifecycle (install, initialize, update, generate, "
     "draw, a sweep of clicks, query, kill), every value callback with awkward values under every x87 "
     "mode, and the entry point for every notification, each call checked: arguments removed (stdcall), "
     "EBX, ESI and EDI kept, the x87 stack and control word kept, no writes into the module's own records, "
     "the services called in order with the gauge's own records. The message says which call did what."},
    {"run.crash", Severity::Error, "The module crashed the host",
     "Under --run the child process that ran the module ended with an exception or an unexpected exit "
     "status. In the simulator this takes the whole program down. The message gives the exception and "
     "where the last call was."},
    {"run.hang", Severity::Error, "The module did not return",
     "Under --run the child process that ran the module did not finish within the time allowed "
     "(--timeout). In the simulator a gauge routine that does not return freezes the panel."},
};

// Works on its own copy of the string. The cast to unsigned char is needed because std::tolower is
// undefined for negative values, which a byte above 0x7F gives where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The libraries every Windows 95 and 98 installation has.
bool system_library(const std::string& dll) {
  // Built once, on the first call. Entries must be in lower case and carry their extension, since
  // that is the form the name has when it is looked up.
  static const std::set<std::string> kSystem = {"kernel32.dll", "user32.dll",   "gdi32.dll",  "advapi32.dll",
                                                "shell32.dll",  "comctl32.dll", "comdlg32.dll", "winmm.dll",
                                                "version.dll",  "ole32.dll",    "oleaut32.dll"};
  // Import names come in any case and may lack the extension: "KERNEL32" becomes "kernel32.dll"
  // and is found, while "MSVCRT.dll" becomes "msvcrt.dll" and is not. A name that has a dot keeps
  // whatever extension it came with.
  std::string name = lower(dll);
  if (name.find('.') == std::string::npos) name += ".dll";
  return kSystem.count(name) > 0;
}

bool above_4_0(uint16_t major, uint16_t minor) { return major > 4 || (major == 4 && minor > 0); }

// The headers, directories and imports: what the loader of Windows 95 and 98 needs.
void check_pe(const PeImage& pe, Findings& f) {
  const auto opt = [&](uint32_t offset, const char* field) {
    return Place{"optional header", std::nullopt, offset, field, pe.optional_header_offset() + offset};
  };
  if (!pe.is_dll())
    f.add("pe.not-x86-dll",
          Place{"file header", std::nullopt, offsetof(pe::FileHeader, characteristics), "Characteristics",
                pe.pe_header_offset + 4 + offsetof(pe::FileHeader, characteristics)},
          "the file header does not mark the module as a DLL: it is an executable");
  for (const PeImage::LayoutProblem& p : pe.layout_problems)
    f.add("loader.layout", Place{p.record, std::nullopt, p.offset, p.field, p.file_offset},
          p.message + "; the Windows loader refuses such a module, though Wine's maps it");
  for (const auto& [entry, what] : pe.bad_relocations)
    f.add("loader.image", Place{"base relocations", std::nullopt, 0, "", std::nullopt},
          "the relocation entry at image offset " + hex(entry) + " " + what +
              "; the loader refuses the module where it must move it");
  if (above_4_0(pe.os_major, pe.os_minor))
    f.add("loader.os-version", opt(offsetof(pe::OptionalHeader, os_major), "MajorOperatingSystemVersion"),
          "the module asks for Windows " + std::to_string(pe.os_major) + "." + std::to_string(pe.os_minor) +
              "; Windows 95 and 98 load only modules that ask for 4.0 or less");
  if (above_4_0(pe.subsystem_major, pe.subsystem_minor))
    f.add("loader.subsystem-version", opt(offsetof(pe::OptionalHeader, subsystem_major), "MajorSubsystemVersion"),
          "the module asks for subsystem version " + std::to_string(pe.subsystem_major) + "." +
              std::to_string(pe.subsystem_minor) + "; Windows 95 and 98 load only 4.0 or less");
  const auto directory_field = [](size_t d) { return static_cast<uint32_t>(sizeof(pe::OptionalHeader) + sizeof(pe::DirectoryEntry) * d); };
  if (pe.directory(pe::kTlsDirectory).rva)
    f.add("loader.tls", opt(directory_field(pe::kTlsDirectory), "TLS directory"),
          "the module has a TLS directory at " + hex(pe.directory(pe::kTlsDirectory).rva) + " (image offset)");
  if (pe.relocations.empty() || (pe.characteristics & pe::kFileRelocsStripped))
    f.add("loader.no-relocations", opt(directory_field(pe::kRelocDirectory), "base relocation directory"),
          pe.characteristics & pe::kFileRelocsStripped ? std::string("the file header says the relocations are stripped")
                                      : std::string("the module has no base relocations"));
  for (const ImportedDll& d : pe.imports)
    if (!system_library(d.dll)) {
      std::string functions;
      for (size_t i = 0; i < d.functions.size() && i < 3; ++i) functions += (i ? ", " : "") + d.functions[i];
      if (d.functions.size() > 3) functions += ", ...";
      f.add("loader.import", opt(directory_field(pe::kImportDirectory), "import directory"),
            "the module imports " + (functions.empty() ? std::string("from") : functions + " from") + " " + d.dll +
                ", which is not a system library of Windows 95 and 98");
    }
  if (pe.exports.size() > 2) {
    std::string names;
    for (const Export& e : pe.exports)
      if (e.ordinal != 1 && e.ordinal != 2) names += (names.empty() ? "" : ", ") + (e.name.empty() ? "#" + std::to_string(e.ordinal) : e.name);
    f.add("export.extra", Place{"export directory", std::nullopt, 0, "", std::nullopt},
          "the module exports " + std::to_string(pe.exports.size()) + " names; besides ImportTable and Linkage: " + names);
  }
  if (pe.entry_rva) {
    const Section* s = pe.section_at(pe.entry_rva);
    if (!s || !s->executable())
      f.add("routine.address", opt(offsetof(pe::OptionalHeader, entry), "AddressOfEntryPoint"),
            "the entry point " + hex(uint64_t{pe.image_base} + pe.entry_rva) + " is not in an executable section; the "
            "loader calls it when it loads the module");
  }
}

// Flattens the tree, putting each top element directly before its children. check_pictures relies
// on this order: the front is the first top element, taken as the background, and it is read
// before any child is compared with it. The pointers lead into r, so r must outlive the result and
// its element lists must not change meanwhile. Children of children are not visited.
std::vector<const WalkedElement*> all_elements(const ModuleRecords& r) {
  std::vector<const WalkedElement*> out;
  for (const WalkedElement& e : r.elements) {
    out.push_back(&e);
    for (const WalkedElement& c : e.children) out.push_back(&c);
  }
  return out;
}

// Mouse areas are pixels of the background: a box that reaches beyond it is cut at the edge.
void check_mouse_extent(const MouseList& m, int width, int height, Findings& f, const PeImage& pe) {
  // Lists with no entry or only the outer parent skip the loop altogether.
  for (size_t i = 1; i < m.entries.size(); ++i) {  // the outer parent takes the background's extent
    const stored::MouseRect& e = m.entries[i];
    // Only parents and children describe an area. The box of a closing entry says nothing about
    // the gauge's extent, so it is passed over.
    if (e.kind != kMouseParent && e.kind != kMouseChild) continue;
    // Widened to 64 bits before adding, so that a huge x or width taken from the module cannot
    // wrap round and seem to fit.
    const int64_t x = e.box.x, y = e.box.y, w = e.box.width, h = e.box.height;
    // The far edges may touch the background's edge: on a background 100 pixels wide, x 90 with
    // width 10 fits (90 + 10 = 100), while x 91 with width 10 ends at 101 and is reported.
    if (x >= 0 && y >= 0 && x + w <= width && y + h <= height) continue;
    // Entries lie one after another at the list's address, so entry i starts i record sizes
    // further on. The place gives the entry's address and, separately, the file offset of its box.
    const uint32_t va = m.address + static_cast<uint32_t>(i * sizeof(stored::MouseRect));
    // Entries are numbered from 1 in messages, so the entry at index 1, the first one checked
    // here, is called "MouseRect 2".
    const std::string record = "MouseRect " + std::to_string(i + 1);
    f.add("mouse.outside", Place{record, va, offsetof(stored::MouseRect, box), "box", pe.file_offset_of_va(va + offsetof(stored::MouseRect, box))},
          record + " (" + mouse_rect_kind_name(e.kind) + ") covers " + std::to_string(w) + " by " + std::to_string(h) +
              " pixels at (" + std::to_string(x) + ", " + std::to_string(y) + "), which reaches outside the " +
              std::to_string(width) + " by " + std::to_string(height) + " background");
  }
}

// Bounds on the pictures read: far above any gauge (a background is under a million pixels, an
// icon has a few dozen pictures), far below what keeps the checker busy for long.
constexpr uint32_t kMaxPicturesPerElement = 256;
// 64 times 1,048,576 is 67,108,864 pixels, summed over all pictures of one module. The 64-bit type
// matches the running sum it is compared with.
constexpr uint64_t kMaxDecodedPixels = 64ull << 20;

void check_pictures(const PeImage& pe, const ModuleRecords& r, Findings& f) {
  const Place resources_place{"resource directory", std::nullopt, 0, "", std::nullopt};
  // Decoded once for each piece of data: many ids may name the same bytes.
  std::map<std::pair<uint32_t, uint32_t>, std::optional<Dib>> decoded;
  uint64_t pixels = 0;
  bool budget_spent = false;
  // The bitmap of `id`, decoded once; null (with a finding the first time) where it cannot be.
  const auto dib = [&](uint32_t id, const Resource& res, const std::string& what, const Place& where) -> const Dib* {
    auto it = decoded.find({res.rva, res.size});
    if (it == decoded.end()) {
      std::optional<Dib> d;
      try {
        const DibHeader h = read_dib_header(pe.resource_data(res));
        if (pixels + h.pixels() > kMaxDecodedPixels) {
          if (!budget_spent)
            f.add("check.limit", where,
                  "bitmap " + hex(id) + " (" + what + ") and the bitmaps after it were not decoded: the pictures "
                  "decoded before it hold " + std::to_string(pixels) + " pixels, and the checker decodes at most " +
                  std::to_string(kMaxDecodedPixels));
          budget_spent = true;
          return nullptr;
        }
        pixels += h.pixels();
        d = decode_dib(pe.resource_data(res));
        if (d->bits_per_pixel == 8 && d->palette_entries < 256)
          f.add("picture.palette", where,
                "bitmap " + hex(id) + " (" + what + ") has " + std::to_string(d->palette_entries) +
                    " palette entries, not 256");
      } catch (const FormatError& e) {
        f.add("picture.format", where, "bitmap " + hex(id) + " (" + what + "): " + e.what());
      }
      it = decoded.emplace(std::pair{res.rva, res.size}, std::move(d)).first;
    }
    return it->second ? &*it->second : nullptr;
  };

  std::set<uint32_t> owned;
  bool all_owners_read = true;  // no element's pictures were cut short
  const Dib* background = nullptr;
  const auto elements = all_elements(r);
  for (const WalkedElement* e : elements) {
    const Place where{e->record, e->address, offsetof(stored::ElementHeader, bitmap_id), "bitmap_id",
                      pe.file_offset_of_va(e->address + offsetof(stored::ElementHeader, bitmap_id))};
    std::vector<const Dib*> pictures;
    const FieldRow* picture_count = e->field(FieldIs::picture_count);
    const uint32_t count = std::min(e->picture_count, kMaxPicturesPerElement);
    all_owners_read = all_owners_read && count == e->picture_count;
    if (count < e->picture_count)
      f.add("check.limit", where,
            "the " + e->record + " names " + std::to_string(e->picture_count) + " pictures; the checker read the first " +
                std::to_string(count));
    for (uint32_t k = 0; k < count; ++k) {
      const uint64_t id = uint64_t{e->header.bitmap_id} + uint64_t{kPictureStep} * k;
      const std::string what = "picture " + std::to_string(k) + " of the " + e->record;
      const Resource* res = id <= 0xFFFF ? pe.resource(pe::kResourceBitmap, static_cast<uint32_t>(id)) : nullptr;
      if (!res) {
        f.add("picture.missing", where,
              what + " is bitmap " + hex(id) + ", which is not in the module's resources" +
                  (picture_count ? " (bitmap_id " + hex(e->header.bitmap_id) + ", " +
                                       std::string(picture_count->name) + " " +
                                       std::to_string(field_word(e->bytes.data(), *picture_count)) + ")"
                                 : ""));
        break;  // the rest of a long count would repeat this
      }
      owned.insert(static_cast<uint32_t>(id));
      pictures.push_back(dib(static_cast<uint32_t>(id), *res, what, where));
    }
    if (e == elements.front() && !pictures.empty()) background = pictures.front();
    if (e->kind && e->kind->pictures_share_size)
      for (size_t k = 1; k < pictures.size(); ++k)
        if (pictures[0] && pictures[k] &&
            (pictures[k]->image.width() != pictures[0]->image.width() || pictures[k]->image.height() != pictures[0]->image.height()))
          f.add("picture.size", where,
                "picture " + std::to_string(k) + " of the " + e->record + " is " + std::to_string(pictures[k]->image.width()) +
                    " by " + std::to_string(pictures[k]->image.height()) + " pixels, picture 0 is " +
                    std::to_string(pictures[0]->image.width()) + " by " + std::to_string(pictures[0]->image.height()));
    // The picture that stands still at the element's x and y: an icon's, a moving image's window.
    const uint32_t placed_picture = e->kind && !e->bytes.empty() ? e->kind->placed_picture : kNoField;
    const Dib* placed = placed_picture < pictures.size() ? pictures[placed_picture] : nullptr;
    if (background && placed) {
      const int64_t x = e->header.x, y = e->header.y, w = placed->image.width(), h = placed->image.height();
      const int64_t bw = background->image.width(), bh = background->image.height();
      if (x < 0 || y < 0 || x + w > bw || y + h > bh)
        f.add("picture.placement", Place{e->record, e->address, offsetof(stored::ElementHeader, x), "x",
                                         pe.file_offset_of_va(e->address + offsetof(stored::ElementHeader, x))},
              "the " + e->record + "'s picture, " + std::to_string(w) + " by " + std::to_string(h) + " pixels at (" +
                  std::to_string(x) + ", " + std::to_string(y) + "), reaches outside the " + std::to_string(bw) + " by " +
                  std::to_string(bh) + " background");
    }
  }

  if (background && r.mouse_list) check_mouse_extent(*r.mouse_list, background->image.width(), background->image.height(), f, pe);

  for (const Resource& res : pe.resources) {
    const bool bitmap = res.type == pe::kResourceBitmap;
    const std::string name = (bitmap ? "bitmap " : "resource of type " + std::to_string(res.type) + ", id ") + hex(res.id);
    if ((bitmap || res.type == pe::kResourceVersion) && res.language != pe::kLanguageEnglishUs)
      f.add("resource.language", resources_place,
            name + " is in language " + hex(res.language) + ", not " + hex(pe::kLanguageEnglishUs));
    // Only a tree read whole says which bitmaps nothing owns.
    if (bitmap && !res.named && r.tree_whole && all_owners_read && !elements.empty() && !owned.count(res.id))
      f.add("resource.unowned", resources_place, name + " belongs to no element of the gauge");
  }
}

// Gives at most one finding: no resource, an unreadable one, or missing strings. None of them
// stops the checks that follow.
void check_version(const PeImage& pe, Findings& f) {
  const Place where{"resource directory", std::nullopt, 0, "version resource", std::nullopt};
  // Asks for id 1 only, so a version resource under another id counts as missing.
  const Resource* v = pe.resource(pe::kResourceVersion, 1);
  if (!v) {
    f.add("version.missing", where, "the module has no version resource (type 16, id 1)");
    return;
  }
  try {
    const VersionInfo info = read_version_info(pe.resource_data(*v));
    std::string missing;
    // Both names are collected before reporting, so a block without either reads "has no
    // FileVersion and ProductVersion string" in one finding. Only their presence is tested, not
    // their values.
    for (const char* key : {"FileVersion", "ProductVersion"})
      if (!info.strings.count(key)) missing += (missing.empty() ? "" : " and ") + std::string(key);
    if (!missing.empty()) f.add("version.format", where, "the version resource has no " + missing + " string");
  } catch (const FormatError& e) {
    // Caught here and not left to check_file, whose handler would end the run and so skip the code
    // scan.
    f.add("version.format", where, std::string("the version resource cannot be read: ") + e.what());
  }
}

}  // namespace

// parse_severity compares against these same words, so changing one here also changes what it
// accepts.
const char* severity_name(Severity s) {
  switch (s) {
    case Severity::Note: return "note";
    case Severity::Warning: return "warning";
    case Severity::Error: return "error";
  }
  // Reached only by a value that is none of the enumerators, for example one made by a cast.
  return "?";
}

// Tries each level's own name, so the two functions cannot drift apart. The match is exact:
// "error" is accepted, "Error" and an empty name give nullopt. A new level must be added to this
// list to be recognised.
std::optional<Severity> parse_severity(std::string_view name) {
  for (Severity s : {Severity::Note, Severity::Warning, Severity::Error})
    if (name == severity_name(s)) return s;
  return std::nullopt;
}

// A view of the static table in its written order; it stays valid for the whole run.
std::span<const CheckInfo> all_checks() { return kChecks; }

// Asks whether an id exists without the exception that find_check throws, which suits ids that
// come from outside this code.
bool is_check(std::string_view id) {
  return std::any_of(std::begin(kChecks), std::end(kChecks), [&](const CheckInfo& c) { return id == c.id; });
}

// Never returns null: an id without a row is a mistake in the calling code and throws instead.
// check_module_file does not catch this exception, so a misspelled id surfaces at once rather than
// losing a finding.
const CheckInfo* find_check(std::string_view id) {
  for (const CheckInfo& c : kChecks)
    if (id == c.id) return &c;
  throw std::invalid_argument("no check '" + std::string(id) + "' in the table of findings");
}

// Counts each finding, but stores it only up to the cap for its check, so one fault repeated
// through a whole module cannot swamp the list. Findings stay in the order they were added.
void Findings::add(std::string_view id, Place where, std::string message) {
  const CheckInfo* check = find_check(id);
  // Row pointers identify the check, because find_check gives the same pointer for the same id
  // each time. A plain search will do, as there is at most one counter for each row of the table.
  auto it = std::find_if(counts_.begin(), counts_.end(), [&](auto& c) { return c.first == check; });
  // New counters go at the end, so finish reports the checks in the order they first turned up.
  // insert returns the iterator to the new counter, which the next line needs.
  if (it == counts_.end()) it = counts_.insert(counts_.end(), {check, 0});
  // The count goes up before the test, so it also covers the findings that are dropped. The
  // finding that reaches the cap is still stored, and the one after it is the first only to be
  // counted.
  if (++it->second > kMaxPerCheck) return;
  list_.push_back({check, std::move(where), std::move(message)});
}

// Adds one closing entry for each check that went over the cap, with the number left out: a cap of
// 20 and 25 findings would give "5 more findings". The entry is pushed straight onto the list,
// since add would drop it as over the cap.
void Findings::finish() {
  for (auto [check, n] : counts_)
    if (n > kMaxPerCheck)
      list_.push_back({check, Place{"further findings of " + std::string(check->id), std::nullopt, 0, "", std::nullopt},
                       std::to_string(n - kMaxPerCheck) + " more findings of this kind are not listed"});
  // Clearing the counters means a second call adds no further summaries. It also means that an add
  // after this point would start counting from zero again.
  counts_.clear();
}

// Searches the stored findings by id. An id that is not in the table simply gives false here,
// unlike in add.
bool Findings::has(std::string_view id) const {
  return std::any_of(list_.begin(), list_.end(), [&](const Finding& f) { return id == f.check->id; });
}

// Returns nullopt for an empty list, which keeps "no findings" apart from "only notes". The
// comparison uses the order of the enumerators, so they must be declared from least to most
// severe.
std::optional<Severity> worst(const std::vector<Finding>& findings) {
  std::optional<Severity> w;
  for (const Finding& f : findings)
    if (!w || f.check->severity > *w) w = f.check->severity;
  return w;
}

namespace {

// Turns the parser's kind of failure into an id of the table. A new kind needs a case here, or it
// is reported under the general id at the end.
const char* pe_error_id(PeErrorKind kind) {
  switch (kind) {
    case PeErrorKind::NotPe: return "pe.not-pe";
    case PeErrorKind::Truncated: return "pe.truncated";
    case PeErrorKind::Unloadable: return "loader.image";
    case PeErrorKind::Malformed: return "pe.malformed";
    case PeErrorKind::NotX86Dll: return "pe.not-x86-dll";
  }
  return "pe.malformed";
}

void check_file(std::span<const uint8_t> file, CheckOptions options, Findings& f) {
  if (file.size() > kMaxModuleFileSize) {
    f.add("pe.too-large", Place{"file", std::nullopt, 0, "", std::nullopt},
          "the file is larger than " + std::to_string(kMaxModuleFileSize >> 20) + " MiB; no gauge module comes near that");
    return;
  }
  std::optional<PeImage> pe;
  try {
    pe = PeImage::parse({file.begin(), file.end()});
  } catch (const PeError& e) {
    f.add(pe_error_id(e.kind), Place{e.record, std::nullopt, e.offset, e.field, e.file_offset}, e.what());
    return;
  } catch (const FormatError& e) {
    f.add("pe.malformed", Place{"file", std::nullopt, 0, "", std::nullopt}, e.what());
    return;
  }
  check_pe(*pe, f);
  try {
    const ModuleRecords r = walk_records(*pe, f, options.gauge);
    check_pictures(*pe, r, f);
    check_version(*pe, f);
    if (options.scan_code) {
      std::vector<CodeRoot> roots;
      if (pe->entry_rva) roots.push_back({"the entry point", static_cast<uint32_t>(pe->image_base + pe->entry_rva)});
      for (const RoutineRef& rt : r.routines) roots.push_back({rt.name, rt.address});
      scan_code(*pe, roots, f);
    }
  } catch (const FormatError& e) {
    // The bounds-checked reader stopped a read that the walk's own checks let through.
    f.add("pe.malformed", Place{"records", std::nullopt, 0, "", std::nullopt}, e.what());
  }
}

}  // namespace

// Wraps check_file so that running out of memory becomes a finding too. The findings are created
// outside the try block, so those gathered before the failure are still returned.
std::vector<Finding> check_module_file(std::span<const uint8_t> file, CheckOptions options) {
  Findings f;
  try {
    check_file(file, options, f);
  } catch (const std::bad_alloc&) {
    // Reported under the same id as an oversized file, with the actual size in the message. By
    // this point the exception has unwound check_file and released the image and the decoded
    // pictures.
    f.add("pe.too-large", Place{"file", std::nullopt, 0, "", std::nullopt},
          "the checker ran out of memory reading the file (" + std::to_string(file.size()) + " bytes)");
  }
  // Must come after the last add, on the failure path as well; without it the findings over the
  // cap would vanish without a word.
  f.finish();
  return f.list();
}

// What makes a module unsafe for the host to follow: records it would read outside the image or
// write in read-only memory, lists it would read past their end, a tree that is not the one the
// host walks. Of the gauges Linkage lists, the records of number `gauge` are followed; a list of
// several is no danger to the host, which serves the one it is asked for.
std::vector<Finding> unsafe_to_follow(std::span<const uint8_t> file, size_t gauge) {
  static constexpr std::string_view kUnsafe[] = {
      "pe.not-pe", "pe.truncated", "pe.malformed", "pe.not-x86-dll", "pe.too-large", "loader.image", "loader.layout",
      // A TLS directory has the loader run what it points at before the module is ever called.
      "loader.tls", "export.ordinals", "record.outside", "record.not-writable", "list.unended", "string.unended", "linkage.id",
      "import-table.id", "element.background", "element.kind", "element.nesting", "element.repeated",
      "mouse.unended", "mouse.short-entry", "mouse.nesting", "mouse.kind"};
  std::vector<Finding> out;
  for (Finding& f : check_module_file(file, {.scan_code = false, .gauge = gauge}))
    if (std::find(std::begin(kUnsafe), std::end(kUnsafe), f.check->id) != std::end(kUnsafe)) out.push_back(std::move(f));
  return out;
}

}  // namespace zel::host
