// The element kinds the host knows, one row each: the kind, its record (whose fields, in
// record_table.h, give its size, variables, callbacks and picture count) and the rules of its
// pictures that no field states. The runner's install, update and draw work for each kind stands
// beside this table (runner/element_kinds.cpp); the walker, inspect, the checks, the cost report,
// the conformance suite and the panel host read the table and the kind's fields, so that adding a
// kind is its record's rows in record_fields.inc, one row here and its operations there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "gauge_records.h"
#include "record_table.h"

namespace zel::host {

inline constexpr uint32_t kNoField = 0xFFFFFFFF;

struct ElementKindRow {
  uint32_t kind;
  const char* record;  // "IconElement"
  // Pictures an element owns, bitmap_id + kPictureStep * k for k below the count: the word of its
  // picture_count field where the record has one, else this fixed count.
  uint32_t fixed_pictures;
  // The picture that stands still at the element's x and y, which must lie on the background
  // (kNoField: none does, or it is the background itself), and whether all its pictures share
  // one size (they replace each other in one place).
  uint32_t placed_picture;
  bool pictures_share_size;
  const char* label;  // how the cost report names an element of the kind: "icon"
  uint32_t size = record_size(record);
  std::span<const FieldRow> fields = fields_of(record);
};

inline constexpr ElementKindRow kElementKinds[] = {
    {kStaticImage, "StaticImageElement", 1, kNoField, false, "static image"},
    {kString, "StringElement", 0, kNoField, false, "string element"},
    {kSlider, "SliderElement", 1, kNoField, false, "slider"},
    {kIcon, "IconElement", 0, 0, true, "icon"},
    {kMovingImage, "MovingImageElement", 2, 1, false, "moving image"},  // the strip, then its window
};

constexpr bool kinds_are_whole() {
  for (const ElementKindRow& r : kElementKinds)
    if (r.size == 0 || r.fields.empty() || r.fields[0].is != FieldIs::header) return false;
  return true;
}
static_assert(kinds_are_whole(), "every element kind's record is in record_fields.inc and starts with its header");

// The row of `kind`, or null for a kind the host does not know.
constexpr const ElementKindRow* element_kind_row(uint32_t kind) {
  for (const ElementKindRow& r : kElementKinds)
    if (r.kind == kind) return &r;
  return nullptr;
}

// The field of the kind's record that `is` that, or null.
constexpr const FieldRow* kind_field(const ElementKindRow& row, FieldIs is) {
  for (const FieldRow& f : row.fields)
    if (f.is == is) return &f;
  return nullptr;
}

inline uint32_t record_word(const uint8_t* record, uint32_t offset) {
  uint32_t w;
  std::memcpy(&w, record + offset, sizeof w);
  return w;
}

// The number of pictures the element whose whole record is `record` owns: none where its
// bitmap_id is kNoBitmap.
inline uint32_t owned_picture_count(const ElementKindRow& row, const uint8_t* record) {
  if (record_word(record, offsetof(stored::ElementHeader, bitmap_id)) == kNoBitmap) return 0;
  const FieldRow* count = kind_field(row, FieldIs::picture_count);
  return count ? field_word(record, *count) : row.fixed_pictures;
}

// One variable of an element: where its ModuleVar stands in the record, and where the address of
// the value callback the host calls with it stands (kNoField: the kind has no value callback for
// it, and the host uses the variable's value itself or hands it to a text callback).
struct ElementVarRow {
  std::string_view name;  // "var", "x_var"
  uint32_t var_offset;
  uint32_t callback_offset;
};

struct ElementVars {
  ElementVarRow rows[4];
  size_t count = 0;
  constexpr const ElementVarRow* begin() const { return rows; }
  constexpr const ElementVarRow* end() const { return rows + count; }
};

constexpr ElementVars element_vars(const ElementKindRow& row) {
  ElementVars out{};
  for (const FieldRow& v : row.fields) {
    if (v.is != FieldIs::variable) continue;
    uint32_t callback = kNoField;
    for (const FieldRow& c : row.fields)
      if ((c.is == FieldIs::value_callback || c.is == FieldIs::value_callback_or_null) && c.with == v.name)
        callback = c.offset;
    out.rows[out.count++] = {v.name, v.offset, callback};
  }
  return out;
}

constexpr bool vars_fit() {
  for (const ElementKindRow& r : kElementKinds) {
    size_t n = 0;
    for (const FieldRow& f : r.fields) n += f.is == FieldIs::variable;
    if (n > std::size(ElementVars{}.rows)) return false;
  }
  return true;
}
static_assert(vars_fit(), "an element kind has more variables than ElementVars holds");

}  // namespace zel::host
