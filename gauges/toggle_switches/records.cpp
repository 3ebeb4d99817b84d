// Lighting and heating switch panel: four switch lights driven straight by their host variables,
// and one click area per switch, in the same order as the lights.
#include "records.h"

namespace zel {
namespace {

using namespace records;

constexpr uint32_t kLightOff = 0x2000;  // picture 0; picture 1, lit, is 0x2003

// No value callback: the host shows picture 0 for a value of 0 and picture 1 for 1 and above.
// The lower-left switch sits two columns further left than the upper-left one.
constinit IconElement landing_lights = icon(kLightOff, 20, 173, 0x6, 14, nullptr, 2);  // lower left
constinit IconElement panel_lights = icon(kLightOff, 96, 173, 0x6, 10, nullptr, 2);    // lower right
constinit IconElement strobe_lights = icon(kLightOff, 22, 65, 0x6, 11, nullptr, 2);    // upper left
constinit IconElement pitot_heat = icon(kLightOff, 96, 65, 0x6, 13, nullptr, 2);       // upper right

constinit ElementHeader* children[] = {
    &landing_lights.header, &panel_lights.header, &strobe_lights.header, &pitot_heat.header, nullptr,
};
constinit StaticImageElement background = records::background(0x5, children);

// Each area starts at its rocker face's top-left corner and leaves out the face's rightmost
// column and lowest row.
constinit MouseRect mouse_list[] = {
    mouse::outer_parent(),
    mouse::click({17, 154, 30, 54}, 0x100d7),  // landing lights
    mouse::click({93, 154, 30, 54}, 0x100d6),  // panel lights
    mouse::click({19, 46, 30, 54}, 0x10018),   // strobe lights
    mouse::click({93, 46, 30, 54}, 0x10142),   // pitot heat
    mouse::end_of_parent(),
    mouse::end_of_list(),
};

}  // namespace

ZEL_GAUGE("Zel.Toggle_switches", 159, background, mouse_list, nullptr);

}  // namespace zel
