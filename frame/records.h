// Building blocks for a gauge's records, so that a gauge folder reads like its tables: each
// returns a record with the values given and every other word 0, and ties elements to the
// module's one gauge_header.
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
