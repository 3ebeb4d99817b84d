/*
 * Reads a gauge module's records straight out of its PE image, without running any of its code,
 * and adds a finding wherever the host would be misled or fault. The walk goes from two exports,
 * found by ordinal, to ImportTable and Linkage, then to one chosen GaugeHeader, its element tree
 * and last its mouse list. Each step takes its address from results the earlier steps left in one
 * shared ModuleRecords, so the order of the steps matters. An address is tested against the
 * image's sections before the bytes behind it are read; a failed test gives a finding and ends
 * that branch, while the rest of the walk goes on. The rows of the record table say which bytes
 * must be 0, which words are routines and which texts need a zero byte.
 */
#include "record_walker.h"

#include <algorithm>
#include <map>
#include <set>

#include "code_scan.h"
#include "element_kind_table.h"
#include "mouse_map.h"
#include "panel_services.h"

namespace zel::host {

// Null for a kind without a row in the kind table, so a caller must test the result before making
// a string of it.
const char* element_kind_name(uint32_t kind) {
  const ElementKindRow* row = element_kind_row(kind);
  return row ? row->record : nullptr;
}

namespace {

// Bytes of a record that belong to the host: 0 in the module's data.
struct HostRange {
  // Counted from the start of the outer record, also for a field that sits inside a nested
  // ModuleVar.
  uint32_t offset, size;
  std::string field;  // "host_0", "x_var.value"
};

// The host's fields of `record` by its rows, those of each ModuleVar in it included ("var.value");
// the ElementHeader that starts an element is left to its own check.
std::vector<HostRange> make_host_ranges(std::string_view record) {
  // One row can give a range for itself, for the host's fields nested in it, or none at all. The
  // offsets of nested fields are shifted to the outer record: a variable at offset 40 whose host
  // field lies at 8 gives a range at 48.
  std::vector<HostRange> out;
  for (const FieldRow& f : fields_of(record)) {
    if (f.owner == Owner::host) out.push_back({f.offset, f.size, std::string(f.name)});
    if (f.is == FieldIs::variable)
      for (const FieldRow& v : fields_of(nested_record(f.is)))
        if (v.owner == Owner::host)
          out.push_back({f.offset + v.offset, v.size, std::string(f.name) + "." + std::string(v.name)});
  }
  return out;
}

// Builds the ranges of all records on the first call and keeps them for the life of the program.
// The map is not changed afterwards, so the spans handed out, and the field names in them, stay
// valid.
std::span<const HostRange> host_ranges(std::string_view record) {
  static const std::map<std::string_view, std::vector<HostRange>> kByRecord = [] {
    std::map<std::string_view, std::vector<HostRange>> m;
    for (const RecordRow& r : kRecords) m[r.name] = make_host_ranges(r.name);
    return m;
  }();
  // Throws std::out_of_range for a name that has no row in kRecords, so callers must pass the
  // plain record name ("Linkage"), not a label with a role such as e.record.
  return kByRecord.at(record);
}

// "0, 2, 3, 4 and 5": the kinds of kElementKinds.
std::string known_kinds() {
  std::string out;
  // The first test wins, so a table of one row would give just its number. With five rows, row 0
  // gets no separator, rows 1 to 3 get ", " and row 4 gets " and ".
  for (size_t i = 0; i < std::size(kElementKinds); ++i)
    out += (i == 0 ? "" : i + 1 == std::size(kElementKinds) ? " and " : ", ") + std::to_string(kElementKinds[i].kind);
  return out;
}

// A view of the object's own bytes, not a copy: it must not outlive `t`. Offsets from the record
// table can index it because the stored structs are read from the image byte for byte.
template <class T>
std::span<const uint8_t> bytes_of(const T& t) {
  return {reinterpret_cast<const uint8_t*>(&t), sizeof t};
}

// Good for a single run(), which moves the collected records out. It keeps references to the image
// and the findings, so both must outlive it.
class Walker {
 public:
  Walker(const PeImage& pe, Findings& f, size_t gauge) : pe_(pe), f_(f), gauge_(gauge) {}

  ModuleRecords run() {
    // Without a usable export there is nothing to follow; the caller still gets the records with
    // whatever addresses were found.
    if (!find_exports()) return std::move(out_);
    walk_import_table();
    walk_linkage();
    // An index past the end of the list is no error: the header, elements and mouse list are then
    // left unread. gauge_names relies on this to count the gauges.
    if (gauge_ < out_.gauges.size()) walk_header(out_.gauges[gauge_]);
    return std::move(out_);
  }

 private:
  // --- where things are ---------------------------------------------------------------------

