/*
 * Ties each element kind to the host's install, update and draw routines, and holds those of the
 * two kinds that only choose a picture. Update leaves an index in the ElementState and draw reads
 * it later, so a draw shows the last update's choice.
 */
#include "element_kinds.h"

#include <algorithm>
#include <iterator>

#include "element_kind_table.h"
#include "picture_rule.h"

namespace zel::host {
namespace {

void nothing(Session&, ElementState&) {}

// Draws picture `st.picture` at the element's position; pure black stays unpainted where the
// element's image_flags say so.
void draw_picture(const Session&, const ElementState& st, Image& canvas) {
  // An index past the loaded pictures, or an empty slot, paints nothing.
  if (st.picture < st.pictures.size() && st.pictures[st.picture])
    canvas.draw(st.pictures[st.picture]->image, st.element->x, st.element->y,
                st.element->image_flags & kImageBlackUnpainted);
}

void update_icon(Session& s, ElementState& st) {
  auto* icon = reinterpret_cast<IconElement*>(st.element);
  // Stored before the call below, because the callback gets only this variable's address.
  icon->var.value = s.variable(icon->var.token);
  st.result = icon->value_callback ? s.call_value_callback(icon->value_callback, &icon->var) : icon->var.value;
  st.picture = icon_picture(st.result, icon->picture_count);
}

}  // namespace

// Nothing here sets st.picture, so draw uses the index the state already holds.
const ElementKindOps kStaticImageOps = {nothing, nothing, draw_picture};
const ElementKindOps kIconOps = {nothing, update_icon, draw_picture};

namespace {

// The host's work for each kind of kElementKinds.
struct KindOps {
  uint32_t kind;
  const ElementKindOps* ops;
};
constexpr KindOps kOpsOfKind[] = {
    {kStaticImage, &kStaticImageOps}, {kString, &kStringOps},           {kSlider, &kSliderOps},
    {kIcon, &kIconOps},               {kMovingImage, &kMovingImageOps},
};

constexpr bool every_kind_has_ops() {
  for (const ElementKindRow& r : kElementKinds)
    if (std::count_if(std::begin(kOpsOfKind), std::end(kOpsOfKind), [&](const KindOps& o) { return o.kind == r.kind; }) != 1)
      return false;
  // With five rows, a sixth entry of an unlisted kind passes the loop and fails here.
  return std::size(kOpsOfKind) == std::size(kElementKinds);
}
static_assert(every_kind_has_ops(), "one entry for each row of kElementKinds");

}  // namespace

const ElementKindOps* ops_for_kind(uint32_t kind) {
  for (const KindOps& o : kOpsOfKind)
    if (o.kind == kind) return o.ops;
  return nullptr;
}

}  // namespace zel::host
