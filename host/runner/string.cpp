#include "element_kinds.h"

namespace zel::host {
namespace {
void nothing(Session&, ElementState&) {}
void draw_nothing(const Session&, const ElementState&, Image&) {}
}  // namespace

// String elements are not drawn by this host yet.
const ElementKindOps kStringOps = {nothing, nothing, draw_nothing};

}  // namespace zel::host
