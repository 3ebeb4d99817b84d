// Fuel pump switch panel: two lighted switches, each with an OFF half and an ON half to click.
#include "gauge_frame.h"
#include "value_rules.h"

namespace zel {
namespace {

// Clamps the switch variable to 0..16384; below zero and not-a-number give 0. The host shows
// picture 0 (OFF) for 0 and picture 1 (ON) for 1 and above.
double ZEL_STDCALL pump_switch_value(ModuleVar* var) {
  return rules::clamp_from_zero(var->value, 16384.0);
}

extern StaticImageElement background;

constexpr uint32_t kSwitchOff = 0x2000;  // picture 0; picture 1, ON, is 0x2003

constinit IconElement left_switch = {
    .header = {.kind = kIcon, .bitmap_id = kSwitchOff, .x = 21, .y = 53, .host_0 = {},
               .gauge = &gauge_header, .host_1 = 0, .children = nullptr, .failures = nullptr,
               .image_flags = 0x6, .host_2 = {}},
    .var = {.token = 130, .host_0 = {}, .value = 0.0, .host_1 = {}},
    .value_callback = &pump_switch_value,
    .host_0 = {},
    .picture_count = 2,
    .host_1 = {},
};

constinit IconElement right_switch = {
    .header = {.kind = kIcon, .bitmap_id = kSwitchOff, .x = 94, .y = 53, .host_0 = {},
               .gauge = &gauge_header, .host_1 = 0, .children = nullptr, .failures = nullptr,
               .image_flags = 0x6, .host_2 = {}},
    .var = {.token = 165, .host_0 = {}, .value = 0.0, .host_1 = {}},
    .value_callback = &pump_switch_value,
    .host_0 = {},
    .picture_count = 2,
    .host_1 = {},
};

constinit ElementHeader* children[] = {&left_switch.header, &right_switch.header, nullptr};

constinit StaticImageElement background = {
    .header = {.kind = kStaticImage, .bitmap_id = kBackgroundBitmap, .x = 0, .y = 0, .host_0 = {},
               .gauge = &gauge_header, .host_1 = 0, .children = children, .failures = nullptr,
               .image_flags = 0x5, .host_2 = {}},
    .host_image = nullptr,
    .host_0 = {},
};

constinit ElementHeader* top_elements[] = {&background.header, nullptr};

constexpr MouseRect click(MouseBox box, uint32_t event_id) {
  return {kMouseChild, box, kHandCursor, 0, kMouseLeftClick, event_id, nullptr, 0};
}
constexpr MouseRect kOuterParent = {kMouseParent, {0, 0, 0, 0}, kNoCursor, 0, 0, 0, nullptr, 0};
constexpr MouseRect kEndOfParent = {kMouseEndOfParent, {0, 0, 0, 0}, kNoCursor, 0, 0, 0, nullptr, 0};
constexpr MouseRect kEndOfList = {kMouseEndOfList, {0, 0, 0, 0}, kNoCursor, 0, 0, 0, nullptr, 0};

constinit MouseRect mouse_list[] = {
    kOuterParent,
    click({21, 53, 35, 28}, 0x101c3),  // left switch, OFF end
    click({21, 81, 35, 28}, 0x101bf),  // left switch, ON end
    click({94, 53, 35, 28}, 0x101c8),  // right switch, OFF end
    click({94, 81, 35, 28}, 0x101c4),  // right switch, ON end
    kEndOfParent,
    kEndOfList,
};

constexpr frame::GaugeBinding binding = {
    .top_elements = top_elements,
    .background = &background,
    .mouse_list = mouse_list,
    .extra_var = nullptr,
};

}  // namespace

constinit GaugeHeader gauge_header = frame::make_header<binding>("Zel.Pump_switches", 159);

}  // namespace zel
