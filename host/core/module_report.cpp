/*
 * Builds reports on gauge modules and renders them. inspect_module parses a PE file, walks its
 * records and gathers the result in one Json tree, which to_json or to_text writes out; the two
 * writers share the scalar helpers but lay values out differently. The check functions take
 * FileReports that already hold their findings and turn them into text, JSON or JUnit XML, with
 * the fail_on threshold deciding what counts as a failure. No state is kept between calls.
 */
#include "module_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "image.h"
#include "version_info.h"

namespace zel::host {

// JSON has no number for NaN or the infinities, so they become strings here, and the text form
// shows them in quotes too.
Json Json::real(double v) {
  if (std::isnan(v)) return text("NaN");
  if (std::isinf(v)) return text(v > 0 ? "Infinity" : "-Infinity");
  Json j = of(Real);
  j.d = v;
  return j;
}

// A linear scan in which keys[i] names values[i], so the two must stay in step. The first match
// wins, and a missing key throws.
const Json& Json::at(const std::string& key) const {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return values[i];
  throw std::out_of_range("no field " + key);
}

Json Json::text(std::string v) {
  Json j = of(String);
  j.s = std::move(v);
  return j;
}

namespace {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        // Bytes outside printable ASCII are shown as the Latin-1 characters they would be.
        if (c < 0x20 || c >= 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Gives a value without members as a string. for_text selects the form for people, where a
// positive Int marked hex is shown in hexadecimal; JSON has no such numbers, so write_json passes
// false. Arrays and objects give an empty string, so callers must rule them out first.
std::string scalar(const Json& v, bool for_text) {
  switch (v.kind) {
    case Json::Null: return "null";
    case Json::Bool: return v.b ? "true" : "false";
    case Json::Int:
      if (for_text && v.hex && v.i > 0) return hex(static_cast<uint64_t>(v.i));
      return std::to_string(v.i);
    case Json::Real: {
      // Without a precision, to_chars writes the shortest digits that read back as the same
      // double. That takes at most 24 characters, so the buffer is large enough. It writes no
      // terminator, hence the length from r.ptr.
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, v.d);
      return std::string(buf, r.ptr);
    }
    case Json::String: return quoted(v.s);
    default: return "";
  }
}

bool is_scalar(const Json& v) { return v.kind != Json::Array && v.kind != Json::Object; }
// Tells whether a value can go on one line. Array entries must be scalars, while an object's
// fields may also be arrays of scalars: {a: 1, b: [1, 2]} passes, an object within an object does
// not. Empty ones pass.
bool all_scalar(const Json& v) {
  for (auto& i : v.items)
    if (!is_scalar(i)) return false;
  for (const Json& f : v.values)
    if (!is_scalar(f) && !(f.kind == Json::Array && all_scalar(f))) return false;
  return true;
}

// Appends v as indented JSON. The opening bracket goes where the caller left off, after a key or
// padding, so it gets no indent of its own; members stand at indent + 2 and the closing bracket at
// indent. Arrays of scalars stay on one line however long they are.
void write_json(std::string& out, const Json& v, int indent) {
  const std::string pad(indent + 2, ' '), end_pad(indent, ' ');
  if (v.kind == Json::Array) {
    if (v.items.empty()) {
      out += "[]";
      return;
    }
    if (all_scalar(v)) {
      out += "[";
      for (size_t i = 0; i < v.items.size(); ++i) out += (i ? ", " : "") + scalar(v.items[i], false);
      out += "]";
      return;
    }
    out += "[\n";
    for (size_t i = 0; i < v.items.size(); ++i) {
      out += pad;
      write_json(out, v.items[i], indent + 2);
      out += i + 1 < v.items.size() ? ",\n" : "\n";
    }
    out += end_pad + "]";
  } else if (v.kind == Json::Object) {
    if (v.keys.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    for (size_t i = 0; i < v.keys.size(); ++i) {
      out += pad + quoted(v.keys[i]) + ": ";
      write_json(out, v.values[i], indent + 2);
      out += i + 1 < v.keys.size() ? ",\n" : "\n";
    }
    out += end_pad + "}";
  } else {
    out += scalar(v, false);
  }
}

// One line: "a: 1, b: [1, 2]" for an object of scalars, "[1, 2]" for an array of them.
std::string one_line(const Json& v) {
  // An object comes out without braces, which write_text_value adds. Array entries go straight to
  // scalar, so they need to be scalars themselves.
  std::string out;
  if (v.kind == Json::Array) {
    out = "[";
    for (size_t i = 0; i < v.items.size(); ++i) out += (i ? ", " : "") + scalar(v.items[i], true);
    return out + "]";
  }
  for (size_t i = 0; i < v.keys.size(); ++i)
    out += (i ? ", " : "") + v.keys[i] + ": " + (is_scalar(v.values[i]) ? scalar(v.values[i], true) : one_line(v.values[i]));
  return out;
}

constexpr size_t kLineWidth = 150;

void write_text(std::string& out, const Json& v, int indent);

// Writes one field of an object. An array of scalars follows its key whatever its length, an
// object of scalars only if it is short enough. Other values go below the key, two columns deeper,
// through write_text, which calls back here for nested fields.
void write_text_value(std::string& out, const std::string& key, const Json& v, int indent) {
  const std::string pad(indent, ' ');
  if (is_scalar(v)) {
    out += pad + key + ": " + scalar(v, true) + "\n";
  } else if ((v.kind == Json::Array && all_scalar(v)) ||
             (v.kind == Json::Object && all_scalar(v) && one_line(v).size() + indent + key.size() < kLineWidth)) {
    out += pad + key + ": " + (v.kind == Json::Object ? "{" + one_line(v) + "}" : one_line(v)) + "\n";
  } else {
    out += pad + key + ":" + (v.kind == Json::Array && v.items.empty() ? " []" : "") + "\n";
    write_text(out, v, indent + 2);
  }
}

void write_text(std::string& out, const Json& v, int indent) {
  const std::string pad(indent, ' ');
  if (v.kind == Json::Object) {
    for (size_t i = 0; i < v.keys.size(); ++i) write_text_value(out, v.keys[i], v.values[i], indent);
  } else if (v.kind == Json::Array) {
    // The entries of a list are all on one line each, or all spread over lines.
    bool inline_all = true;
    // The 2 is the width of the leading dash and space. At indent 2 an entry of 146 characters
    // still fits the limit of 150, and one of 147 spreads the whole list.
    for (const Json& item : v.items)
      inline_all = inline_all && item.kind == Json::Object && all_scalar(item) && one_line(item).size() + indent + 2 <= kLineWidth;
    for (const Json& item : v.items) {
      if (inline_all) {
        out += pad + "- " + one_line(item) + "\n";
      } else if (item.kind == Json::Object) {
        // The fields are written at indent + 2 into a string of their own, so the two spaces to be
        // replaced by the dash lie at position indent and the fields stay in one column.
        std::string inner;
        write_text(inner, item, indent + 2);
        inner.replace(indent, 2, "- ");  // the first field's line opens the entry
        out += inner;
      } else {
        out += pad + "- " + (is_scalar(item) ? scalar(item, true) : one_line(item)) + "\n";
      }
    }
  }
}

// --- inspect --------------------------------------------------------------------------------

Json addr(uint32_t va) { return Json::hex_number(va); }
Json num(int64_t v) { return Json::number(v); }

Json var_json(const stored::ModuleVar& v) {
  Json j = Json::object();
  j.set("token", num(v.token));
  j.set("value", Json::real(v.value));
  return j;
}

// Three places in fixed order: readable code gives r-x, writable data rw-. Bit 0x40000000 is the
// PE flag for a readable section.
std::string section_flags(const Section& s) {
  std::string f;
  f += s.characteristics & 0x40000000u ? 'r' : '-';
  f += s.writable() ? 'w' : '-';
  f += s.executable() ? 'x' : '-';
  return f;
}

// Lists what the PE headers and tables say, with RVAs turned into addresses at the preferred base.
// The sums are cut to 32 bits, and inspect_module tests whether the image fits in that range only
// after this call.
Json pe_json(const PeImage& pe) {
  Json j = Json::object();
  j.set("machine", Json::hex_number(pe.machine));
  j.set("characteristics", Json::hex_number(pe.characteristics));
  j.set("image_base", addr(pe.image_base));
  j.set("size_of_image", Json::hex_number(pe.size_of_image));
  // An RVA of 0 means no entry point and is shown as 0, not as the image base.
  j.set("entry_point", addr(pe.entry_rva ? static_cast<uint32_t>(pe.image_base + pe.entry_rva) : 0));
  j.set("os_version", Json::text(std::to_string(pe.os_major) + "." + std::to_string(pe.os_minor)));
  j.set("subsystem", num(pe.subsystem));
  j.set("subsystem_version", Json::text(std::to_string(pe.subsystem_major) + "." + std::to_string(pe.subsystem_minor)));
  // set and add return the stored value, which is then filled in place. Finish with such a
  // reference before giving its parent another member, since a growing container may move what it
  // holds.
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
  // Directory 9 is the TLS directory of the PE format.
  j.set("tls", Json::boolean(pe.directory(9).rva != 0));
  return j;
}

// Shows one element and, by recursion, its children. The header fields appear for every element;
// the rest depends on which optional parts the walker filled in, so a reader of the output must
// expect absent fields, not nulls.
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
    // The name may fill its fixed-size array without a terminator, so the search is bounded by the
    // end of the array.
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
  // The list depends on the pointer, not on what was read: no list means a null pointer, an empty
  // list a pointer that led to no pairs. child_list below works the same way.
  if (h.failures) {
    Json& list = j.set("failure_list", Json::array());
    for (const FailurePair& p : e.failures) {
      Json& o = list.add(Json::object());
      o.set("failure", num(p.failure));
      o.set("action", num(p.action));
    }
  }
  // Picture ids go up in steps of 3: bitmap_id 0x100 with three pictures gives 0x100, 0x103 and
  // 0x106. At most 64 are listed, which bounds the output for a huge count, and the sum is made in
  // 64 bits so that a high id does not wrap.
  Json& pictures = j.set("pictures", Json::array());
  for (uint32_t k = 0; k < e.picture_count && k < 64; ++k) pictures.add(Json::hex_number(uint64_t{h.bitmap_id} + 3ull * k));
  if (h.children) {
    Json& kids = j.set("child_list", Json::array());
    for (const WalkedElement& c : e.children) kids.add(element_json(c));
  }
  return j;
}

// Shows the entries in list order without judging their nesting, which is the work of
// mouse_list_problems. A kind without a name is shown as unknown beside its number.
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
    o.set("mouse_flags", Json::hex_number(r.mouse_flags));
    o.set("event_id", Json::hex_number(r.event_id));
    o.set("mouse_callback", addr(r.mouse_callback));
  }
  return j;
}

