#include "element_kinds.h"

namespace zel::host {
namespace {
void nothing(Session&, ElementState&) {}
void draw_nothing(const Session&, const ElementState&, Image&) {}
}  // namespace

// Sliders are not drawn by this host yet.
const ElementKindOps kSliderOps = {nothing, nothing, draw_nothing};

}  // namespace zel::host
