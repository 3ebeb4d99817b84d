// The element kinds the host knows, one row each: the record, its size, the pictures an element
// of the kind owns, its variables and the callbacks the host calls with them. The runner's
// install, update and draw work for each kind stands beside this table (runner/element_kinds.h);
// the host's picture loading, the list of value callbacks, the conformance suite and the panel
// host read the table, so that adding a kind is one row here and its operations there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "gauge_records.h"

namespace zel::host {

inline constexpr uint32_t kNoField = 0xFFFFFFFF;

// One variable of an element: where its ModuleVar stands in the record, and where the address of
// the value callback the host calls with it stands (kNoField: the kind has no callback for it,
// and the host uses the variable's value itself).
struct ElementVarRow {
  const char* name;  // "var", "x_var"
  uint32_t var_offset;
  uint32_t callback_offset;
};

struct ElementKindRow {
  uint32_t kind;
  const char* record;  // "IconElement"
  uint32_t size;       // bytes of the record
  // Pictures an element owns, bitmap_id + 3k for k below the count: a fixed count, or the
  // 32-bit word at picture_count_offset of the record (kNoField: the fixed count).
  uint32_t fixed_pictures;
  uint32_t picture_count_offset;
  ElementVarRow vars[2];
  uint32_t var_count;
  uint32_t text_callback_offset;  // kNoField: no text callback
};

inline constexpr ElementKindRow kElementKinds[] = {
    {kStaticImage, "StaticImageElement", sizeof(stored::StaticImageElement), 1, kNoField, {}, 0, kNoField},
    {kString, "StringElement", sizeof(stored::StringElement), 0, kNoField,
     {{"var1", offsetof(stored::StringElement, var1), kNoField},
      {"var2", offsetof(stored::StringElement, var2), kNoField}},
     2, offsetof(stored::StringElement, text_callback)},
    {kSlider, "SliderElement", sizeof(stored::SliderElement), 1, kNoField,
     {{"x_var", offsetof(stored::SliderElement, x_var), kNoField},
      {"y_var", offsetof(stored::SliderElement, y_var), kNoField}},
     2, kNoField},
    {kIcon, "IconElement", sizeof(stored::IconElement), 0, offsetof(stored::IconElement, picture_count),
     {{"var", offsetof(stored::IconElement, var), offsetof(stored::IconElement, value_callback)}}, 1, kNoField},
    {kMovingImage, "MovingImageElement", sizeof(stored::MovingImageElement), 2, kNoField,
     {{"x_var", offsetof(stored::MovingImageElement, x_var), offsetof(stored::MovingImageElement, x_callback)},
      {"y_var", offsetof(stored::MovingImageElement, y_var), offsetof(stored::MovingImageElement, y_callback)}},
     2, kNoField},
};

// The row of `kind`, or null for a kind the host does not know.
inline const ElementKindRow* element_kind_row(uint32_t kind) {
  for (const ElementKindRow& r : kElementKinds)
    if (r.kind == kind) return &r;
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
  return row.picture_count_offset == kNoField ? row.fixed_pictures : record_word(record, row.picture_count_offset);
}

inline std::span<const ElementVarRow> element_vars(const ElementKindRow& row) { return {row.vars, row.var_count}; }

}  // namespace zel::host