// Each 16-bit half is one part of the version, the high half first: ms 0x000a0002 and ls
// 0x00010005 give 10.2.1.5.
std::string version_text(uint32_t ms, uint32_t ls) {
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xffff) + "." + std::to_string(ls >> 16) + "." +
         std::to_string(ls & 0xffff);
}

// Types 2 and 16 are the Windows numbers for bitmaps and version information. The type, id and
// size are set before the data is read, so they appear even where it cannot be decoded.
Json resource_json(const PeImage& pe, const Resource& r) {
  Json j = Json::object();
  j.set("type", num(r.type));
  j.set("type_name", Json::text(r.type == 2 ? "bitmap" : r.type == 16 ? "version" : "type " + std::to_string(r.type)));
  j.set("id", Json::hex_number(r.id));
  j.set("language", Json::hex_number(r.language));
  if (r.named) j.set("named", Json::boolean(true));
  j.set("size", num(r.size));
  // A malformed resource affects its own entry alone: fields already set stay, an error field is
  // added, and the caller goes on to the next resource. Exceptions other than FormatError pass
  // through.
  try {
    if (r.type == 2 && !r.named) {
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

// write_json leaves the final newline to its caller, while write_text ends its own lines, so
// to_text adds none.
std::string to_json(const Json& v) {
  std::string out;
  write_json(out, v, 0);
  return out + "\n";
}

std::string to_text(const Json& v) {
  std::string out;
  write_text(out, v, 0);
  return out;
}

// Parsing stands outside the try block, so its FormatError reaches the caller. Trouble in the walk
// still leaves a report with the PE tables and the resources.
Json inspect_module(const std::string& file_name, std::span<const uint8_t> file) {
  const PeImage pe = PeImage::parse({file.begin(), file.end()});
  Json root = Json::object();
  root.set("schema", Json::text("gaugehost-inspect/1"));
  root.set("file", Json::text(file_name));
  root.set("pe", pe_json(pe));
  Findings findings;
  // If the walk throws, this keeps its empty state: linkage, import_table and gauge_header are
  // left out, elements is an empty array, mouse_list is null, and walk_error says why.
  ModuleRecords r;
  try {
    // Added in 64 bits, as a 32-bit sum could wrap and pass. An image that ends exactly at 4 GiB
    // is accepted: base 0xffff0000 and size 0x10000 give 0x100000000, which is not greater.
    if (uint64_t{pe.image_base} + pe.size_of_image > 0x100000000ull)
      throw FormatError("the image runs past the 32-bit address space");
    r = walk_records(pe, findings);
  } catch (const FormatError& e) {
    root.set("walk_error", Json::text(e.what()));
  }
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
  Json& elements = root.set("elements", Json::array());
  for (const WalkedElement& e : r.elements) elements.add(element_json(e));
  root.set("mouse_list", r.mouse_list ? mouse_json(*r.mouse_list) : Json{});
  Json& resources = root.set("resources", Json::array());
  for (const Resource& res : pe.resources) resources.add(resource_json(pe, res));
  root.set("walk_findings", num(static_cast<int64_t>(findings.list().size())));
  return root;
}

// --- check ----------------------------------------------------------------------------------

int check_exit_status(const std::vector<FileReport>& reports, Severity fail_on) {
  // An unreadable file returns 2 at once and so outranks a 1 from an earlier file. The comparison
  // relies on Severity rising from note through warning to error.
  int status = 0;
  for (const FileReport& r : reports) {
    if (!r.readable) return 2;
    for (const Finding& f : r.findings)
      if (f.check->severity >= fail_on) status = 1;
  }
  return status;
}

namespace {

// Joins the known parts of a place with commas: record MouseRect 3 without an address, at offset 4
// in field box, gives "MouseRect 3, byte 4 (box)". Offset 0 without a field is left out, and a
// place with nothing set gives an empty string, which check_text tests before it adds a colon.
std::string where_text(const Place& p) {
  std::string s = p.record;
  if (p.address) s += " at " + hex(*p.address);
  if (!p.field.empty() || p.offset) {
    s += s.empty() ? "" : ", ";
    s += "byte " + std::to_string(p.offset);
    if (!p.field.empty()) s += " (" + p.field + ")";
  }
  if (p.file_offset) s += (s.empty() ? "" : ", ") + std::string("file offset ") + hex(*p.file_offset);
  return s;
}

// Indexed by the value of Severity: 0 for notes, 1 for warnings, 2 for errors. A further severity
// would need a larger array here and changes wherever n[0] to n[2] are read.
std::array<size_t, 3> counts(const std::vector<Finding>& findings) {
  std::array<size_t, 3> n{};
  for (const Finding& f : findings) ++n[static_cast<int>(f.check->severity)];
  return n;
}

std::string plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// Makes a string fit for XML text and for attributes in double quotes, so an apostrophe needs no
// escape. XML 1.0 does not allow control characters such as 0x01 even as references, so they
// become question marks. Replacement goes by byte: a two-byte UTF-8 letter gives two question
// marks.
std::string xml(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c < 0x20 && c != '\n' && c != '\t') out += '?';
        else if (c >= 0x80) out += '?';  // names from the file are not UTF-8
        else out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string check_text(const FileReport& r) {
  if (!r.readable) return r.file + ": cannot be read: " + r.error + "\n";
  std::string out;
  for (const Finding& f : r.findings) {
    out += r.file + ": " + severity_name(f.check->severity) + " [" + f.check->id + "] ";
    const std::string where = where_text(f.where);
    if (!where.empty()) out += where + ": ";
    out += f.message + "\n";
  }
  const auto n = counts(r.findings);
  if (r.findings.empty())
    out += r.file + ": no findings\n";
  else
    out += r.file + ": " + plural(n[2], "error") + ", " + plural(n[1], "warning") + ", " + plural(n[0], "note") +
           " (gaugehost check --explain ID says what one means)\n";
  return out;
}

// The exit status covers all files together, the counts one file each. An unreadable file gets its
// findings and counts fields too, so a program can read them without testing readable first.
std::string check_json(const std::vector<FileReport>& reports, Severity fail_on) {
  Json root = Json::object();
  root.set("schema", Json::text("gaugehost-check/1"));
  root.set("fail_on", Json::text(severity_name(fail_on)));
  root.set("exit_status", Json::number(check_exit_status(reports, fail_on)));
  Json& files = root.set("files", Json::array());
  for (const FileReport& r : reports) {
    Json& o = files.add(Json::object());
    o.set("file", Json::text(r.file));
    o.set("readable", Json::boolean(r.readable));
    if (!r.readable) o.set("error", Json::text(r.error));
    Json& list = o.set("findings", Json::array());
    for (const Finding& f : r.findings) {
      Json& j = list.add(Json::object());
      j.set("id", Json::text(f.check->id));
      j.set("severity", Json::text(severity_name(f.check->severity)));
      j.set("title", Json::text(f.check->title));
      j.set("record", Json::text(f.where.record));
      j.set("address", f.where.address ? Json::number(*f.where.address) : Json{});
      j.set("offset", Json::number(f.where.offset));
      j.set("field", Json::text(f.where.field));
      j.set("file_offset", f.where.file_offset ? Json::number(static_cast<int64_t>(*f.where.file_offset)) : Json{});
      j.set("message", Json::text(f.message));
    }
    const auto n = counts(r.findings);
    Json& c = o.set("counts", Json::object());
    c.set("error", Json::number(static_cast<int64_t>(n[2])));
    c.set("warning", Json::number(static_cast<int64_t>(n[1])));
    c.set("note", Json::number(static_cast<int64_t>(n[0])));
  }
  return to_json(root);
}

// Writes a suite for each file and in it a test case for each check, passing ones included. Three
// findings of one check make one failure with three lines. The suites are built first because the
// opening tag before them carries the totals.
std::string check_junit(const std::vector<FileReport>& reports, Severity fail_on, bool ran) {
  std::string suites;
  size_t tests = 0, failures = 0, errors = 0;
  for (const FileReport& r : reports) {
    std::string cases;
    size_t n = 0, failed = 0, errored = 0;
    if (!r.readable) {
      ++n, ++errored;
      cases += "    <testcase classname=\"" + xml(r.file) + "\" name=\"read the file\">\n      <error message=\"" +
               xml(r.error) + "\"/>\n    </testcase>\n";
    }
    for (const CheckInfo& c : all_checks()) {
      // The errored case above stands for the whole file; listing the checks as well would show
      // them as passed.
      if (!r.readable) break;
      // Checks whose id starts with "run." are left out when ran is false, since an empty case
      // would read as a pass.
      if (!ran && std::string_view(c.id).substr(0, 4) == "run.") continue;
      ++n;
      // Severity belongs to the check, so its lines all land in one of these two strings: a
      // failure at or above fail_on, otherwise the output of a passing case.
      std::string failure_lines, note_lines;
      for (const Finding& f : r.findings) {
        // Compares addresses, not ids: a finding must point at the entry in the table that
        // all_checks returns, and a copy of it would match no case.
        if (f.check != &c) continue;
        const std::string line = where_text(f.where) + (f.where.record.empty() ? "" : ": ") + f.message + "\n";
        (c.severity >= fail_on ? failure_lines : note_lines) += line;
      }
      cases += "    <testcase classname=\"" + xml(r.file) + "\" name=\"" + xml(std::string(c.id) + ": " + c.title) + "\"";
      if (failure_lines.empty() && note_lines.empty()) {
        cases += "/>\n";
        continue;
      }
      cases += ">\n";
      if (!failure_lines.empty()) {
        ++failed;
        cases += "      <failure type=\"" + std::string(severity_name(c.severity)) + "\" message=\"" + xml(c.title) + "\">" +
                 xml(failure_lines) + "</failure>\n";
      }
      if (!note_lines.empty()) cases += "      <system-out>" + xml(note_lines) + "</system-out>\n";
      cases += "    </testcase>\n";
    }
    tests += n, failures += failed, errors += errored;
    suites += "  <testsuite name=\"" + xml(r.file) + "\" tests=\"" + std::to_string(n) + "\" failures=\"" +
              std::to_string(failed) + "\" errors=\"" + std::to_string(errored) + "\">\n" + cases + "  </testsuite>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"gaugehost check\" tests=\"" +
         std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
         "\">\n" + suites + "</testsuites>\n";
}

std::string explain(const CheckInfo& c) {
  // The explanation, wrapped at 80 columns.
  std::string out = std::string(c.id) + " (" + severity_name(c.severity) + "): " + c.title + "\n\n";
  std::string line;
  std::string_view text = c.explanation;
  // Fills each line as far as it goes: 75 characters take a 4-letter word, making 80, but not a
  // 5-letter one. A word longer than 80 is not split and gets its own line. The last line is added
  // by the return.
  while (!text.empty()) {
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    if (!line.empty() && line.size() + 1 + word.size() > 80) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
    // The last word needs its own case: npos + 1 wraps to 0, so substr would give the same text
    // again and the loop would not end.
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
  }
  return out + line + "\n";
}

}  // namespace zel::host
