/*
 * Assembles a small 32-bit DLL in memory, byte by byte, from a set of options. Builder appends
 * code, export tables, records and resources to one Blob per section, noting where symbols lie and
 * which words refer to them. build_module then gives the sections their addresses, patches each
 * noted word, turns the absolute ones into base relocations and writes headers and sections into a
 * single buffer. A symbol may be used before it is defined, since lookup waits until all contents
 * are written. The symbol addresses and section table are returned with the bytes, so that
 * SyntheticModule can find and change single fields afterwards.
 */
#include "module_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "panel_services.h"

namespace zel::test {
namespace {

constexpr uint32_t kImageBase = 0x10000000;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kHeadersSize = 0x200;

// Rounds up to a multiple of `a`, which need not be a power of two but must not be 0: align(0x201,
// 0x200) is 0x400, and 0 stays 0.
uint32_t align(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// The order is both the address order and the file order, and indexes the parallel arrays in
// build_module. There kSectionCount also serves as the index of .reloc, which has no Blob in
// Builder.
enum SectionId { kText, kData, kRsrc, kSectionCount };

// A section's contents, written field by field in little-endian, with references to symbols
// that are resolved once every section has its address.
struct Blob {
  std::vector<uint8_t> b;
  struct Ref {
    // Offset in this blob of the four-byte placeholder that build_module overwrites.
    size_t at;
    std::string symbol;
    uint32_t addend;
    bool rva;  // an image-relative address (not relocated), else an absolute one (relocated)
  };
  std::vector<Ref> refs;

  size_t size() const { return b.size(); }
  void u8(uint8_t v) { b.push_back(v); }
  void bytes(std::initializer_list<uint8_t> v) { b.insert(b.end(), v); }
  void bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
  void u16(uint16_t v) { bytes({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
  void u32(uint32_t v) { u16(static_cast<uint16_t>(v)), u16(static_cast<uint16_t>(v >> 16)); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f64(double d) {
    uint64_t v;
    // Copies the bit pattern, not the numeric value; the low half is then written first, as x86
    // stores a double.
    std::memcpy(&v, &d, 8);
    u32(static_cast<uint32_t>(v)), u32(static_cast<uint32_t>(v >> 32));
  }
  void zeros(size_t n) { b.insert(b.end(), n, 0); }
  void text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
  // Pads relative to the start of the blob, which is also address alignment because sections start
  // on 0x1000 boundaries. The outer remainder makes the padding 0 when the size already fits,
  // where n - 0 would add n bytes.
  void align_to(size_t n) { zeros((n - b.size() % n) % n); }
  // The absolute address of `symbol` + addend, relocated.
  void addr(const std::string& symbol, uint32_t addend = 0) {
    // The position is taken before the placeholder is appended; in the other order the patch would
    // land four bytes too late.
    refs.push_back({b.size(), symbol, addend, false});
    u32(0);
  }
  // Like addr, but for the PE structures that hold image-relative addresses: the load base is not
  // added and no relocation is made.
  void rva(const std::string& symbol, uint32_t addend = 0) {
    refs.push_back({b.size(), symbol, addend, true});
    u32(0);
  }
  // Overwrites four bytes that must already exist; the index is not checked.
  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

struct Builder {
  const ModuleOptions& o;
  Blob s[kSectionCount];
  // Section and offset within it, not an address: sections have no address until build_module lays
  // them out. Defining a name again replaces the earlier place.
  std::map<std::string, std::pair<SectionId, uint32_t>> symbols;

  // Call it just before writing the bytes it names, as it records the section's current size.
  void define(const std::string& name, SectionId sec) { symbols[name] = {sec, static_cast<uint32_t>(s[sec].size())}; }

  // --- code -------------------------------------------------------------------------------
  // The frame's routines, in the push-argument style of a compiler for this calling convention.
  void services_into_eax(Blob& c) {
    // Reads the second word of ImportTable, which is zero in the file, so a routine that uses it
    // can run only after the services' address has been stored there.
    c.u8(0xA1);  // mov eax, [ImportTable.services]
    c.addr("ImportTable", 4);
  }
  // push offset symbol. Each push of the mouse list is named ("push_mouse_list_1", ...) so
  // that tests can hide the list from a reader of the code.
  int mouse_pushes = 0;
  void push_addr(Blob& c, const char* symbol) {
    // The name marks the 0x68 opcode, so the address operand is one byte further on. gauge_install
    // makes pushes 1 and 2, gauge_kill makes push 3.
    if (std::string(symbol) == "mouse_list") define("push_mouse_list_" + std::to_string(++mouse_pushes), kText);
    c.u8(0x68);
    c.addr(symbol);
  }
  // Expects the services table in eax, so services_into_eax must come directly before it; a call
  // leaves its return value in eax, and the table has to be loaded again for the next one.
  void call_slot(Blob& c, uint32_t slot) {
    const uint32_t disp = 4 * slot;
    // The processor sign-extends an 8-bit displacement, so it reaches only 0x7C here: slot 31
    // gives 124 and the short form, slot 32 gives 128 and needs the long one.
    if (disp < 0x80) {
      c.bytes({0xFF, 0x50, static_cast<uint8_t>(disp)});  // call [eax+disp8]
    } else {
      c.bytes({0xFF, 0x90});  // call [eax+disp32]
      c.u32(disp);
    }
  }
  void code() {
    Blob& c = s[kText];
    define("entry", kText);
    // The DLL entry point: a nonzero result lets the load succeed, and ret 12 pops the three
    // arguments the loader passes.
    c.bytes({0xB8, 1, 0, 0, 0, 0xC2, 0x0C, 0x00});  // mov eax, 1; ret 12
    define("module_init", kText);
    c.u8(0xC3);
    define("module_deinit", kText);
    c.u8(0xC3);

    define("gauge_query", kText);
    services_into_eax(c);
    // Goes through edx to keep the services table in eax. The elements field points to top_list,
    // whose first word is the address of the background, and that is what gets pushed.
    c.bytes({0x8B, 0x15});  // mov edx, [GaugeHeader.elements]
    c.addr("GaugeHeader", offsetof(stored::GaugeHeader, elements));
    c.bytes({0xFF, 0x32});  // push dword [edx]
    call_slot(c, kElementsQuery);
    c.u8(0xC3);

    define("gauge_install", kText);
    // Read before anything else is pushed, while the argument is still at esp+4. Arguments go on
    // the stack last to first, so the background is the first one the service sees.
    c.bytes({0xFF, 0x74, 0x24, 0x04});  // push dword [esp+4]: the install argument
    push_addr(c, "background");
    services_into_eax(c);
    call_slot(c, kElementsInstall);
    // host_image is zero in the file and is read here only after the install call above; moving
    // this load before that call would push 0 + 4.
    c.u8(0xA1);  // mov eax, [background.host_image]
    c.addr("background", offsetof(stored::StaticImageElement, host_image));
    c.bytes({0x83, 0xC0, 0x04, 0x50});  // add eax, 4; push eax
    push_addr(c, "GaugeHeader");
    push_addr(c, "mouse_list");
    services_into_eax(c);
    call_slot(c, kMouseRectsInstall);
    push_addr(c, "GaugeHeader");
    push_addr(c, "mouse_list");
    services_into_eax(c);
    call_slot(c, kMouseRectsRegister);
    // Pops the routine's own argument. Nothing cleans up after the service calls, so each service
    // must pop what was pushed for it.
    c.bytes({0xC2, 0x04, 0x00});

    const std::pair<const char*, uint32_t> simple[] = {
        {"gauge_initialize", kElementsInitialize}, {"gauge_update", kElementsUpdate}, {"gauge_draw", kElementsDraw}};
    for (auto [name, slot] : simple) {
      define(name, kText);
      push_addr(c, "background");
      services_into_eax(c);
      call_slot(c, slot);
      c.u8(0xC3);
    }
    define("gauge_generate", kText);
    c.bytes({0xFF, 0x74, 0x24, 0x04});
    push_addr(c, "background");
    services_into_eax(c);
    call_slot(c, kElementsGenerate);
    c.bytes({0xC2, 0x04, 0x00});

    // Takes things down in the reverse order of gauge_install: the mouse list first, then the
    // elements.
    define("gauge_kill", kText);
    push_addr(c, "GaugeHeader");
    push_addr(c, "mouse_list");
    services_into_eax(c);
    call_slot(c, kMouseRectsUnregister);
    push_addr(c, "background");
    services_into_eax(c);
    call_slot(c, kElementsKill);
    c.u8(0xC3);

    define("value_callback", kText);
    // Copied as it stands, so the bytes must contain their own return; without one, execution
    // would run on into whatever follows in .text.
    c.bytes(o.value_callback);

    // records() leaves out the string element under the same option, so nothing refers to the
    // missing text_callback.
    if (!o.string_element) return;
    // Writes "0" into the host's buffer and returns the value it was given.
    define("text_callback", kText);
    c.u8(0xA1);  // mov eax, [string.text_buffer]
    c.addr("string", offsetof(stored::StringElement, text_buffer));
    c.bytes({0xC6, 0x00, '0', 0xC6, 0x40, 0x01, 0x00});  // mov byte [eax], '0'; mov byte [eax+1], 0
    // The double argument is returned on the floating-point stack and its eight bytes are popped.
    c.bytes({0xDD, 0x44, 0x24, 0x04, 0xC2, 0x08, 0x00});  // fld qword [esp+4]; ret 8
  }

  // The export directory: ImportTable and Linkage by name and ordinal.
  void exports() {
    Blob& c = s[kText];
    c.align_to(4);
    define("export_directory", kText);
    const uint32_t n = o.export_linkage ? 2 : 1;
    c.zeros(12);
    c.rva("export_dll_name");
    c.u32(1);  // ordinal base
    c.u32(n), c.u32(n);
    c.rva("export_addresses"), c.rva("export_names"), c.rva("export_ordinals");
    const char* at_ordinal[2] = {"ImportTable", "Linkage"};
    if (o.swap_export_ordinals) std::swap(at_ordinal[0], at_ordinal[1]);
    define("export_addresses", kText);
    // This table is in ordinal order, while the name table below is in alphabetical order;
    // export_ordinals links the two.
    for (uint32_t i = 0; i < n; ++i) c.rva(at_ordinal[i]);
    // Names sorted, each with the index of its ordinal.
    std::vector<std::pair<std::string, uint16_t>> names;
    for (uint16_t i = 0; i < n; ++i) names.push_back({at_ordinal[i], i});
    // The loader may search names by bisection, so they must be sorted. With the ordinals swapped,
    // ImportTable still comes first but carries index 1, and Linkage carries 0.
    std::sort(names.begin(), names.end());
    define("export_names", kText);
    for (auto& [name, index] : names) c.rva("export_name_" + name);
    define("export_ordinals", kText);
    // Indexes into export_addresses, counted from 0, without the ordinal base of 1.
    for (auto& [name, index] : names) c.u16(index);
    for (auto& [name, index] : names) {
      define("export_name_" + name, kText);
      c.text(name), c.u8(0);
    }
    define("export_dll_name", kText);
    c.text(o.name + ".gau"), c.u8(0);
    // Ends the range given in the data directory. The strings above lie inside it, the gauge names
    // below outside.
    define("export_directory_end", kText);
    if (!o.second_gauge.empty()) {
      define("name2", kText);
      c.text(o.second_gauge), c.u8(0);
    }
    // The gauge name ends the section, so that without its zero byte it runs to the end.
    define("name", kText);
    c.text(o.name);
    // Without this byte the section's virtual size ends on the name's last character. In the file,
    // zero padding still follows unless the size is an exact multiple of 0x200.
    if (o.name_terminated) c.u8(0);
  }

  // --- records ----------------------------------------------------------------------------
  void header(Blob& d, uint32_t kind, uint32_t bitmap, int32_t x, int32_t y, const char* children,
              const char* failures, uint32_t flags) {
    // Writes the 60 bytes each element starts with; the caller appends the fields of its kind. The
    // layout must agree with the stored:: records, whose offsetof values the code section uses.
    d.u32(kind), d.u32(bitmap), d.i32(x), d.i32(y);
    d.zeros(16);
    d.addr("GaugeHeader");
    d.u32(0);
    // A null list is written as a plain zero with no reference. A relocation on it would turn it
    // into a nonzero pointer when the module loads at another base.
    children ? d.addr(children) : d.u32(0);
    failures ? d.addr(failures) : d.u32(0);
    d.u32(flags);
    d.zeros(8);
  }
  void var(Blob& d, uint32_t token) {
    // 28 bytes in all. The default value callback loads the double at offset 12, which falls in
    // these zeros, so it returns 0 until something fills the value in.
    d.u32(token);
    d.zeros(24);
  }
  void children_list(Blob& d) {
    define("children", kData);
    // The string must be skipped when absent: a reference to an undefined symbol makes
    // build_module throw.
    for (const char* c : {"icon", "slider", "string", "moving_image"})
      if (o.string_element || c != std::string("string")) d.addr(c);
    d.u32(0);
  }
  void failure_list(Blob& d) {
    define("failures", kData);
    d.u32(1), d.u32(3), d.zeros(16);
  }
  void mouse_list(Blob& d) {
    define("mouse_list", kData);
    // No end marker is added: the list ends only if the option's own entries include one, which
    // lets a test leave it out. The callback is written as a plain number and is not relocated.
    for (const stored::MouseRect& m : o.mouse_list) {
      d.u32(m.kind), d.i32(m.box.x), d.i32(m.box.y), d.i32(m.box.width), d.i32(m.box.height);
      d.i32(m.cursor), d.u32(m.help_id), d.u32(m.mouse_flags), d.u32(m.event_id), d.u32(m.mouse_callback), d.u32(m.host_0);
    }
  }

  void records() {
    Blob& d = s[kData];
    define("ImportTable", kData);
    d.u32(kImportPanelServices), d.u32(0), d.u32(0), d.u32(0);
    define("Linkage", kData);
    // The gauge headers form a list that ends with a zero word, so a second gauge is one more
    // address before it.
    d.u32(kLinkageId), d.addr("module_init"), d.addr("module_deinit"), d.zeros(12), d.addr("GaugeHeader");
    if (!o.second_gauge.empty()) d.addr("GaugeHeader2");
    d.u32(0);
    for (const char* h : {"GaugeHeader", "GaugeHeader2"}) {
      if (h == std::string("GaugeHeader2") && o.second_gauge.empty()) break;
      define(h, kData);
      // Both headers share the element list and the routines; only the name differs.
      d.u32(kGaugeVersion), d.addr(h == std::string("GaugeHeader") ? "name" : "name2"), d.addr("top_list");
      for (const char* r : {"gauge_query", "gauge_install", "gauge_initialize", "gauge_update", "gauge_generate",
                            "gauge_draw", "gauge_kill"})
        d.addr(r);
      d.u32(0), d.u32(159), d.zeros(40);
    }
    define("top_list", kData);
    d.addr("background"), d.u32(0);

    define("background", kData);
    header(d, kStaticImage, 0x1000, 0, 0, "children", nullptr, 0x5);
    d.zeros(20);  // host_image and four host words

    define("icon", kData);
    header(d, kIcon, 0x2000, 4, 4, nullptr, "failures", 0x6);
    var(d, 130);
    d.addr("value_callback");
    d.zeros(20), d.u32(2), d.zeros(20);

    define("slider", kData);
    header(d, kSlider, 0x3000, 20, 4, nullptr, nullptr, 0x7);
    var(d, 312), d.u32(0), d.f64(0.5), d.u32(0);
    var(d, 0), d.u32(0), d.f64(0.0), d.u32(0), d.zeros(20);

    if (o.string_element) {
      define("string", kData);
      header(d, kString, kNoBitmap, 2, 14, nullptr, nullptr, 0x6);
      var(d, 319), var(d, 0);
      d.zeros(64);
      d.addr("text_callback"), d.u32(0), d.u32(0), d.u32(20), d.u32(8), d.zeros(8);
      d.u32(0xff00), d.u32(0), d.u32(0x8000), d.zeros(28);
      // The font name fills a fixed field of 32 bytes: 5 letters and 27 zeros.
      d.text("Arial"), d.zeros(32 - 5);
      d.u32(400), d.u32(1), d.u32(37), d.u32(3), d.zeros(16);
    }

    define("moving_image", kData);
    header(d, kMovingImage, 0x4000, 8, 16, nullptr, nullptr, 0x3);
    var(d, 46), d.addr("value_callback"), d.f64(0.0), d.f64(360.0), d.u32(0);
    var(d, 0), d.addr("value_callback"), d.f64(0.0), d.f64(0.0), d.u32(0);
    d.zeros(84);

    // The list chosen by `last` is held back until imports and TLS data are written, so that it
    // closes the section and, if unterminated, runs into the section's end instead of another
    // record. Any other value of `last` writes all three here.
    if (o.last != "children") children_list(d);
    if (o.last != "failures") failure_list(d);
    if (o.last != "mouse_list") mouse_list(d);

    if (!o.imports.empty()) imports(d);
    if (o.tls) {
      define("tls_directory", kData);
      // TLS directories hold absolute addresses, hence addr and not rva. The data range is four
      // bytes long, and the callback list is only its ending zero.
      d.addr("tls_data"), d.addr("tls_data", 4), d.addr("tls_index"), d.addr("tls_callbacks"), d.u32(0), d.u32(0);
      define("tls_data", kData);
      d.u32(0);
      define("tls_index", kData);
      d.u32(0);
      define("tls_callbacks", kData);
      d.u32(0);
    }
    if (o.last == "children") children_list(d);
    if (o.last == "failures") failure_list(d);
    if (o.last == "mouse_list") mouse_list(d);
  }

  void imports(Blob& d) {
    std::vector<std::string> dlls;
    // Gathers libraries in order of first appearance, since each needs just one descriptor however
    // many functions it supplies.
    for (auto& [dll, fn] : o.imports)
      if (std::find(dlls.begin(), dlls.end(), dll) == dlls.end()) dlls.push_back(dll);
    define("import_directory", kData);
    for (size_t i = 0; i < dlls.size(); ++i) {
      const std::string n = std::to_string(i);
      d.rva("import_lookup_" + n), d.u32(0), d.u32(0), d.rva("import_dll_" + n), d.rva("import_iat_" + n);
    }
    // An all-zero descriptor ends the directory.
    d.zeros(20);
    for (size_t i = 0; i < dlls.size(); ++i) {
      const std::string n = std::to_string(i);
      // Both tables start out the same: the loader overwrites the address table with function
      // addresses, while the lookup table keeps the names.
      for (const char* table : {"import_lookup_", "import_iat_"}) {
        define(table + n, kData);
        // Names are numbered over the whole option list, not per library: for imports A.f, B.g,
        // A.h, library A gets names 0 and 2, and B gets name 1.
        for (size_t k = 0; k < o.imports.size(); ++k)
          if (o.imports[k].first == dlls[i]) d.rva("import_name_" + std::to_string(k));
        d.u32(0);
      }
    }
    for (size_t k = 0; k < o.imports.size(); ++k) {
      define("import_name_" + std::to_string(k), kData);
      d.u16(0), d.text(o.imports[k].second), d.u8(0);
      d.align_to(2);
    }
    for (size_t i = 0; i < dlls.size(); ++i) {
      define("import_dll_" + std::to_string(i), kData);
      d.text(dlls[i]), d.u8(0);
    }
    // Brings the section back to four-byte alignment after the strings, for the records that may
    // follow.
    d.align_to(4);
  }

  // --- resources --------------------------------------------------------------------------
  static std::vector<uint8_t> dib(const Bitmap& bm) {
    Blob p;
    p.u32(40), p.i32(bm.width), p.i32(bm.height), p.u16(1), p.u16(bm.header_bits ? bm.header_bits : bm.bits);
    // Rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes and a stride of 16. It uses
    // the stored depth, so header_bits changes only what the header claims.
    const uint32_t stride = align(static_cast<uint32_t>(bm.width * bm.bits / 8), 4);
    const uint32_t colours = bm.bits == 8 ? bm.palette : 0;
    p.u32(0), p.u32(stride * bm.height), p.u32(0), p.u32(0), p.u32(colours), p.u32(0);
    // Entries are blue, green, red and a zero byte, so colour 0 is pure red and colour 255 is
    // cyan.
    for (uint32_t i = 0; i < colours; ++i) p.bytes({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 0});
    for (int y = 0; y < bm.height; ++y) {
      for (int x = 0; x < bm.width; ++x) {
        // A picture of stripes in the first 16 colours, never pure black.
        const uint8_t v = static_cast<uint8_t>(1 + (x + y) % 15);
        if (bm.bits == 8) p.u8(v);
        else p.bytes({v, static_cast<uint8_t>(v * 8), 200});
      }
      p.align_to(4);
    }
    return p.b;
  }

  // A version block: length, value length, type, UTF-16 key, value, children, each 4-aligned.
  static std::vector<uint8_t> version_block(const std::string& key, uint16_t type, const std::vector<uint8_t>& value,
                                            uint16_t value_length, const std::vector<std::vector<uint8_t>>& children) {
    Blob b;
    b.u16(0), b.u16(value_length), b.u16(type);
    for (char c : key) b.u16(static_cast<uint8_t>(c));
    b.u16(0);
    b.align_to(4);
    b.bytes(value);
    for (auto& c : children) {
      b.align_to(4);
      b.bytes(c);
    }
    // The length is known only now. put32 writes four bytes, so the value length in the upper half
    // is written again with it; the block must stay below 64 KB or its size would spill into that
    // half.
    b.put32(0, static_cast<uint32_t>(b.size()) | (uint32_t{value_length} << 16));
    return b.b;
  }
  static std::vector<uint8_t> version_string(const std::string& key, const std::string& value) {
    Blob v;
    for (char c : value) v.u16(static_cast<uint8_t>(c));
    v.u16(0);
    // For text the value length counts UTF-16 units with the final zero, not bytes: "1.0.0" gives
    // 6, though it takes 12 bytes.
    return version_block(key, 1, v.b, static_cast<uint16_t>(value.size() + 1), {});
  }
  static std::vector<uint8_t> version_resource() {
    Blob fixed;
    fixed.u32(0xFEEF04BD), fixed.u32(0x00010000);
    fixed.u32(0x00010000), fixed.u32(0), fixed.u32(0x00010000), fixed.u32(0);  // 1.0.0.0 twice
    fixed.u32(0x3F), fixed.u32(0), fixed.u32(0x4), fixed.u32(0x2), fixed.u32(0), fixed.u32(0), fixed.u32(0);
    auto table = version_block("040904b0", 1, {}, 0,
                               {version_string("FileVersion", "1.0.0"), version_string("ProductVersion", "1.0.0"),
                                version_string("FileDescription", "Test gauge")});
    auto strings = version_block("StringFileInfo", 1, {}, 0, {table});
    return version_block("VS_VERSION_INFO", 0, fixed.b, static_cast<uint16_t>(fixed.size()), {strings});
  }

  void resources() {
    Blob& r = s[kRsrc];
    struct Res {
      uint32_t type, id;
      std::vector<uint8_t> data;
    };
    std::vector<Res> all;
    for (const Bitmap& bm : o.bitmaps) all.push_back({2, bm.id, dib(bm)});
    if (o.version) all.push_back({16, 1, version_resource()});
    // Resource directories must list their ids in ascending order, and the type list below drops
    // only adjacent duplicates, so it needs equal types side by side.
    std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return std::pair(a.type, a.id) < std::pair(b.type, b.id); });
    std::vector<uint32_t> types;
    for (auto& x : all)
      if (types.empty() || types.back() != x.type) types.push_back(x.type);
    const auto dir = [&](uint16_t entries) {
      r.zeros(12), r.u16(0), r.u16(entries);
    };
    // Sizes first: root, one id directory per type, one language directory per resource.
    const uint32_t root = 16 + 8 * static_cast<uint32_t>(types.size());
    std::vector<uint32_t> type_dir;
    uint32_t at = root;
    for (uint32_t t : types) {
      type_dir.push_back(at);
      at += 16 + 8 * static_cast<uint32_t>(std::count_if(all.begin(), all.end(), [&](auto& x) { return x.type == t; }));
    }
    // With the default bitmaps and the version resource, the root takes 32 bytes, the id
    // directories 64 and 24, so language directories start at 120, data entries at 288 and data at
    // 400.
    const uint32_t lang_dirs = at, entries = lang_dirs + 24 * static_cast<uint32_t>(all.size());
    uint32_t data = entries + 16 * static_cast<uint32_t>(all.size());
    std::vector<uint32_t> data_at;
    for (auto& x : all) {
      data_at.push_back(data);
      data = align(data + static_cast<uint32_t>(x.data.size()), 8);
    }
    dir(static_cast<uint16_t>(types.size()));
    // The high bit says that the offset leads to another directory. These offsets count from the
    // start of the section.
    for (size_t i = 0; i < types.size(); ++i) r.u32(types[i]), r.u32(0x80000000u | type_dir[i]);
    for (uint32_t t : types) {
      dir(static_cast<uint16_t>(std::count_if(all.begin(), all.end(), [&](auto& x) { return x.type == t; })));
      for (size_t i = 0; i < all.size(); ++i)
        if (all[i].type == t) r.u32(all[i].id), r.u32(0x80000000u | (lang_dirs + 24 * static_cast<uint32_t>(i)));
    }
    // Without the high bit the offset leads to a data entry, which ends the descent.
    for (size_t i = 0; i < all.size(); ++i) dir(1), r.u32(0x409), r.u32(entries + 16 * static_cast<uint32_t>(i));
    for (size_t i = 0; i < all.size(); ++i) {
      // Unlike the directory offsets, this is an image-relative address, so it goes through the
      // "rsrc" symbol that build_module adds.
      r.rva("rsrc", data_at[i]);
      r.u32(static_cast<uint32_t>(all[i].data.size())), r.u32(0), r.u32(0);
    }
    for (auto& x : all) {
      // Must pad just as the data_at computation did, or the entries would point beside their
      // data.
      r.align_to(8);
      r.bytes(x.data);
    }
  }
};

}  // namespace

std::vector<Bitmap> ModuleOptions::default_bitmaps() {
  // The ids include the bitmap numbers that records() gives to the background, icon, slider and
  // moving image.
  return {{0x1000, 32, 24, 8}, {0x2000, 8, 8, 8},  {0x2003, 8, 8, 8},
          {0x3000, 4, 4, 8},   {0x4000, 64, 8, 8}, {0x4003, 16, 8, 24}};
}

std::vector<stored::MouseRect> ModuleOptions::default_mouse_list() {
  return {
      {kMouseParent, {0, 0, 0, 0}, kNoCursor, 0, 0, 0, 0, 0},
      {kMouseChild, {4, 4, 8, 8}, kHandCursor, 0, kMouseLeftClick, 0x101bf, 0, 0},
      {kMouseEndOfParent, {0, 0, 0, 0}, kNoCursor, 0, 0, 0, 0, 0},
      {kMouseEndOfList, {0, 0, 0, 0}, kNoCursor, 0, 0, 0, 0, 0},
  };
}

size_t SyntheticModule::file_offset(uint32_t address) const {
  // An address below the base wraps to a very large value, which then falls in no section.
  const uint32_t rva = address - image_base;
  for (const SectionInfo& s : sections)
    if (rva >= s.rva && rva - s.rva < s.raw_size) return s.raw_offset + (rva - s.rva);
  throw std::out_of_range("no section holds address in the file");
}

// Only the first byte's section is looked up; the other three are merely kept within the file. A
// word that has a relocation is still adjusted at load, whatever is written here.
void SyntheticModule::set32(uint32_t address, uint32_t value) {
  const size_t at = file_offset(address);
  for (int i = 0; i < 4; ++i) file.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

void SyntheticModule::set8(uint32_t address, uint8_t value) { file.at(file_offset(address)) = value; }

uint32_t SyntheticModule::get32(uint32_t address) const {
  const size_t at = file_offset(address);
  // The top byte is widened before the shift, so that a value of 0x80 or more does not reach the
  // sign bit of an int.
  return file.at(at) | file.at(at + 1) << 8 | file.at(at + 2) << 16 | static_cast<uint32_t>(file.at(at + 3)) << 24;
}

SyntheticModule build_module(const ModuleOptions& o) {
  Builder b{o};
  // exports() must follow code(), because it ends .text with the gauge name.
  b.code();
  b.exports();
  b.records();
  b.resources();

  // Section addresses, then every reference resolved; the absolute ones become relocations.
  const char* names[kSectionCount] = {".text", ".data", ".rsrc"};
  // The write flag covers all of .data, ImportTable included.
  const uint32_t flags[kSectionCount] = {0x60000020, o.records_writable ? 0xC0000040u : 0x40000040u, 0x40000040};
  uint32_t rva[kSectionCount];
  uint32_t next = kSectionAlignment;
  for (int i = 0; i < kSectionCount; ++i) {
    rva[i] = next;
    next = align(next + static_cast<uint32_t>(std::max<size_t>(b.s[i].size(), 1)), kSectionAlignment);
  }
  b.symbols["rsrc"] = {kRsrc, 0};
  const auto symbol_rva = [&](const std::string& name) {
    auto it = b.symbols.find(name);
    if (it == b.symbols.end()) throw std::logic_error("module builder: no symbol " + name);
    return rva[it->second.first] + it->second.second;
  };
  std::vector<uint32_t> relocs;
  for (int i = 0; i < kSectionCount; ++i)
    for (const Blob::Ref& ref : b.s[i].refs) {
      const uint32_t target = symbol_rva(ref.symbol) + ref.addend;
      // While .text fits in one page, .data starts at 0x2000, so a reference to ImportTable + 4
      // becomes 0x10002004, or 0x2004 if image-relative.
      b.s[i].put32(ref.at, ref.rva ? target : kImageBase + target);
      if (!ref.rva) relocs.push_back(rva[i] + static_cast<uint32_t>(ref.at));
    }
  std::sort(relocs.begin(), relocs.end());
  Blob reloc;
  for (size_t i = 0; o.relocations && i < relocs.size();) {
    // One block per 4 KB page, which relies on the sites being sorted. A site at 0x1001 goes into
    // the block for 0x1000 as entry 0x3001: type 3, a full 32-bit address, and offset 1.
    const uint32_t page = relocs[i] & ~0xFFFu;
    const size_t start = reloc.size();
    reloc.u32(page), reloc.u32(0);
    size_t n = 0;
    for (; i < relocs.size() && (relocs[i] & ~0xFFFu) == page; ++i, ++n) reloc.u16(static_cast<uint16_t>(0x3000 | (relocs[i] & 0xFFF)));
    // A zero entry evens out an odd count, so that the next block starts on a four-byte boundary.
    if (n % 2) reloc.u16(0);
    reloc.put32(start + 4, static_cast<uint32_t>(reloc.size() - start));
  }
  const uint32_t reloc_rva = next;
  const bool has_reloc = reloc.size() > 0;
  const uint32_t image_size = has_reloc ? align(reloc_rva + static_cast<uint32_t>(reloc.size()), kSectionAlignment) : next;
  const int nsections = kSectionCount + (has_reloc ? 1 : 0);

  SyntheticModule m;
  m.image_base = kImageBase;
  for (auto& [name, where] : b.symbols) m.va[name] = kImageBase + rva[where.first] + where.second;

  Blob f;
  // DOS header: 'MZ' and the offset of the PE header.
  f.text("MZ"), f.zeros(0x3C - 2), f.u32(kPeHeader);
  // The explicit length keeps the two zero bytes, at which the string would otherwise stop.
  f.text(std::string("PE\0\0", 4));
  f.u16(0x14C), f.u16(static_cast<uint16_t>(nsections)), f.u32(0), f.u32(0), f.u32(0), f.u16(224);
  f.u16(0x2102);  // executable image, 32-bit machine, DLL
  // Optional header.
  uint32_t raw[kSectionCount + 1], raw_at[kSectionCount + 1];
  uint32_t file_at = kHeadersSize;
  for (int i = 0; i < nsections; ++i) {
    const size_t size = i < kSectionCount ? b.s[i].size() : reloc.size();
    raw[i] = align(static_cast<uint32_t>(size), kFileAlignment);
    raw_at[i] = file_at;
    file_at += raw[i];
  }
  f.u16(0x10B), f.u8(2), f.u8(38);
  f.u32(raw[kText]), f.u32(raw[kData] + raw[kRsrc] + (has_reloc ? raw[kSectionCount] : 0)), f.u32(0);
  f.u32(symbol_rva("entry")), f.u32(rva[kText]), f.u32(rva[kData]);
  f.u32(kImageBase), f.u32(kSectionAlignment), f.u32(kFileAlignment);
  f.u16(o.os_major), f.u16(o.os_minor), f.u16(1), f.u16(0), f.u16(o.subsystem_major), f.u16(o.subsystem_minor);
  f.u32(0), f.u32(image_size), f.u32(kHeadersSize), f.u32(0), f.u16(2), f.u16(0);
  f.u32(0x200000), f.u32(0x1000), f.u32(0x100000), f.u32(0x1000), f.u32(0), f.u32(16);
  // Entries are identified by position alone, so exactly 16 must be written, in the standard
  // order, to match the count above.
  const auto directory = [&](uint32_t at, uint32_t size) { f.u32(at), f.u32(size); };
  directory(symbol_rva("export_directory"), symbol_rva("export_directory_end") - symbol_rva("export_directory"));
  if (o.imports.empty()) directory(0, 0);
  else directory(symbol_rva("import_directory"), 20);
  directory(rva[kRsrc], static_cast<uint32_t>(b.s[kRsrc].size()));
  directory(0, 0), directory(0, 0);
  directory(has_reloc ? reloc_rva : 0, static_cast<uint32_t>(reloc.size()));
  directory(0, 0), directory(0, 0), directory(0, 0);
  if (o.tls) directory(symbol_rva("tls_directory"), 24);
  else directory(0, 0);
  for (int i = 10; i < 16; ++i) directory(0, 0);
  // Section table.
  for (int i = 0; i < nsections; ++i) {
    const std::string name = i < kSectionCount ? names[i] : ".reloc";
    const uint32_t vsize = static_cast<uint32_t>(i < kSectionCount ? b.s[i].size() : reloc.size());
    const uint32_t at = i < kSectionCount ? rva[i] : reloc_rva;
    f.text(name), f.zeros(8 - name.size());
    f.u32(vsize), f.u32(at), f.u32(raw[i]), f.u32(raw_at[i]), f.zeros(12);
    f.u32(i < kSectionCount ? flags[i] : 0x42000040);
    m.sections.push_back({name, at, vsize, raw_at[i], raw[i]});
  }
  // The headers take 472 bytes with four sections, which leaves 40 of the 512, room for one more
  // section header. Beyond that the subtraction would wrap to a huge count.
  f.zeros(kHeadersSize - f.size());
  // Same order and padding as the raw_at computation, so each section lands at the offset its
  // header names.
  for (int i = 0; i < nsections; ++i) {
    f.bytes(i < kSectionCount ? b.s[i].b : reloc.b);
    f.align_to(kFileAlignment);
  }
  m.file = std::move(f.b);
  return m;
}

}  // namespace zel::test
