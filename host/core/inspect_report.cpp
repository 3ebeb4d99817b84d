// What `gaugehost inspect` shows: the records of a module file as a Json value.
#include "module_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "image.h"
#include "known_names.h"
#include "record_table.h"
#include "version_info.h"

namespace zel::host {
namespace {

// Only the text form shows the hexadecimal mark; in the JSON form an address is a plain decimal
// number, so 0x1000 is written there as 4096.
Json addr(uint32_t va) { return Json::hex_number(va); }
Json num(int64_t v) { return Json::number(v); }

// The span looks at `t` itself and copies nothing, so `t` must outlive it; a temporary would be
// gone after the full expression that made it.
template <class T>
std::span<const uint8_t> bytes_of(const T& t) {
  return {reinterpret_cast<const uint8_t*>(&t), sizeof t};
}

// `token_name` is set only where the set's facts name the token, so a reader of the report must
// take the key as optional.
Json var_json(const stored::ModuleVar& v) {
  Json j = Json::object();
  j.set("token", num(v.token));
  if (const char* name = token_name(v.token)) j.set("token_name", Json::text(name));
  j.set("value", Json::real(v.value));
  return j;
}

// A missing right keeps its place as '-', so the text is three characters long: "r-x" for a
// section that can be read and executed but not written.
std::string section_flags(const Section& s) {
  std::string f;
  f += s.characteristics & pe::kSectionRead ? 'r' : '-';
  f += s.writable() ? 'w' : '-';
  f += s.executable() ? 'x' : '-';
  return f;
}

Json pe_json(const PeImage& pe) {
  Json j = Json::object();
  j.set("machine", Json::hex_number(pe.machine));
  j.set("characteristics", Json::hex_number(pe.characteristics));
  j.set("image_base", addr(pe.image_base));
  j.set("size_of_image", Json::hex_number(pe.size_of_image));
  // An entry RVA of 0 stands for no entry point and is shown as 0, not as the image base. With a
  // base of 0x10000000, an RVA of 0x1200 gives 0x10001200.
  j.set("entry_point", addr(pe.entry_rva ? static_cast<uint32_t>(pe.image_base + pe.entry_rva) : 0));
  j.set("os_version", Json::text(std::to_string(pe.os_major) + "." + std::to_string(pe.os_minor)));
  j.set("subsystem", num(pe.subsystem));
  j.set("subsystem_version", Json::text(std::to_string(pe.subsystem_major) + "." + std::to_string(pe.subsystem_minor)));
  // `set` and `add` return a reference into a vector that the next `set` or `add` on the same
  // parent may reallocate. Each list is therefore filled completely before the next key is set on
  // `j`, and each `o` before the next entry is added.
  Json& sections = j.set("sections", Json::array());
  for (const Section& s : pe.sections) {
    Json& o = sections.add(Json::object());
    o.set("name", Json::text(s.name));
    o.set("address", addr(static_cast<uint32_t>(pe.image_base + s.virtual_address)));
    o.set("virtual_size", Json::hex_number(s.virtual_size));
    o.set("file_offset", Json::hex_number(s.raw_offset));
    o.set("raw_size", Json::hex_number(s.raw_size));
    o.set("flags", Json::text(section_flags(s)));
  }
  Json& exports = j.set("exports", Json::array());
  for (const Export& e : pe.exports) {
    Json& o = exports.add(Json::object());
    o.set("ordinal", num(e.ordinal));
    o.set("name", Json::text(e.name));
    o.set("address", addr(static_cast<uint32_t>(pe.image_base + e.rva)));
  }
  Json& imports = j.set("imports", Json::array());
  for (const ImportedDll& d : pe.imports) {
    Json& o = imports.add(Json::object());
    o.set("dll", Json::text(d.dll));
    Json& fs = o.set("functions", Json::array());
    for (const std::string& f : d.functions) fs.add(Json::text(f));
  }
  j.set("relocations", num(static_cast<int64_t>(pe.relocations.size())));
  // Only the presence of the directory is reported: a nonzero RVA means that the image has one.
  j.set("tls", Json::boolean(pe.directory(pe::kTlsDirectory).rva != 0));
  return j;
}

// Sets into `j` the fields of `record`, read as `bytes`, that inspect shows, by the record's rows
// and in their order: every field but the host's and reserved words, and a nested element header
// (shown by itself). A name and a gauge list are shown as the walk read them, from `r`.
void set_fields(Json& j, std::string_view record, std::span<const uint8_t> bytes, const ModuleRecords& r) {
  const uint8_t* b = bytes.data();
  for (const FieldRow& f : fields_of(record)) {
    const std::string name(f.name);
    switch (f.is) {
      case FieldIs::words:
      case FieldIs::header:
      // A box field adds no key here either; the boxes in the report are written by mouse_json.
      case FieldIs::box:
        break;
      case FieldIs::number:
      case FieldIs::picture_count:
        j.set(name, num(field_word(b, f)));
        break;
      case FieldIs::signed_number:
        // The cast to a signed 32-bit value comes before the widening to 64 bits, so the word
        // 0xffffffff shows as -1.
        j.set(name, num(static_cast<int32_t>(field_word(b, f))));
        break;
      case FieldIs::hex:
        j.set(name, Json::hex_number(field_word(b, f)));
        break;
      case FieldIs::real:
        j.set(name, Json::real(field_real(b, f)));
        break;
      case FieldIs::address:
      case FieldIs::host_record:
      case FieldIs::routine:
      case FieldIs::value_callback:
      case FieldIs::value_callback_or_null:
      case FieldIs::text_callback:
      case FieldIs::child_list:
      case FieldIs::failure_list:
        // Only the pointer is shown for these kinds, with 0 for null. What a child or failure list
        // holds is added by element_json from the walked element.
        j.set(name, addr(field_word(b, f)));
        break;
      case FieldIs::text: {
        // The text ends at its first NUL, or fills the whole field where there is none: find then
        // returns the end, and nothing past the field is read.
        const auto text = bytes.subspan(f.offset, f.size);
        j.set(name, Json::text(std::string(text.begin(), std::find(text.begin(), text.end(), '\0'))));
        break;
      }
      case FieldIs::name:
        // The name is null where the walk read none. The pointer goes under a second key, the
        // field's name with "_address" added, so a missing name can still be traced to the address
        // it should have come from.
        j.set(name, r.name ? Json::text(*r.name) : Json{});
        j.set(name + "_address", addr(field_word(b, f)));
        break;
      case FieldIs::variable: {
        stored::ModuleVar v;
        // The value is copied out, not read through a cast pointer, because the field's bytes need
        // not be aligned for a ModuleVar.
        std::memcpy(&v, b + f.offset, sizeof v);
        j.set(name, var_json(v));
        break;
      }
      case FieldIs::gauge_list: {
        Json& gauges = j.set(name, Json::array());
        for (uint32_t g : r.gauges) gauges.add(addr(g));
        break;
      }
    }
  }
}

// Calls itself for the children, so the report nests as deep as the walked tree. `r` is passed
// down only for set_fields, which takes names and gauge lists from it.
Json element_json(const WalkedElement& e, const ModuleRecords& r) {
  Json j = Json::object();
  j.set("record", Json::text(e.record));
  j.set("address", addr(e.address));
  const auto& h = e.header;
  set_fields(j, "ElementHeader", bytes_of(h), r);
  // The fields of the element's own kind follow those of its header in the same object. An element
  // without a known kind or without bytes shows its header alone.
  if (e.kind && !e.bytes.empty()) set_fields(j, e.kind->record, e.bytes, r);
  // The key depends on the pointer, not on the entries: a list that is pointed to but has no
  // entries shows as [], and a null pointer gives no list at all. The children below follow the
  // same rule.
  if (h.failures) {
    Json& list = j.set("failure_list", Json::array());
    for (const FailurePair& p : e.failures) {
      Json& o = list.add(Json::object());
      o.set("failure", num(p.failure));
      o.set("action", num(p.action));
    }
  }
  Json& pictures = j.set("pictures", Json::array());
  // Picture k has the id bitmap_id + kPictureStep * k, summed in 64 bits so that a high id does
  // not wrap. The limit of 64 keeps a huge count from flooding the report: a count of 100 lists
  // the first 64.
  for (uint32_t k = 0; k < e.picture_count && k < 64; ++k)
    pictures.add(Json::hex_number(uint64_t{h.bitmap_id} + uint64_t{kPictureStep} * k));
  if (h.children) {
    Json& kids = j.set("child_list", Json::array());
    for (const WalkedElement& c : e.children) kids.add(element_json(c, r));
  }
  return j;
}

Json mouse_json(const MouseList& m) {
  Json j = Json::object();
  j.set("address", addr(m.address));
  j.set("found_in", Json::text(m.found_in));
  Json& entries = j.set("entries", Json::array());
  for (const auto& r : m.entries) {
    Json& o = entries.add(Json::object());
    o.set("kind", num(r.kind));
    const char* name = mouse_rect_kind_name(r.kind);
    // A kind without a name still shows its number under "kind", so "unknown" loses nothing.
    o.set("kind_name", Json::text(name ? name : "unknown"));
    Json& box = o.set("box", Json::array());
    for (int32_t v : {r.box.x, r.box.y, r.box.width, r.box.height}) box.add(num(v));
    o.set("cursor", num(r.cursor));
    o.set("help_id", Json::hex_number(r.help_id));
    // An id of 0 is not looked up, and an id the set does not know gives no name key. The event id
    // below is treated the same way.
    if (const char* help = r.help_id ? help_name(r.help_id) : nullptr) o.set("help_name", Json::text(help));
    o.set("mouse_flags", Json::hex_number(r.mouse_flags));
    o.set("event_id", Json::hex_number(r.event_id));
    if (const char* event = r.event_id ? event_name(r.event_id) : nullptr) o.set("event_name", Json::text(event));
    o.set("mouse_callback", addr(r.mouse_callback));
  }
  return j;
}

std::string version_text(uint32_t ms, uint32_t ls) {
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xffff) + "." + std::to_string(ls >> 16) + "." +
         std::to_string(ls & 0xffff);
}

Json resource_json(const PeImage& pe, const Resource& r) {
  Json j = Json::object();
  j.set("type", num(r.type));
  j.set("type_name", Json::text(r.type == pe::kResourceBitmap    ? "bitmap"
                                : r.type == pe::kResourceVersion ? "version"
                                                                 : "type " + std::to_string(r.type)));
  j.set("id", Json::hex_number(r.id));
  j.set("language", Json::hex_number(r.language));
  if (r.named) j.set("named", Json::boolean(true));
  j.set("size", num(r.size));
  // A resource that cannot be read costs only its own details: the keys set so far stay, "error"
  // is added, and the caller goes on to the next resource.
  try {
    if (r.type == pe::kResourceBitmap && !r.named) {
      const DibHeader d = read_dib_header(pe.resource_data(r));  // the header alone: no pixels to decode
      j.set("width", num(d.width));
      j.set("height", num(d.height));
      j.set("bits_per_pixel", num(d.bits_per_pixel));
      if (d.bits_per_pixel == 8) j.set("palette_entries", num(d.palette_entries));
    } else if (r.type == pe::kResourceVersion) {
      const VersionInfo v = read_version_info(pe.resource_data(r));
      j.set("file_version", Json::text(version_text(v.file_version_ms, v.file_version_ls)));
      j.set("product_version", Json::text(version_text(v.product_version_ms, v.product_version_ls)));
      Json& strings = j.set("strings", Json::object());
      for (auto& [k, s] : v.strings) strings.set(k, Json::text(s));
    }
  } catch (const FormatError& e) {
    j.set("error", Json::text(e.what()));
  }
  return j;
}

}  // namespace

