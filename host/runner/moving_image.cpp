// Moving images: a strip (picture 0, bitmap B) shown through a window (picture 1, bitmap B + 3)
// that stands at the element's position, shifted by the element's two values (moving_image.h).
#include "moving_image.h"

#include "element_kinds.h"
#include "known_names.h"

namespace zel::host {
namespace {

// Fills the first slot of the kind's table, where a moving image has no work to do.
void nothing(Session&, ElementState&) {}

// The variable's value, passed through the element's callback where it names one.
double axis_value(Session& s, ModuleVar& var, ValueCallback* callback) {
  // Stored before the callback runs, because the callback is handed the variable itself and may
  // read its value from there.
  var.value = s.variable(var.token);
  return callback ? s.call_value_callback(callback, &var) : var.value;
}

void update(Session& s, ElementState& st) {
  auto* m = reinterpret_cast<MovingImageElement*>(st.element);
  // Both results are kept in the state, since draw() works from them and reads no variable or
  // callback itself.
  st.result = axis_value(s, m->x_var, m->x_callback);
  st.y_result = axis_value(s, m->y_var, m->y_callback);
}

void draw(const Session& s, const ElementState& st, Image& canvas) {
  // Both pictures are needed, so with either one missing the element draws nothing.
  if (st.pictures.size() < 2 || !st.pictures[0] || !st.pictures[1]) return;
  const auto* m = reinterpret_cast<const MovingImageElement*>(st.element);
  const Image& strip = st.pictures[0]->image;
  const Image& window = st.pictures[1]->image;
  // Only the horizontal axis looks for a known scale, falling back to an even spread over the
  // strip's travel; the vertical axis takes that spread in every case.
  const StripScale x_scale = known_strip_scale(s.header()->name, m->header.bitmap_id, strip, window)
                                 .value_or(spread_over_travel(strip.width(), window.width()));
  const StripScale y_scale = spread_over_travel(strip.height(), window.height());
  // Each result becomes a fraction of its own low to high range, and the scale turns that into a
  // shift of the strip in pixels.
  const int offset_x = strip_offset(range_fraction(st.result, m->x_low, m->x_high), x_scale, strip.width(),
                                    window.width());
  const int offset_y = strip_offset(range_fraction(st.y_result, m->y_low, m->y_high), y_scale, strip.height(),
                                    window.height());
  draw_moving_image(canvas, m->header.x, m->header.y, window, strip, offset_x, offset_y,
                          m->header.image_flags & kImageBlackUnpainted);
}

}  // namespace

// Gives no value where the gauge has no name or the lookup finds no entry for this bitmap and
// these picture sizes, which leaves the choice of scale to the caller.
std::optional<StripScale> known_strip_scale(const char* gauge, uint32_t strip_bitmap, const Image& strip,
                                            const Image& window) {
  const KnownStrip* k = gauge ? known_strip(gauge, strip_bitmap, strip.width(), strip.height(), window.width(),
                                            window.height())
                              : nullptr;
  if (!k) return std::nullopt;
  return StripScale{k->low_column, k->high_column, k->index_column};
}

const ElementKindOps kMovingImageOps = {nothing, update, draw};

}  // namespace zel::host
