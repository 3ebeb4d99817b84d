// The records a module shares with the host, field by field, as the host reads them: one row for
// each row of frame/record_fields.inc, where every byte of every record is named once (and the
// frame's declarations are checked against it at compile time). The walker takes from these rows
// the host's words it checks, the routines it follows and the fields it checks; inspect shows the
// fields by them; the runner finds an element's variables and callbacks by them.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace zel::host {

// Named as record_fields.inc names them, which says what each means.
enum class Owner : uint8_t { module, host };
enum class FieldIs : uint8_t {
  words,
  number,
  hex,
  signed_number,
  box,
  real,
  address,
  host_record,
  text,
  name,
  variable,
  header,
  routine,
  value_callback,
  value_callback_or_null,
  text_callback,
  picture_count,
  child_list,
  failure_list,
  gauge_list,
};

struct FieldRow {
  std::string_view record;  // "IconElement"
  std::string_view name;    // "value_callback"
  uint32_t offset, size;
  Owner owner;
  FieldIs is;
  std::string_view with;  // a callback's argument: the ModuleVar field it is called with
};

struct RecordRow {
  std::string_view name;
  uint32_t size;
};

inline constexpr RecordRow kRecords[] = {
#define ZEL_RECORD(record, size) {#record, size},
#define ZEL_FIELD(record, field, offset, size, owner, what, with)
#include "record_fields.inc"
#undef ZEL_RECORD
#undef ZEL_FIELD
};

inline constexpr FieldRow kFields[] = {
#define ZEL_RECORD(record, size)
#define ZEL_FIELD(record, field, offset, size, owner, what, with) \
  {#record, #field, offset, size, Owner::owner, FieldIs::what, with},
#include "record_fields.inc"
#undef ZEL_RECORD
#undef ZEL_FIELD
};

// The rows of `record`, in offset order; empty for a record the table does not hold.
constexpr std::span<const FieldRow> fields_of(std::string_view record) {
  size_t first = 0;
  while (first < std::size(kFields) && kFields[first].record != record) ++first;
  size_t end = first;
  while (end < std::size(kFields) && kFields[end].record == record) ++end;
  return {kFields + first, end - first};
}

// 0 for a record the table does not hold.
constexpr uint32_t record_size(std::string_view record) {
  for (const RecordRow& r : kRecords)
    if (r.name == record) return r.size;
  return 0;
}

// The row of field `name` of `record`, or null.
constexpr const FieldRow* field_row(std::string_view record, std::string_view name) {
  for (const FieldRow& f : fields_of(record))
    if (f.name == name) return &f;
  return nullptr;
}

constexpr bool is_callback(FieldIs is) {
  return is == FieldIs::value_callback || is == FieldIs::value_callback_or_null || is == FieldIs::text_callback;
}

// The record a field of this kind holds inside the record, whose rows describe its bytes.
constexpr std::string_view nested_record(FieldIs is) {
  return is == FieldIs::variable ? "ModuleVar" : is == FieldIs::header ? "ElementHeader" : "";
}

// The table is whole: each record's rows follow each other without gap or overlap and fill it;
// each callback names a variable of its own record to be called with, and no other field names
// one; a nested record is as large as the field that holds it.
constexpr bool table_is_whole() {
  for (const RecordRow& r : kRecords) {
    uint32_t at = 0;
    for (const FieldRow& f : fields_of(r.name)) {
      if (f.offset != at) return false;
      at += f.size;
      if (is_callback(f.is) != !f.with.empty()) return false;
      if (is_callback(f.is)) {
        const FieldRow* with = field_row(r.name, f.with);
        if (!with || with->is != FieldIs::variable) return false;
      }
      if (!nested_record(f.is).empty() && record_size(nested_record(f.is)) != f.size) return false;
    }
    if (at != r.size || fields_of(r.name).empty()) return false;
  }
  return true;
}
static_assert(table_is_whole(), "record_fields.inc: a record's rows leave a gap, overlap or name a wrong field");

inline uint32_t field_word(const uint8_t* record, const FieldRow& f) {
  uint32_t w;
  std::memcpy(&w, record + f.offset, sizeof w);
  return w;
}

inline double field_real(const uint8_t* record, const FieldRow& f) {
  double d;
  std::memcpy(&d, record + f.offset, sizeof d);
  return d;
}

}  // namespace zel::host