  const Section* section_of(uint32_t va) const { return pe_.section_of_va(va); }
  uint32_t left_in_section(uint32_t va) const { return pe_.left_in_section(va); }
  std::optional<uint64_t> file_offset(uint32_t va) const { return pe_.file_offset_of_va(va); }
  Place at(const std::string& record, uint32_t record_va, uint32_t offset, std::string field) const {
    return {record, record_va, offset, std::move(field), file_offset(record_va + offset)};
  }
  // The sum is made in 64 bits so that an image ending at the top of the address space does not
  // wrap: base 0xffff0000 with size 0x10000 ends at 0x100000000, not at 0.
  std::string image_range() const {
    return hex(pe_.image_base) + " to " + hex(uint64_t{pe_.image_base} + pe_.size_of_image);
  }

  // --- reading ------------------------------------------------------------------------------

  // Whether `n` bytes at `va`, which the field at `ref` names as `what`, lie in one section;
  // a finding if not.
  bool inside(uint32_t va, uint32_t n, const std::string& what, const Place& ref) {
    // A place inside a plain list has no field name, so the message then speaks of "the address".
    const std::string field = ref.field.empty() ? "the address" : ref.field;
    // Null gets a message of its own. Fields where null is allowed must be tested by the caller
    // before it comes here, as walk_element does for failures and children.
    if (va == 0) {
      f_.add("record.outside", ref, field + " of " + ref.record + " is null, but the host reads the " + what + " from it");
      return false;
    }
    const Section* s = section_of(va);
    if (!s) {
      f_.add("record.outside", ref,
             field + " of " + ref.record + " holds " + hex(va) + ", which lies in no section of the image (" +
                 image_range() + "); the host would read the " + what + " from there");
      return false;
    }
    // Compares the bytes left with the bytes needed instead of computing va + n, which could wrap
    // in 32 bits. A record of 40 bytes that starts 12 bytes before the section's end is reported
    // as running out after 12.
    const uint32_t left = left_in_section(va);
    if (left < n) {
      f_.add("record.outside", ref,
             "the " + what + " that " + field + " of " + ref.record + " names at " + hex(va) + " is " +
                 std::to_string(n) + " bytes long but runs past the end of section " + s->name + " after " +
                 std::to_string(left));
      return false;
    }
    return true;
  }

  // Reads the record T at `va`, named by the field at `ref`; checks that it is writable where
  // the host writes into it.
  template <class T>
  std::optional<T> read(uint32_t va, const std::string& record, const Place& ref, bool host_writes) {
    // Has to come first: it proves that sizeof(T) bytes can be read and that section_of below does
    // not return null.
    if (!inside(va, sizeof(T), record, ref)) return std::nullopt;
    const Section* s = section_of(va);
    // A finding but no reason to stop: the bytes can still be read, so the caller gets the record
    // and can check its contents.
    if (host_writes && !s->writable())
      f_.add("record.not-writable", at(record, va, 0, ""),
             "the " + record + " at " + hex(va) + " lies in section " + s->name +
                 ", which is not writable; the host writes its words there and would fault");
    return pe_.read_va<T>(va, record.c_str());
  }

  // Gives at most one finding for a record, listing all its nonzero ranges and placed at the first
  // of them. Each range must lie within `bytes`; the indexing below does not test it.
  void host_words(const std::string& record, uint32_t va, std::span<const uint8_t> bytes,
                  std::span<const HostRange> ranges) {
    std::string nonzero;
    uint32_t first = 0;
    const char* first_field = "";
    for (const HostRange& r : ranges) {
      bool zero = true;
      for (uint32_t i = 0; i < r.size; ++i) zero = zero && bytes[r.offset + i] == 0;
      if (zero) continue;
      // `nonzero` is still empty here only for the first range that fails. The pointer into its
      // name stays good because the ranges live in host_ranges' static map.
      if (nonzero.empty()) first = r.offset, first_field = r.field.c_str();
      nonzero += (nonzero.empty() ? "" : ", ") + std::string(r.field) + " (byte " + std::to_string(r.offset) + ")";
    }
    if (!nonzero.empty())
      f_.add("record.host-words", at(record, va, first, first_field),
             "the host's words of the " + record + " at " + hex(va) + " are not 0: " + nonzero);
  }

