// What `gaugehost inspect` shows: the records of a module file as a Json value.
#include "module_report.h"

#include <algorithm>
#include <cstdio>

#include "image.h"
#include "known_names.h"
#include "version_info.h"

namespace zel::host {
namespace {

// Being hex numbers, addresses read as hexadecimal in the text form but stay plain integers in
// JSON: 0x10001000 is written there as 268439552. A zero address shows as 0 in both.
Json addr(uint32_t va) { return Json::hex_number(va); }
Json num(int64_t v) { return Json::number(v); }

// The name is added only for a token in the known table, so readers must treat "token_name" as
// optional: token 83 gets "heading, degrees", token 12 gets the number alone.
Json var_json(const stored::ModuleVar& v) {
  Json j = Json::object();
  j.set("token", num(v.token));
  if (const char* name = token_name(v.token)) j.set("token_name", Json::text(name));
  j.set("value", Json::real(v.value));
  return j;
}

// The mask is the PE section flag for readable memory. A section that can be read and executed but
// not written gives "r-x".
std::string section_flags(const Section& s) {
  std::string f;
  f += s.characteristics & 0x40000000u ? 'r' : '-';
  f += s.writable() ? 'w' : '-';
  f += s.executable() ? 'x' : '-';
  return f;
}

// Addresses here are the image base plus the relative address, as if the module were loaded where
// it asks to be. Each list reference returned by `j.set` points into the vector of values inside
// `j`, so a list must be filled before the next `j.set`, which may move that storage.
Json pe_json(const PeImage& pe) {
  Json j = Json::object();
  j.set("machine", Json::hex_number(pe.machine));
  j.set("characteristics", Json::hex_number(pe.characteristics));
  j.set("image_base", addr(pe.image_base));
  j.set("size_of_image", Json::hex_number(pe.size_of_image));
  // A zero entry_rva means the module has no entry point. It is shown as 0, because adding the
  // base would make it look like an entry at the very start of the image.
  j.set("entry_point", addr(pe.entry_rva ? static_cast<uint32_t>(pe.image_base + pe.entry_rva) : 0));
  j.set("os_version", Json::text(std::to_string(pe.os_major) + "." + std::to_string(pe.os_minor)));
  j.set("subsystem", num(pe.subsystem));
  j.set("subsystem_version", Json::text(std::to_string(pe.subsystem_major) + "." + std::to_string(pe.subsystem_minor)));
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
  // Data directory 9 of a PE file is the thread-local storage directory; a zero address there
  // means the module has none.
  j.set("tls", Json::boolean(pe.directory(9).rva != 0));
  return j;
}

// Header fields come first for every element, then the fields of whichever kind-specific records
// the walker filled in, then the lists. Children are written by the same function, so the output
// nests as deeply as the walked tree.
Json element_json(const WalkedElement& e) {
  Json j = Json::object();
  j.set("record", Json::text(e.record));
  j.set("address", addr(e.address));
  const auto& h = e.header;
  j.set("kind", num(h.kind));
  j.set("bitmap_id", Json::hex_number(h.bitmap_id));
  j.set("x", num(h.x));
  j.set("y", num(h.y));
  j.set("gauge", addr(h.gauge));
  j.set("children", addr(h.children));
  j.set("failures", addr(h.failures));
  j.set("image_flags", Json::hex_number(h.image_flags));
  if (e.static_image) j.set("host_image", addr(e.static_image->host_image));
  if (const auto& i = e.icon) {
    j.set("var", var_json(i->var));
    j.set("value_callback", addr(i->value_callback));
    j.set("picture_count", num(i->picture_count));
  }
  if (const auto& s = e.slider) {
    j.set("x_var", var_json(s->x_var));
    j.set("x_scale", Json::real(s->x_scale));
    j.set("y_var", var_json(s->y_var));
    j.set("y_scale", Json::real(s->y_scale));
  }
  if (const auto& s = e.string) {
    j.set("var1", var_json(s->var1));
    j.set("var2", var_json(s->var2));
    j.set("text_callback", addr(s->text_callback));
    j.set("box_width", num(s->box_width));
    j.set("box_height", num(s->box_height));
    j.set("colour1", Json::hex_number(s->colour1));
    j.set("colour2", Json::hex_number(s->colour2));
    j.set("colour3", Json::hex_number(s->colour3));
    // The font name is a fixed-size array that may be full, with no terminating zero. Searching
    // within its bounds stops at the first zero or at the array's end, so nothing beyond it is
    // read.
    const auto* end = std::find(std::begin(s->font_name), std::end(s->font_name), '\0');
    j.set("font_name", Json::text(std::string(std::begin(s->font_name), end)));
    j.set("font_weight", num(s->font_weight));
    j.set("host_number_284", num(s->host_number_284));
    j.set("host_number_288", num(s->host_number_288));
    j.set("host_number_292", num(s->host_number_292));
  }
  if (const auto& m = e.moving_image) {
    j.set("x_var", var_json(m->x_var));
    j.set("x_callback", addr(m->x_callback));
    j.set("x_low", Json::real(m->x_low));
    j.set("x_high", Json::real(m->x_high));
    j.set("y_var", var_json(m->y_var));
    j.set("y_callback", addr(m->y_callback));
    j.set("y_low", Json::real(m->y_low));
    j.set("y_high", Json::real(m->y_high));
  }
  // The list appears whenever the header points at one, even if no pairs were read from it, so an
  // empty "failure_list" differs from a missing one.
  if (h.failures) {
    Json& list = j.set("failure_list", Json::array());
    for (const FailurePair& p : e.failures) {
      Json& o = list.add(Json::object());
      o.set("failure", num(p.failure));
      o.set("action", num(p.action));
    }
  }
  Json& pictures = j.set("pictures", Json::array());
  // Picture ids step by three from the element's own id: with bitmap_id 0x100 and three pictures
  // the list is 0x100, 0x103, 0x106. The sum is made in 64 bits so it can't wrap to a small id,
  // and at most 64 ids are listed however large the count is.
  for (uint32_t k = 0; k < e.picture_count && k < 64; ++k) pictures.add(Json::hex_number(uint64_t{h.bitmap_id} + 3ull * k));
  if (h.children) {
    Json& kids = j.set("child_list", Json::array());
    for (const WalkedElement& c : e.children) kids.add(element_json(c));
  }
  return j;
}

// Unlike the names of help ids and events, which are left out when not known, "kind_name" is
// present in every entry and falls back to "unknown".
Json mouse_json(const MouseList& m) {
  Json j = Json::object();
  j.set("address", addr(m.address));
  j.set("found_in", Json::text(m.found_in));
  Json& entries = j.set("entries", Json::array());
  for (const auto& r : m.entries) {
    Json& o = entries.add(Json::object());
    o.set("kind", num(r.kind));
    const char* name = mouse_rect_kind_name(r.kind);
    o.set("kind_name", Json::text(name ? name : "unknown"));
    Json& box = o.set("box", Json::array());
    for (int32_t v : {r.box.x, r.box.y, r.box.width, r.box.height}) box.add(num(v));
    o.set("cursor", num(r.cursor));
    o.set("help_id", Json::hex_number(r.help_id));
    // A zero id is not looked up at all; the same goes for event_id below. The number itself is
    // still written, so a missing name never hides the stored value.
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
  j.set("type_name", Json::text(r.type == 2 ? "bitmap" : r.type == 16 ? "version" : "type " + std::to_string(r.type)));
  j.set("id", Json::hex_number(r.id));
  j.set("language", Json::hex_number(r.language));
  if (r.named) j.set("named", Json::boolean(true));
  j.set("size", num(r.size));
  // A resource that can't be read gets an "error" field beside its type, id and size, and the
  // exception goes no further, so the other resources are still listed.
  try {
    if (r.type == 2 && !r.named) {
      // The header is read and checked in full before any field is set, so a bad bitmap shows its
      // error without half of its dimensions.
      const DibHeader d = read_dib_header(pe.resource_data(r));  // the header alone: no pixels to decode
      j.set("width", num(d.width));
      j.set("height", num(d.height));
      j.set("bits_per_pixel", num(d.bits_per_pixel));
      if (d.bits_per_pixel == 8) j.set("palette_entries", num(d.palette_entries));
    } else if (r.type == 16) {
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

// Parsing the PE headers happens outside the try block, so a file that fails there gives an
// exception and no report. Once the headers are read, a FormatError from the walk is kept as
// "walk_error", and the PE details and resources are still reported.
Json inspect_module(const std::string& file_name, std::span<const uint8_t> file) {
  const PeImage pe = PeImage::parse({file.begin(), file.end()});
  Json root = Json::object();
  root.set("schema", Json::text("gaugehost-inspect/1"));
  root.set("file", Json::text(file_name));
  root.set("pe", pe_json(pe));
  Findings findings;
  ModuleRecords r;
  try {
    // The sum is made in 64 bits because it could wrap in 32. A base of 0xffff0000 with size
    // 0x10000 ends exactly at the limit and passes; size 0x20000 is refused. The throw lands in
    // the catch below, and `r` then keeps its default state.
    if (uint64_t{pe.image_base} + pe.size_of_image > 0x100000000ull)
      throw FormatError("the image runs past the 32-bit address space");
    r = walk_records(pe, findings);
  } catch (const FormatError& e) {
    root.set("walk_error", Json::text(e.what()));
  }
  // This runs whether the walk succeeded or threw, and before the findings are counted at the end.
  findings.finish();
  if (r.linkage) {
    Json& l = root.set("linkage", Json::object());
    l.set("address", addr(r.linkage_address));
    l.set("id", Json::hex_number(r.linkage->id));
    l.set("module_init", addr(r.linkage->module_init));
    l.set("module_deinit", addr(r.linkage->module_deinit));
    Json& gauges = l.set("gauges", Json::array());
    for (uint32_t g : r.gauges) gauges.add(addr(g));
  }
  if (r.import_table) {
    Json& t = root.set("import_table", Json::object());
    t.set("address", addr(r.import_table_address));
    t.set("id", Json::hex_number(r.import_table->id));
    t.set("services", addr(r.import_table->services));
  }
  if (r.header) {
    const auto& h = *r.header;
    Json& g = root.set("gauge_header", Json::object());
    g.set("address", addr(r.header_address));
    g.set("version", num(h.version));
    // The name is null when the walk yielded none, while "name_address" still shows the pointer
    // stored in the header.
    g.set("name", r.name ? Json::text(*r.name) : Json{});
    g.set("name_address", addr(h.name));
    g.set("elements", addr(h.elements));
    g.set("query", addr(h.query));
    g.set("install", addr(h.install));
    g.set("initialize", addr(h.initialize));
    g.set("update", addr(h.update));
    g.set("generate", addr(h.generate));
    g.set("draw", addr(h.draw));
    g.set("kill", addr(h.kill));
    g.set("size", num(h.size));
  }
  // From here on the fields are written for every module, with an empty list or null where there
  // is nothing, unlike "linkage", "import_table" and "gauge_header", which are left out when not
  // found.
  Json& elements = root.set("elements", Json::array());
  for (const WalkedElement& e : r.elements) elements.add(element_json(e));
  root.set("mouse_list", r.mouse_list ? mouse_json(*r.mouse_list) : Json{});
  Json& resources = root.set("resources", Json::array());
  for (const Resource& res : pe.resources) resources.add(resource_json(pe, res));
  root.set("walk_findings", num(static_cast<int64_t>(findings.list().size())));
  return root;
}

}  // namespace zel::host
