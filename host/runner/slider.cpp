// Sliders: a picture shifted from its declared (x, y) along each axis by the axis variable's
// value times the axis scale.
//
// The travel along an axis is rounded to the nearest whole pixel, halves away from zero, so that
// a pointer travels the same distance either way from its declared place: +75.5 pixels is 76,
// -75.5 is -76. A travel that is not a number (an axis with scale 0.0 and an infinite value
// among them) is no travel; one beyond kMaxTravel pixels is held there, off any canvas.
#include <cmath>

#include "element_kinds.h"

namespace zel::host {
namespace {

constexpr double kMaxTravel = 1 << 20;

void update_slider(Session& s, ElementState& st) {
  auto* slider = reinterpret_cast<SliderElement*>(st.element);
  slider->x_var.value = s.variable(slider->x_var.token);
  slider->y_var.value = s.variable(slider->y_var.token);
  st.result = slider->x_var.value * slider->x_scale;
  st.y_result = slider->y_var.value * slider->y_scale;
}

int whole_pixels(double travel) {
  if (std::isnan(travel)) return 0;
  return static_cast<int>(std::lround(std::fmax(-kMaxTravel, std::fmin(kMaxTravel, travel))));
}

void draw_slider(const Session&, const ElementState& st, Image& canvas) {
  if (st.pictures.empty() || !st.pictures.front()) return;
  canvas.draw(st.pictures.front()->image, st.element->x + whole_pixels(st.result),
              st.element->y + whole_pixels(st.y_result), st.element->image_flags & kImageBlackUnpainted);
}

void nothing(Session&, ElementState&) {}

}  // namespace

const ElementKindOps kSliderOps = {nothing, update_slider, draw_slider};

}  // namespace zel::host
