// Engine caution light strip: six lights, three per engine side, whose legend colours follow host
// variables; no click areas, one help text over the whole gauge.
#include "layout.h"
#include "records.h"
#include "value_rules.h"

namespace zel {

// Clamps the turbine variable to 0..3276; below zero and not-a-number give 0. The host shows
// picture 0 (red) for 0 and picture 1 (green) for 1 and above.
ZEL_CLAMP_CALLBACK(turbine_light_value, 3276.0);

// Red above 17860, yellow above 14500, green otherwise (not-a-number included): a temperature
// light goes red as its value rises.
ZEL_BANDS_CALLBACK(temp_light_value, 14500.0, 17860.0, 2.0, 1.0, 0.0);

// Green above 50, yellow above 20, red otherwise (not-a-number included): a fuel light goes red
// as its value falls.
ZEL_BANDS_CALLBACK(fuel_light_value, 20.0, 50.0, 0.0, 1.0, 2.0);

namespace {

using namespace records;

// The host applies failure 1 with action 3 to both turbine lights through this one list.
constinit FailureList turbine_failures = failure_list(1, 3);

// Picture 0 of every light is red and its last picture green; the three-picture lights show
// yellow in between. All six stand along the strip's top row, y 13.
constexpr IconElement light(const layout::Light& l, uint32_t token, ValueCallback* callback,
                           FailureList* failures = nullptr) {
  return icon(l.bitmap_id, l.x, l.y, 0x7, token, callback, l.picture_count, failures);
}
constinit IconElement right_fuel = light(layout::kRightFuel, 303, &fuel_light_value);
constinit IconElement left_fuel  = light(layout::kLeftFuel, 304, &fuel_light_value);
constinit IconElement right_temp = light(layout::kRightTemp, 179, &temp_light_value);
constinit IconElement left_temp  = light(layout::kLeftTemp, 144, &temp_light_value);
constinit IconElement right_turb = light(layout::kRightTurbine, 171, &turbine_light_value, &turbine_failures);
constinit IconElement left_turb  = light(layout::kLeftTurbine, 136, &turbine_light_value, &turbine_failures);

// Fuel, temperature, turbine; within each kind the right light before the left.
constinit ElementHeader* children[] = {
    &right_fuel.header, &left_fuel.header, &right_temp.header,
    &left_temp.header,  &right_turb.header, &left_turb.header,
    nullptr,
};
constinit StaticImageElement background = records::background(0x1, children);

// No click areas: the outer parent alone, offering the panel's help text over the whole gauge.
constinit MouseRect mouse_list[] = {
    mouse::outer_parent(0xa13b),
    mouse::end_of_parent(),
    mouse::end_of_list(),
};

// Bound by gauge_install and then left to the host; no element holds it and nothing reads it.
constinit ModuleVar extra_var = var(61);

}  // namespace

ZEL_GAUGE("Zel.Caution_lights", 40, background, mouse_list, &extra_var);

}  // namespace zel
