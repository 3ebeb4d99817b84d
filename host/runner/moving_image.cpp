// Moving images: a strip (picture 0, bitmap B) shown through a window (picture 1, bitmap B + 3)
// that stands at the element's position, shifted by the element's two values (moving_image.h).
#include "moving_image.h"

#include <cstring>

#include "element_kinds.h"

namespace zel::host {
namespace {

// Strips whose scale is printed on them, which no record states: the host knows each by its gauge
// and strip bitmap, and takes it only while the pictures have the sizes it was measured on.
struct KnownStrip {
  const char* gauge;
  uint32_t strip_bitmap;
  int strip_width, strip_height, window_width, window_height;
  StripScale scale;
};

// The standby compass card. The record gives the heading's range (0 to 360) but not where the
// card prints it: the low end of the range, result 0 (heading 360), is the north mark centred on
// strip column 106; the high end, result 360 (heading 0), the north mark on column 1711, one turn
// of 1605 columns later, with 20 degrees of card repeated beyond each north mark; the lubber line
// of the window picture reads the card at window column 91. Spread over the strip's travel
// instead, the card would read up to 15 columns (3.4 degrees) off.
constexpr KnownStrip kKnownStrips[] = {
    {"Zel.Standby_compass", 0x2000, 1817, 84, 190, 84, {106.0, 1711.0, 91.0}},
};

void nothing(Session&, ElementState&) {}

// The variable's value, passed through the element's callback where it names one.
double axis_value(Session& s, ModuleVar& var, ValueCallback* callback) {
  var.value = s.variable(var.token);
  return callback ? s.call_value_callback(callback, &var) : var.value;
}

void update(Session& s, ElementState& st) {
  auto* m = reinterpret_cast<MovingImageElement*>(st.element);
  st.result = axis_value(s, m->x_var, m->x_callback);
  st.y_result = axis_value(s, m->y_var, m->y_callback);
}

void draw(const Session& s, const ElementState& st, Image& canvas) {
  if (st.pictures.size() < 2 || !st.pictures[0] || !st.pictures[1]) return;
  const auto* m = reinterpret_cast<const MovingImageElement*>(st.element);
  const Image& strip = st.pictures[0]->image;
  const Image& window = st.pictures[1]->image;
  const StripScale x_scale = known_strip_scale(s.header()->name, m->header.bitmap_id, strip, window)
                                 .value_or(spread_over_travel(strip.width(), window.width()));
  const StripScale y_scale = spread_over_travel(strip.height(), window.height());
  const int offset_x = strip_offset(range_fraction(st.result, m->x_low, m->x_high), x_scale, strip.width(),
                                    window.width());
  const int offset_y = strip_offset(range_fraction(st.y_result, m->y_low, m->y_high), y_scale, strip.height(),
                                    window.height());
  draw_moving_image(canvas, m->header.x, m->header.y, window, strip, offset_x, offset_y,
                          m->header.image_flags & kImageBlackUnpainted);
}

}  // namespace

std::optional<StripScale> known_strip_scale(const char* gauge, uint32_t strip_bitmap, const Image& strip,
                                            const Image& window) {
  for (const KnownStrip& k : kKnownStrips)
    if (gauge && std::strcmp(gauge, k.gauge) == 0 && strip_bitmap == k.strip_bitmap &&
        strip.width() == k.strip_width && strip.height() == k.strip_height && window.width() == k.window_width &&
        window.height() == k.window_height)
      return k.scale;
  return std::nullopt;
}

const ElementKindOps kMovingImageOps = {nothing, update, draw};

}  // namespace zel::host
