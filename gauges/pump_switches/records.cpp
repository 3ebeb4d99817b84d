// Fuel pump switch panel: two lighted switches, each with an OFF half and an ON half to click.
#include "layout.h"
#include "records.h"
#include "value_rules.h"

namespace zel {

// Clamps the switch variable to 0..16384; below zero and not-a-number give 0. The host shows
// picture 0 (OFF) for 0 and picture 1 (ON) for 1 and above.
ZEL_CLAMP_CALLBACK(pump_switch_value, 16384.0);

namespace {

using namespace records;

using layout::kLeftSwitch, layout::kRightSwitch, layout::kSwitchOff;  // picture 1, ON, is kSwitchOn
static_assert(layout::kSwitchOn == kSwitchOff + kPictureStep);

constinit IconElement left_switch = icon(kSwitchOff, kLeftSwitch.x, kLeftSwitch.y, 0x6, 130, &pump_switch_value, 2);
constinit IconElement right_switch = icon(kSwitchOff, kRightSwitch.x, kRightSwitch.y, 0x6, 165, &pump_switch_value, 2);

constinit ElementHeader* children[] = {&left_switch.header, &right_switch.header, nullptr};
constinit StaticImageElement background = records::background(0x5, children);

constinit MouseRect mouse_list[] = {
    mouse::outer_parent(),
    mouse::click({21, 53, 35, 28}, 0x101c3),  // left switch, OFF end
    mouse::click({21, 81, 35, 28}, 0x101bf),  // left switch, ON end
    mouse::click({94, 53, 35, 28}, 0x101c8),  // right switch, OFF end
    mouse::click({94, 81, 35, 28}, 0x101c4),  // right switch, ON end
    mouse::end_of_parent(),
    mouse::end_of_list(),
};

}  // namespace

ZEL_GAUGE("Zel.Pump_switches", 159, background, mouse_list, nullptr);

}  // namespace zel