  // Reads the entries of `stride` bytes from `va` on, as far as its section goes, until
  // `is_end(entry_va)` says one ends the list: how many came before the end, and whether the
  // end was met inside the section.
  struct ToEnd {
    // The entry that ends the list is not counted.
    uint32_t count;
    bool ended;
  };
  // Calls is_end once for each entry in order, the ending one included, and stops there. The
  // callers use this to collect the entries from inside the predicate.
  template <class IsEnd>
  ToEnd read_to_end(uint32_t va, uint32_t stride, IsEnd is_end) const {
    // Only whole entries count: with 30 bytes left and a stride of 8, n is 3 and the last 6 bytes
    // are not looked at. This also keeps the reads in is_end inside the section.
    const uint32_t n = left_in_section(va) / stride;
    for (uint32_t i = 0; i < n; ++i)
      if (is_end(va + stride * i)) return {i, true};
    return {n, false};
  }

  // A list of 32-bit words ended by a zero word; its words up to the end.
  std::vector<uint32_t> word_list(uint32_t va, const std::string& what, const Place& ref, bool* ended = nullptr) {
    std::vector<uint32_t> out;
    // On this path `*ended` is not written, so a caller must set it to false beforehand; an
    // unreadable list then counts as one whose end was not met.
    if (!inside(va, 4, what, ref)) return out;
    const ToEnd r = read_to_end(va, 4, [&](uint32_t w) {
      const uint32_t word = pe_.read_va<uint32_t>(w, what.c_str());
      if (word) out.push_back(word);
      return word == 0;
    });
    // Lets the caller tell a complete list from one cut off by its section, since the words read
    // so far are returned in both cases.
    if (ended) *ended = r.ended;
    if (r.ended) return out;
    // Also the index of the first word that could not be read: after 5 entries the finding is
    // placed at offset 20 of the list.
    const uint32_t n = r.count;
    f_.add("list.unended", at(what, va, 4 * n, ""),
           "the " + what + " at " + hex(va) + " has no zero word before the end of section " + section_of(va)->name +
               " (" + std::to_string(n) + " entries read); the host would read on past it");
    return out;
  }

  // A zero-terminated name inside its section.
  std::optional<std::string> name_at(uint32_t va, const std::string& what, const Place& ref) {
    // One byte is enough to start with, as the length is not known yet; the scan below keeps to
    // the section.
    if (!inside(va, 1, what, ref)) return std::nullopt;
    std::string s;
    const ToEnd r = read_to_end(va, 1, [&](uint32_t c) {
      const char ch = static_cast<char>(pe_.read_va<uint8_t>(c, what.c_str()));
      if (ch) s.push_back(ch);
      return ch == 0;
    });
    if (r.ended) return s;
    const uint32_t n = r.count;
    f_.add("string.unended", ref,
           "the " + what + " at " + hex(va) + " has no zero byte before the end of section " + section_of(va)->name +
               " (" + std::to_string(n) + " characters); the host reads a name up to its zero byte");
    // A name without its end is dropped rather than returned in part, so a value from here is a
    // complete name.
    return std::nullopt;
  }

  // A routine that the host calls; null allowed only where `may_be_null`.
  void routine(const std::string& name, uint32_t va, const Place& ref, bool may_be_null = false) {
    // With may_be_null a null address is accepted silently and adds nothing to the routines.
    if (va == 0) {
      if (!may_be_null)
        f_.add("routine.address", ref, name + " is null, but the host calls it");
      return;
    }
    const Section* s = section_of(va);
    if (!s || !s->executable()) {
      f_.add("routine.address", ref,
             name + " is " + hex(va) + ", which " +
                 (s ? "lies in section " + s->name + ", which is not executable" : "lies in no section of the image") +
                 "; the host calls it there");
      return;
    }
    // Reached only by an address in an executable section, so whoever takes up this list can start
    // reading code at each entry.
    out_.routines.push_back({name, va});
  }

  // --- the walk -----------------------------------------------------------------------------

