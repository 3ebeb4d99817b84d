// Lighting and heating switch panel: four switch lights driven straight by their host variables,
// and one click area per switch, in the same order as the lights.
#include "layout.h"
#include "records.h"

namespace zel {
namespace {

using namespace records;

using namespace layout;  // kLightOff is picture 0; picture 1, lit, is kLightOn
static_assert(kLightOn == kLightOff + kPictureStep);

// No value callback: the host shows picture 0 for a value of 0 and picture 1 for 1 and above.
constinit IconElement landing_lights = icon(kLightOff, kLandingLights.x, kLandingLights.y, 0x6, 14, nullptr, 2);  // lower left
constinit IconElement panel_lights = icon(kLightOff, kPanelLights.x, kPanelLights.y, 0x6, 10, nullptr, 2);    // lower right
constinit IconElement strobe_lights = icon(kLightOff, kStrobeLights.x, kStrobeLights.y, 0x6, 11, nullptr, 2);    // upper left
constinit IconElement pitot_heat = icon(kLightOff, kPitotHeat.x, kPitotHeat.y, 0x6, 13, nullptr, 2);       // upper right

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
