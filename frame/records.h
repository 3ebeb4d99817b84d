// Building blocks for a gauge's records, so that a gauge folder reads like its tables: each
// returns a record with the values given and every other word 0, and ties elements to the
// module's one gauge_header. ZEL_GAUGE, at the end, binds the records to the frame.
#pragma once

#include "gauge_frame.h"

namespace zel::records {

constexpr ModuleVar var(uint32_t token) { return {.token = token, .host_0 = {}, .value = 0.0, .host_1 = {}}; }

constexpr FailureList failure_list(uint32_t failure, uint32_t action) {
  return {.failure = failure, .action = action, .end = {0, 0, 0, 0}};
}

constexpr ElementHeader element(uint32_t kind, uint32_t bitmap_id, int32_t x, int32_t y, uint32_t image_flags,
                                FailureList* failures = nullptr, ElementHeader** children = nullptr) {
  return {.kind = kind, .bitmap_id = bitmap_id, .x = x, .y = y, .host_0 = {}, .gauge = &gauge_header, .host_1 = 0,
          .children = children, .failures = failures, .image_flags = image_flags, .host_2 = {}};
}

// The background: bitmap 0x1000 at (0, 0), its child list (null where it has none).
constexpr StaticImageElement background(uint32_t image_flags, ElementHeader** children) {
  return {.header = element(kStaticImage, kBackgroundBitmap, 0, 0, image_flags, nullptr, children),
          .host_image = nullptr,
          .host_0 = {}};
}

// An icon showing picture k (bitmap bitmap_id + 3k) for a result of k; a null callback has the
// host use the variable's value itself.
constexpr IconElement icon(uint32_t bitmap_id, int32_t x, int32_t y, uint32_t image_flags, uint32_t token,
                           ValueCallback* value_callback, uint32_t picture_count, FailureList* failures = nullptr) {
  return {.header = element(kIcon, bitmap_id, x, y, image_flags, failures),
          .var = var(token),
          .value_callback = value_callback,
          .host_0 = {},
          .picture_count = picture_count,
          .host_1 = {}};
}

// A picture moved x_scale pixels along x per unit of the x variable's value, and y_scale pixels
// along y per unit of the y variable's; an axis that does not move has token 0 and scale 0.0.
constexpr SliderElement slider(uint32_t bitmap_id, int32_t x, int32_t y, uint32_t image_flags, uint32_t x_token,
                               double x_scale, uint32_t y_token, double y_scale) {
  return {.header = element(kSlider, bitmap_id, x, y, image_flags),
          .x_var = var(x_token),
          .host_0 = 0,
          .x_scale = x_scale,
          .host_1 = 0,
          .y_var = var(y_token),
          .host_2 = 0,
          .y_scale = y_scale,
          .host_3 = 0,
          .host_4 = {}};
}

namespace mouse {

// The outer parent: box 0, 0, 0, 0, which the host sizes from the background picture.
constexpr MouseRect outer_parent(uint32_t help_id = 0) {
  return {kMouseParent, {0, 0, 0, 0}, kNoCursor, help_id, 0, 0, nullptr, 0};
}
// An inner parent: a help area of its own box.
constexpr MouseRect parent(MouseBox box, uint32_t help_id) {
  return {kMouseParent, box, kNoCursor, help_id, 0, 0, nullptr, 0};
}
// A click area that sends event_id.
constexpr MouseRect click(MouseBox box, uint32_t event_id) {
  return {kMouseChild, box, kHandCursor, 0, kMouseLeftClick, event_id, nullptr, 0};
}
constexpr MouseRect end_of_parent() { return {kMouseEndOfParent, {0, 0, 0, 0}, kNoCursor, 0, 0, 0, nullptr, 0}; }
constexpr MouseRect end_of_list() { return {kMouseEndOfList, {0, 0, 0, 0}, kNoCursor, 0, 0, 0, nullptr, 0}; }

}  // namespace mouse
}  // namespace zel::records

// Binds the module's one gauge to the frame: the top element list (the background, then 0), the
// GaugeBinding and the GaugeHeader, with version 610, the name and the host's size value. A
// gauge's records.cpp ends with it, inside namespace zel and after its own records:
//
//   ZEL_GAUGE("Zel.Anti_ice", 159, background, mouse_list, nullptr);
//
// background_ is the StaticImageElement and mouse_list_ the MouseRect list, both by name;
// extra_var_ is the address of the ModuleVar that gauge_install binds, or nullptr. The top
// element list is writable data, like every other record the host is handed.
#define ZEL_GAUGE(name_, size_, background_, mouse_list_, extra_var_)                \
  namespace {                                                                        \
  constinit ::zel::ElementHeader* top_elements[] = {&(background_).header, nullptr}; \
  constexpr ::zel::frame::GaugeBinding binding = {                                   \
      .top_elements = top_elements,                                                  \
      .background = &(background_),                                                  \
      .mouse_list = (mouse_list_),                                                   \
      .extra_var = (extra_var_),                                                     \
  };                                                                                 \
  }                                                                                  \
  constinit ::zel::GaugeHeader gauge_header = ::zel::frame::make_header<binding>(name_, size_)