Json inspect_module(const std::string& file_name, std::span<const uint8_t> file) {
  // Parsing stands outside the try below, so a FormatError from it leaves this function and there
  // is no report at all; a failed walk still gives one.
  const PeImage pe = PeImage::parse({file.begin(), file.end()});
  Json root = Json::object();
  root.set("schema", Json::text("gaugehost-inspect/1"));
  root.set("file", Json::text(file_name));
  root.set("pe", pe_json(pe));
  Findings findings;
  // Declared outside the try so that the report can go on after a failed walk. `r` is assigned
  // only when walk_records returns, so after a throw it is still empty: the record keys are left
  // out, "elements" is [] and "mouse_list" is null.
  ModuleRecords r;
  try {
    // The sum is made in 64 bits, since in 32 it would wrap and pass. An image may end exactly at
    // the limit: base 0xfff00000 with size 0x100000 is accepted, and one byte more is refused.
    if (uint64_t{pe.image_base} + pe.size_of_image > 0x100000000ull)
      throw FormatError("the image runs past the 32-bit address space");
    r = walk_records(pe, findings);
  } catch (const FormatError& e) {
    root.set("walk_error", Json::text(e.what()));
  }
  // Runs whether or not the walk threw, and before the findings are counted for "walk_findings".
  findings.finish();
  if (r.linkage) {
    Json& l = root.set("linkage", Json::object());
    l.set("address", addr(r.linkage_address));
    set_fields(l, "Linkage", bytes_of(*r.linkage), r);
  }
  if (r.import_table) {
    Json& t = root.set("import_table", Json::object());
    t.set("address", addr(r.import_table_address));
    set_fields(t, "ImportTable", bytes_of(*r.import_table), r);
  }
  if (r.header) {
    Json& g = root.set("gauge_header", Json::object());
    g.set("address", addr(r.header_address));
    set_fields(g, "GaugeHeader", bytes_of(*r.header), r);
  }
  Json& elements = root.set("elements", Json::array());
  for (const WalkedElement& e : r.elements) elements.add(element_json(e, r));
  // This key is present in every report, null where there is no list, unlike the linkage, import
  // table and gauge header, whose keys are left out.
  root.set("mouse_list", r.mouse_list ? mouse_json(*r.mouse_list) : Json{});
  Json& resources = root.set("resources", Json::array());
  for (const Resource& res : pe.resources) resources.add(resource_json(pe, res));
  root.set("walk_findings", num(static_cast<int64_t>(findings.list().size())));
  return root;
}

}  // namespace zel::host