  bool find_exports() {
    static constexpr std::pair<uint32_t, const char*> kExports[] = {{kImportTableOrdinal, "ImportTable"},
                                                                     {kLinkageOrdinal, "Linkage"}};
    // Set when one of the ordinals carries the other record's name; it makes the result false
    // after the loop, once both exports have been reported on.
    bool swapped = false;
    for (auto [ordinal, name] : kExports) {
      // An export is named by its ordinal alone, so this place has neither an address nor a file
      // offset.
      const Place where{"export directory", std::nullopt, 0, "ordinal " + std::to_string(ordinal), std::nullopt};
      const Export* e = nullptr;
      for (const Export& x : pe_.exports)
        if (x.ordinal == ordinal) e = &x;
      if (!e) {
        // If the right name exists under another ordinal, the message says so, which tells a wrong
        // ordinal apart from an export that is absent.
        std::string also;
        for (const Export& x : pe_.exports)
          if (x.name == name) also = " ('" + x.name + "' is exported as ordinal " + std::to_string(x.ordinal) + ")";
        f_.add("export.ordinals", where,
               std::string("no export has ordinal ") + std::to_string(ordinal) + "; the host finds " + name +
                   " by that ordinal" + also);
        continue;
      }
      // The PE format marks a forwarded export by an address inside the export directory. That
      // address leads to text, not to a record, so it is not stored and the matching walk is
      // skipped.
      if (e->forwarder) {
        const DataDirectory& d = pe_.directory(pe::kExportDirectory);
        f_.add("export.ordinals", where,
               "the address of ordinal " + std::to_string(ordinal) + " (" + hex(e->rva) +
                   ") lies inside the export directory (" + hex(d.rva) + ", " + std::to_string(d.size) +
                   " bytes), so the loader takes it for the name of a function in another DLL and the host "
                   "cannot find " + name + " by its ordinal");
        continue;
      }
      const char* other = ordinal == kImportTableOrdinal ? "Linkage" : "ImportTable";
      // A swapped name stops the walk, because each record would be read with the other's layout.
      // Some other wrong name is only reported: the host goes by the ordinal, and so does the
      // walk.
      if (e->name == other) {
        f_.add("export.ordinals", where,
               "ordinal " + std::to_string(ordinal) + " is exported as '" + e->name + "', not '" + name +
                   "': the exports are swapped, and the host would take each record for the other (the records "
                   "were not read further)");
        swapped = true;
      } else if (e->name != name) {
        f_.add("export.ordinals", where,
               "ordinal " + std::to_string(ordinal) + " is exported as '" + e->name + "', not '" + name +
                   "'; the host takes the record at ordinal " + std::to_string(ordinal) + " for " + name);
      }
      // The table gives addresses relative to the image base: base 0x10000000 and rva 0x3010 make
      // 0x10003010.
      const uint32_t va = static_cast<uint32_t>(pe_.image_base + uint64_t{e->rva});
      (ordinal == kImportTableOrdinal ? out_.import_table_address : out_.linkage_address) = va;
      if (const Section* s = section_of(va); s && s->executable())
        f_.add("export.data", where,
               std::string(name) + " at " + hex(va) + " lies in section " + s->name +
                   ", which is executable; both exports are data records, not routines");
    }
    // One of the two exports is enough to go on; an address left at 0 makes its own walk function
    // return at once.
    return !swapped && (out_.import_table_address || out_.linkage_address);
  }

  void walk_import_table() {
    const uint32_t va = out_.import_table_address;
    // The export was not found or is a forwarder, and find_exports has already reported that.
    if (!va) return;
    const Place ref{"export directory", std::nullopt, 0, "ordinal 1 (ImportTable)", std::nullopt};
    out_.import_table = read<stored::ImportTable>(va, "ImportTable", ref, true);
    if (!out_.import_table) return;
    const auto& it = *out_.import_table;
    if (it.id != kImportPanelServices)
      f_.add("import-table.id", at("ImportTable", va, 0, "id"),
             "ImportTable word 0 is " + hex(it.id) + ", not 0xf: it does not ask for the panel services table, "
             "whose address the host writes into word 1");
    host_words("ImportTable", va, bytes_of(it), host_ranges("ImportTable"));
    // Two-word entries ended by an all-zero entry; the end lies beyond the first entry.
    const auto entry_is_zero = [&](uint32_t e) {
      // Both words must be 0. An entry with an id and a zero address is an ordinary one that the
      // host has yet to fill.
      return pe_.read_va<uint32_t>(e, "ImportTable entry") == 0 && pe_.read_va<uint32_t>(e + 4, "ImportTable entry") == 0;
    };
    // The scan begins at the second entry. If it began at the first, a table whose id is wrongly 0
    // would have that entry taken for the end, as its address word is 0 in the file too.
    if (left_in_section(va) >= 8 && read_to_end(va + 8, 8, entry_is_zero).ended) return;
    f_.add("list.unended", at("ImportTable", va, 8, "end"),
           "ImportTable at " + hex(va) + " has no all-zero entry before the end of its section; the host reads "
           "its entries up to that end entry");
  }

