// Electrical switch panel with its three rotary selectors: a picture only. Nothing on it moves,
// lights up or answers a click.
#include "layout.h"
#include "records.h"

namespace zel {
namespace {

using namespace records;
static_assert(layout::kBackground == kBackgroundBitmap);

constinit StaticImageElement background = records::background(0x5, nullptr);

// Only the frame entries; the list is still installed and registered like any other.
constinit MouseRect mouse_list[] = {
    mouse::outer_parent(),
    mouse::end_of_parent(),
    mouse::end_of_list(),
};

}  // namespace

// The gauge name ends with a full stop that the module's file name does not carry.
ZEL_GAUGE("Zel.Blank_switches.", 159, background, mouse_list, nullptr);

}  // namespace zel
