#include "element_kinds.h"

#include <iterator>

#include "element_kind_table.h"
#include "picture_rule.h"

namespace zel::host {
namespace {

void nothing(Session&, ElementState&) {}

// Draws picture `st.picture` at the element's position; pure black stays unpainted where bit 0
// of the element's image_flags is set.
void draw_picture(const Session&, const ElementState& st, Image& canvas) {
  if (st.picture < st.pictures.size() && st.pictures[st.picture])
    canvas.draw(st.pictures[st.picture]->image, st.element->x, st.element->y, st.element->image_flags & 1);
}

void update_icon(Session& s, ElementState& st) {
  auto* icon = reinterpret_cast<IconElement*>(st.element);
  icon->var.value = s.variable(icon->var.token);
  st.result = icon->value_callback ? s.call_value_callback(icon->value_callback, &icon->var) : icon->var.value;
  st.picture = icon_picture(st.result, icon->picture_count);
}

}  // namespace

const ElementKindOps kStaticImageOps = {nothing, nothing, draw_picture};
const ElementKindOps kIconOps = {nothing, update_icon, draw_picture};

// The host's work for each kind, beside the rows of kElementKinds and in their order: static
// image, string, slider, icon, moving image.
const ElementKindOps* const kOpsByRow[] = {&kStaticImageOps, &kStringOps, &kSliderOps, &kIconOps, &kMovingImageOps};
static_assert(std::size(kOpsByRow) == std::size(kElementKinds), "one entry for each row of kElementKinds");
static_assert(kElementKinds[0].kind == kStaticImage && kElementKinds[1].kind == kString &&
              kElementKinds[2].kind == kSlider && kElementKinds[3].kind == kIcon &&
              kElementKinds[4].kind == kMovingImage);

const ElementKindOps* ops_for_kind(uint32_t kind) {
  const ElementKindRow* row = element_kind_row(kind);
  return row ? kOpsByRow[row - kElementKinds] : nullptr;
}

}  // namespace zel::host