  void walk_linkage() {
    const uint32_t va = out_.linkage_address;
    if (!va) return;
    const Place ref{"export directory", std::nullopt, 0, "ordinal 2 (Linkage)", std::nullopt};
    // The record is kept in out_ and not just in a local, since callers of walk_records get it
    // along with the findings.
    out_.linkage = read<stored::Linkage>(va, "Linkage", ref, true);
    if (!out_.linkage) return;
    const auto& l = *out_.linkage;
    if (l.id != kLinkageId)
      f_.add("linkage.id", at("Linkage", va, 0, "id"), "Linkage word 0 is " + hex(l.id) + ", not 0x13");
    host_words("Linkage", va, bytes_of(l), host_ranges("Linkage"));
    routine("module_init", l.module_init, at("Linkage", va, offsetof(stored::Linkage, module_init), "module_init"));
    routine("module_deinit", l.module_deinit,
            at("Linkage", va, offsetof(stored::Linkage, module_deinit), "module_deinit"));
    // The list stands in the record itself, from word 6 on, so this is the address of the field
    // (record address plus 24) and not a pointer read from it.
    const uint32_t list = va + offsetof(stored::Linkage, gauges);
    out_.gauges = word_list(list, "gauge list of Linkage", at("Linkage", va, offsetof(stored::Linkage, gauges), "gauges"));
    // Neither finding ends the walk. With several gauges, run() goes on to the one that was asked
    // for; with none, its index test fails.
    if (out_.gauges.empty())
      f_.add("linkage.gauges", at("Linkage", va, offsetof(stored::Linkage, gauges), "gauges[0]"),
             "Linkage lists no gauge: word 6 is 0, so the host finds no GaugeHeader");
    else if (out_.gauges.size() > 1)
      f_.add("linkage.gauges", at("Linkage", va, offsetof(stored::Linkage, gauges) + 4, "gauges[1]"),
             "Linkage lists " + std::to_string(out_.gauges.size()) +
                 " gauges; a module of this set declares exactly one (a panel line MODULE!GAUGE chooses among several)");
  }

  void walk_header(uint32_t va) {
    const Place ref = at("Linkage", out_.linkage_address, offsetof(stored::Linkage, gauges), "gauges[0]");
    // Set before the read because the elements' gauge fields and the mouse list's place are
    // checked against it later.
    out_.header_address = va;
    out_.header = read<stored::GaugeHeader>(va, "GaugeHeader", ref, true);
    if (!out_.header) return;
    const auto& h = *out_.header;
    const auto field = [&](uint32_t offset, const char* name) { return at("GaugeHeader", va, offset, name); };
    if (h.version != kGaugeVersion)
      f_.add("header.version", field(0, "version"), "GaugeHeader version is " + std::to_string(h.version) + ", not 610");
    host_words("GaugeHeader", va, bytes_of(h), host_ranges("GaugeHeader"));
    out_.name = name_at(h.name, "gauge name", field(offsetof(stored::GaugeHeader, name), "name"));
    // Takes the header's routines from the table's rows, so a routine added there is checked here
    // without a change. A field named install is reported as gauge_install.
    for (const FieldRow& f : fields_of("GaugeHeader"))
      if (f.is == FieldIs::routine) {
        const std::string name = "gauge_" + std::string(f.name);
        routine(name, pe_.read_va<uint32_t>(va + f.offset, "GaugeHeader"), field(f.offset, name.c_str()));
      }
    // From here on the flag is only ever lowered, by whatever part of the tree cannot be read. It
    // must be set before the elements are walked and copied to out_ after.
    whole_ = true;
    walk_elements(h.elements, field(offsetof(stored::GaugeHeader, elements), "elements"));
    out_.tree_whole = whole_;
    find_mouse_list();
  }

  void walk_elements(uint32_t list, const Place& ref) {
    // Stays false if the list cannot be read at all, which marks the tree as not whole.
    bool ended = false;
    const std::vector<uint32_t> top = word_list(list, "top element list", ref, &ended);
    whole_ = whole_ && ended;
    if (top.empty()) {
      // A null list, or one outside the sections, already has its finding from word_list; this one
      // is for a readable list that starts with its zero word.
      if (list && section_of(list))
        f_.add("element.background", ref, "the top element list at " + hex(list) + " is empty; the host needs the background element");
      return;
    }
    if (top.size() > 1)
      f_.add("element.top-list", at("top element list", list, 4, ""),
             "the top element list holds " + std::to_string(top.size()) +
                 " elements; a gauge has one, the background, and every other element is its child");
    // Surplus top elements are reported above but still walked, so that faults inside them show up
    // in the same run.
    for (size_t i = 0; i < top.size(); ++i) {
      const std::string role = i == 0 ? "background" : "top element " + std::to_string(i + 1);
      auto e = walk_element(top[i], role, at("top element list", list, static_cast<uint32_t>(4 * i), ""), 0);
      if (!e) {
        whole_ = false;
        continue;
      }
      if (i == 0 && e->header.kind != kStaticImage)
        f_.add("element.background", at(e->record, e->address, 0, "kind"),
               "the background element has kind " + std::to_string(e->header.kind) +
                   ", not 0 (StaticImageElement); the host keeps the background picture's record in its host_image word");
      out_.elements.push_back(std::move(*e));
    }
  }

