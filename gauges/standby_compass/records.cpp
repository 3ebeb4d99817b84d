// Standby magnetic compass: a compass card strip that the host scrolls sideways behind the
// face's window, driven by the heading; the whole gauge carries one help id.
#include "records.h"
#include "value_rules.h"
#include "x87.h"

namespace zel {
namespace {

using namespace records;

// The card's horizontal value: 360 minus the heading, for a heading from 0 to 360 (both ends
// included), and 0.0, the card's position for north, for any other heading or not-a-number.
// Nothing is wrapped: 361 gives 0.0, not 359.
//
// The subtraction must be rounded once, to double, whatever the host left in the control word:
// at 64-bit precision a tiny negative heading leaves 360 plus a few units in the last place of
// the register, which is above 360 and would give 0.0 where the rounded double is exactly 360.0;
// at 24-bit precision or under another rounding mode the result itself would be off.
double ZEL_STDCALL card_x_value(ModuleVar* var) {
  return x87::in_double_precision([var] {
    // Read only once the host's x87 environment is saved: a value already on the x87 stack at
    // that point would be put back on it, a second time, when the environment is restored.
    const double heading = *static_cast<const volatile double*>(&var->value);
    const double t = 360.0 - heading;
    if (rules::below(t, 0.0) || __builtin_isnan(t)) return 0.0;
    if (rules::above(t, 360.0)) return 0.0;
    return t;
  });
}

// The strip is as tall as the window, so there is nothing to move vertically: a constant.
double ZEL_STDCALL card_y_value(ModuleVar*) { return 1.0; }

constexpr uint32_t kCardStrip = 0x2000;  // the window picture is 0x2003
constexpr uint32_t kHeading = 83;        // degrees

constinit FailureList card_failures = failure_list(12, 1);

constinit MovingImageElement card = {
    .header = element(kMovingImage, kCardStrip, 41, 92, 0x3, &card_failures),
    .x_var = var(kHeading),
    .x_callback = &card_x_value,
    .x_low = 0.0,
    .x_high = 360.0,
    .x_extra = 0,
    .y_var = var(0),
    .y_callback = &card_y_value,
    .y_low = 0.0,
    .y_high = 0.0,
    .y_extra = 0,
    .host_area = {},
};

constinit ElementHeader* children[] = {&card.header, nullptr};
constinit StaticImageElement background = records::background(0x1, children);

// No click areas: the outer parent, which the host sizes from the background, carries the help.
constinit MouseRect mouse_list[] = {
    mouse::outer_parent(0xa50e),
    mouse::end_of_parent(),
    mouse::end_of_list(),
};

}  // namespace

ZEL_GAUGE("Zel.Standby_compass", 57, background, mouse_list, nullptr);

}  // namespace zel
