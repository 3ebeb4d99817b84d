// Anti-ice switch panel (its face and its description say de-ice): two switch lights driven
// straight by their host variables, and one click area over both switches.
#include "layout.h"
#include "records.h"

namespace zel {
namespace {

using namespace records;

using layout::kLeftLight, layout::kRightLight, layout::kLightOff;  // picture 1, lit, is kLightOn
static_assert(layout::kLightOn == kLightOff + kPictureStep);

// No value callback: the host shows picture 0 for a value of 0 and picture 1 for 1 and above.
constinit IconElement left_light = icon(kLightOff, kLeftLight.x, kLeftLight.y, 0x7, 141, nullptr, 2);
constinit IconElement right_light = icon(kLightOff, kRightLight.x, kRightLight.y, 0x7, 176, nullptr, 2);

constinit ElementHeader* children[] = {&left_light.header, &right_light.header, nullptr};
constinit StaticImageElement background = records::background(0x5, children);

// One area over both switches and the gap between them: no rectangle tells left from right.
constinit MouseRect mouse_list[] = {
    mouse::outer_parent(),
    mouse::click({16, 29, 114, 63}, 0x10023),
    mouse::end_of_parent(),
    mouse::end_of_list(),
};

}  // namespace

ZEL_GAUGE("Zel.Anti_ice", 159, background, mouse_list, nullptr);

}  // namespace zel
