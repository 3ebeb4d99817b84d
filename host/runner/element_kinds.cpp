#include "element_kinds.h"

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

const ElementKindOps* ops_for_kind(uint32_t kind) {
  switch (kind) {
    case kStaticImage: return &kStaticImageOps;
    case kIcon: return &kIconOps;
    case kSlider: return &kSliderOps;
    case kString: return &kStringOps;
    case kMovingImage: return &kMovingImageOps;
  }
  return nullptr;
}

}  // namespace zel::host