  // Gives nothing for an element already seen or one whose header cannot be read. For an unknown
  // kind, or a record that does not fit its section, it returns an element with its header but
  // lowers whole_, so a caller must not take a returned element for a complete one.
  std::optional<WalkedElement> walk_element(uint32_t va, const std::string& role, const Place& ref, int depth) {
    if (seen_elements_.count(va)) {
      f_.add("element.repeated", ref,
             "the element at " + hex(va) + " is listed a second time, as " + role +
                 "; the host would install, draw and kill it twice");
      return std::nullopt;
    }
    auto header = read<stored::ElementHeader>(va, "element (" + role + ")", ref, true);
    if (!header) return std::nullopt;
    // Entered before the children are walked, so a child list that names its own parent is
    // reported as a repeat instead of being followed round.
    seen_elements_.insert(va);
    WalkedElement e;
    e.address = va;
    e.header = *header;
    e.kind = element_kind_row(header->kind);
    const char* kind_name = e.kind ? e.kind->record : nullptr;
    e.record = (kind_name ? std::string(kind_name) : "element") + " (" + role + ")";
    const auto field = [&](uint32_t offset, const char* name) { return at(e.record, va, offset, name); };
    if (!kind_name) {
      f_.add("element.kind", field(0, "kind"),
             "the element (" + role + ") at " + hex(va) + " has kind " + std::to_string(header->kind) +
                 ", which the host does not know (" + known_kinds() + " are element kinds)");
      whole_ = false;
      return e;  // the rest of its record is of unknown size
    }
    // A wrong owner does not stop the walk, since nothing below is found through this field.
    if (header->gauge != out_.header_address)
      f_.add("element.gauge", field(offsetof(stored::ElementHeader, gauge), "gauge"),
             "gauge of the " + e.record + " is " + hex(header->gauge) + ", not the GaugeHeader at " + hex(out_.header_address));
    if (!read_kind(e, ref)) {
      whole_ = false;
      return e;
    }

    // Null means the element has no failure list, which is allowed.
    if (header->failures) {
      const Place fref = field(offsetof(stored::ElementHeader, failures), "failures");
      if (inside(header->failures, sizeof(stored::FailureList), "failure list", fref)) {
        const ToEnd r = read_to_end(header->failures, sizeof(FailurePair), [&](uint32_t pair) {
          const auto p = pe_.read_va<FailurePair>(pair, "failure list");
          // The pair with a zero failure word ends the list and is not kept.
          if (p.failure) e.failures.push_back(p);
          return p.failure == 0;
        });
        if (!r.ended)
          f_.add("list.unended", at("failure list", header->failures, 0, ""),
                 "the failure list of the " + e.record + " at " + hex(header->failures) +
                     " has no zero failure word before the end of its section");
      }
    }
    if (header->children) {
      const Place cref = field(offsetof(stored::ElementHeader, children), "children");
      // The background is walked at depth 0 and its children at depth 1. Refusing lists below that
      // bounds the recursion at one level, however the records point at each other.
      if (depth > 0) {
        f_.add("element.nesting", cref,
               "the " + e.record + " has a child list of its own; only the background has children, and the host "
               "walks no deeper");
      } else {
        bool ended = false;
        const std::vector<uint32_t> kids = word_list(header->children, "child list", cref, &ended);
        whole_ = whole_ && ended;
        for (size_t i = 0; i < kids.size(); ++i) {
          auto c = walk_element(kids[i], "child " + std::to_string(i + 1),
                                at("child list", header->children, static_cast<uint32_t>(4 * i), ""), depth + 1);
          // Kept even if only its header is known; walk_element has then lowered whole_ itself. An
          // element that gave nothing is left out, so positions in `children` can differ from
          // those in the module's list.
          if (c) e.children.push_back(std::move(*c));
          else whole_ = false;
        }
      }
    }
    return e;
  }

