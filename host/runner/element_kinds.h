// What the host does for each kind of element: at elements_install (after the element's
// pictures are loaded), at elements_update (write the variables, call the callbacks, work out
// what to show) and at elements_draw (paint it onto the gauge's canvas, children over the
// background in list order). One entry per row of the host's table of element kinds
// (element_kind_table.h), each in a file of its own.
#pragma once

#include <optional>

#include "moving_image.h"
#include "session.h"

namespace zel::host {

struct ElementKindOps {
  void (*install)(Session& s, ElementState& st);
  void (*update)(Session& s, ElementState& st);
  void (*draw)(const Session& s, const ElementState& st, Image& canvas);
};

// Null for a kind the host does not know.
const ElementKindOps* ops_for_kind(uint32_t kind);

extern const ElementKindOps kStaticImageOps;  // element_kinds.cpp
extern const ElementKindOps kIconOps;         // element_kinds.cpp
extern const ElementKindOps kSliderOps;       // slider.cpp
extern const ElementKindOps kStringOps;       // string.cpp
extern const ElementKindOps kMovingImageOps;  // moving_image.cpp

// The horizontal scale of a moving image's strip that its gauge prints on the strip and no record
// states, as the set's file gives it (known_names.h); empty for every other strip, which is spread
// over its travel.
std::optional<StripScale> known_strip_scale(const char* gauge, uint32_t strip_bitmap, const Image& strip,
                                            const Image& window);

}  // namespace zel::host