  // Reads the element's whole record by its kind's rows and checks its own fields.
  bool read_kind(WalkedElement& e, const Place& ref) {
    const uint32_t va = e.address;
    const ElementKindRow& kind = *e.kind;
    // The header was found to fit earlier, but the record of this kind is longer and may still run
    // out of the section.
    if (!inside(va, kind.size, e.record, ref)) return false;
    const auto record = pe_.image().slice(pe_.rva_of(va), kind.size, kind.record);
    // The checks below work on this copy, whose offsets are those of the kind's rows.
    e.bytes.assign(record.begin(), record.end());
    host_words(e.record, va, e.bytes, host_ranges(kind.record));
    for (const FieldRow& f : kind.fields) {
      const Place place = at(e.record, va, f.offset, std::string(f.name));
      // Null is accepted for value_callback_or_null alone; the other two callback kinds get a
      // finding for it.
      if (is_callback(f.is))
        routine(std::string(f.name) + " of " + e.record, field_word(e.bytes.data(), f), place,
                f.is == FieldIs::value_callback_or_null);
      if (f.is == FieldIs::picture_count && field_word(e.bytes.data(), f) == 0)
        f_.add("element.picture-count", place,
               std::string(f.name) + " of the " + e.record +
                   " is 0; the host shows one of its pictures, so it needs at least one");
      if (f.is == FieldIs::text) {
        const auto text = std::span(e.bytes).subspan(f.offset, f.size);
        // The search stops at the field's own end, so a zero byte in the next field does not
        // count. In a field of 16 bytes, 15 characters and a zero pass, while 16 characters are
        // reported.
        if (std::find(text.begin(), text.end(), '\0') == text.end()) {
          std::string name(f.name);
          std::replace(name.begin(), name.end(), '_', ' ');
          f_.add("string.unended", place,
                 std::string(f.name) + " of the " + e.record + " fills its " + std::to_string(f.size) +
                     " bytes without a zero byte; the host reads the " + name + " up to its zero byte");
        }
      }
    }
    e.picture_count = owned_picture_count(kind, e.bytes.data());
    // A separate check because make_host_ranges leaves out the nested ElementHeader. The header
    // starts the element, so its offsets hold from the same address.
    host_words(e.record, va, bytes_of(e.header), host_ranges("ElementHeader"));
    return true;
  }

  // The mouse list: the first argument of gauge_install's call of mouse_rects_install (or of
  // the calls that register and unregister it).
  void find_mouse_list() {
    // Both are needed: the header gives the routines to scan, and ImportTable gives the word
    // through which their code reaches the services.
    if (!out_.header || !out_.import_table_address) return;
    const auto in_code = [&](uint32_t va) {
      const Section* s = section_of(va);
      return s && s->executable();
    };
    // The address of the word itself, not its value, which is still 0 in the file. The scan is
    // given this address to recognise calls made through the services table.
    const uint32_t services = out_.import_table_address + offsetof(stored::ImportTable, services);
    // Tried in order, and the first call whose argument can be read decides. The finding at the
    // end is added only if none of the three gives a list.
    struct Try {
      uint32_t routine;
      const char* name;
      uint32_t slot;
    } tries[] = {
        {out_.header->install, "gauge_install", kMouseRectsInstall},
        {out_.header->install, "gauge_install", kMouseRectsRegister},
        {out_.header->kill, "gauge_kill", kMouseRectsUnregister},
    };
    if (!in_code(out_.header->install)) return;  // reported with the routines
    for (const Try& t : tries) {
      // gauge_install has passed this test already; it matters for gauge_kill, whose address may
      // be bad while the other is good.
      if (!in_code(t.routine)) continue;
      if (auto list = service_call_argument(pe_, t.routine, services, t.slot, 0)) {
        walk_mouse_list(*list, t.name, t.routine);
        return;
      }
    }
    f_.add("mouse.not-found", at("GaugeHeader", out_.header_address, offsetof(stored::GaugeHeader, install), "install"),
           "gauge_install's code does not show which mouse list it hands to mouse_rects_install, so the list "
           "was not checked; gaugehost check --run checks it as the host receives it");
  }

  void walk_mouse_list(uint32_t va, const std::string& routine_name, uint32_t routine_va) {
    // The list's address comes out of code and not from a record's field, so findings about it
    // point at the routine that passes it.
    const Place ref{routine_name, routine_va, 0, "mouse list argument", file_offset(routine_va)};
    // At least one full entry has to fit, so m.entries is not empty after the scan.
    if (!inside(va, sizeof(stored::MouseRect), "mouse list", ref)) return;
    MouseList m;
    m.address = va;
    m.found_in = routine_name;
    const Section* s = section_of(va);
    if (!s->writable())
      f_.add("record.not-writable", at("mouse list", va, 0, ""),
             "the mouse list at " + hex(va) + " lies in section " + s->name +
                 ", which is not writable; the host writes a word of every entry");
    const ToEnd r = read_to_end(va, sizeof(stored::MouseRect), [&](uint32_t entry) {
      // The end-of-list entry is stored as well, because it is checked like the others; r.count
      // leaves it out.
      m.entries.push_back(pe_.read_va<stored::MouseRect>(entry, "mouse list entry"));
      return m.entries.back().kind == kMouseEndOfList;
    });
    if (!r.ended) {
      // Tells a list that stops exactly at the section's end from one cut inside an entry. With 88
      // bytes and entries of 44, two fit and left is 0; with 100 bytes, two fit, off is 88 and
      // left is 12, so MouseRect 3 is reported as cut off.
      const uint32_t off = r.count * sizeof(stored::MouseRect), left = left_in_section(va) - off;
      const std::string record = "MouseRect " + std::to_string(r.count + 1);
      if (left == 0)
        f_.add("mouse.unended", at("mouse list", va, off, ""),
               "the mouse list at " + hex(va) + " runs to the end of section " + s->name + " after " +
                   std::to_string(r.count) + " entries without an end-of-list entry (kind 0)");
      else
        f_.add("mouse.short-entry", at(record, va + off, 0, ""),
               record + " of the mouse list at " + hex(va + off) + " is cut off by the end of section " + s->name +
                   ": " + std::to_string(left) + " of its 44 bytes lie inside; every entry, the closing "
                   "ones included, is a full 11 words");
    }
    // Must run before the move below, which empties m.
    check_mouse_entries(m);
    out_.mouse_list = std::move(m);
  }

  void check_mouse_entries(const MouseList& m) {
    // Indexes count from 0, while the messages number the entries from 1.
    const auto entry_va = [&](size_t i) { return m.address + static_cast<uint32_t>(i * sizeof(stored::MouseRect)); };
    for (const MouseListProblem& p : mouse_list_problems(m.entries)) {
      if (p.kind == MouseListProblem::Unended) continue;  // reported as the list was read
      f_.add(p.kind == MouseListProblem::UnknownKind ? "mouse.kind" : "mouse.nesting",
             at("MouseRect " + std::to_string(p.entry + 1), entry_va(p.entry), 0, "kind"), p.message);
    }
    for (size_t i = 0; i < m.entries.size(); ++i) {
      const auto& r = m.entries[i];
      const uint32_t entry = entry_va(i);
      const std::string record = "MouseRect " + std::to_string(i + 1);
      host_words(record, entry, bytes_of(r), host_ranges("MouseRect"));
      // An entry need not have a callback, so null is passed over here rather than handed to
      // routine(), which would report it.
      if (r.mouse_callback)
        routine("mouse_callback of " + record, r.mouse_callback,
                at(record, entry, offsetof(stored::MouseRect, mouse_callback), "mouse_callback"));
      // The rest of the loop is for the two closing kinds; an ordinary entry may hold any box,
      // cursor or event.
      if (r.kind != kMouseEndOfList && r.kind != kMouseEndOfParent) continue;
      const bool full = r.box.x == 0 && r.box.y == 0 && r.box.width == 0 && r.box.height == 0 &&
                        r.cursor == kNoCursor && r.help_id == 0 && r.mouse_flags == 0 && r.event_id == 0 &&
                        r.mouse_callback == 0;
      if (!full)
        f_.add("mouse.closing-entry", at(record, entry, 0, "kind"),
               record + " (" + mouse_rect_kind_name(r.kind) +
                   ") is not a full closing entry: its box, help_id, mouse_flags, event_id and mouse_callback "
                   "should be 0 and its cursor -1 (it has box " + std::to_string(r.box.x) + ", " +
                   std::to_string(r.box.y) + ", " + std::to_string(r.box.width) + ", " +
                   std::to_string(r.box.height) + ", cursor " + std::to_string(r.cursor) + ")");
    }
  }

  const PeImage& pe_;
  Findings& f_;
  size_t gauge_;  // the gauge of Linkage's list whose records are walked
  ModuleRecords out_;
  // Addresses of the elements whose header was read, over the whole tree: an element listed both
  // at the top and as a child is a repeat too.
  std::set<uint32_t> seen_elements_;
  bool whole_ = false;  // no element of the tree was left unread
};

}  // namespace

ModuleRecords walk_records(const PeImage& pe, Findings& findings, size_t gauge) { return Walker(pe, findings, gauge).run(); }

// One entry for each gauge in the order of Linkage's list, empty where the header or its name
// cannot be read. Findings made on the way are dropped.
std::vector<std::optional<std::string>> gauge_names(const PeImage& pe) {
  Findings ignored;
  std::vector<std::optional<std::string>> out;
  // The index becomes the largest size_t, which no list reaches, so this run stops after Linkage
  // and serves just to count.
  const size_t count = Walker(pe, ignored, static_cast<size_t>(-1)).run().gauges.size();
  // Takes a new Walker for each gauge, as one run uses it up; each pass repeats the walk from the
  // exports on.
  for (size_t i = 0; i < count; ++i) out.push_back(Walker(pe, ignored, i).run().name);
  return out;
}

}  // namespace zel::host
