// Standby magnetic compass: a compass card strip that the host scrolls sideways behind the
// face's window, driven by the heading; the whole gauge carries one help id.
#include "layout.h"
#include "records.h"
#include "value_rules.h"

namespace zel {

// The card's horizontal value: 360 minus the heading, for a heading from 0 to 360 (both ends
// included), and 0.0, the card's position for north, for any other heading or not-a-number.
// Nothing is wrapped: 361 gives 0.0, not 359.
//
// The subtraction must be rounded once, to double, whatever the host left in the control word:
// at 64-bit precision a tiny negative heading leaves 360 plus a few units in the last place of
// the register, which is above 360 and would give 0.0 where the rounded double is exactly 360.0;
// at 24-bit precision or under another rounding mode the result itself would be off. So it runs
// under 53-bit precision, round-to-nearest and masked exceptions (360 - v is never subnormal, so
// that is the double's rounding), and then puts back the host's control word. It raises the
// inexact, denormal-operand or invalid flag on the way; where the host had no flag pending, it
// clears them (fnclex), and only where the host had some does it pay for storing and loading the
// whole x87 environment to put back the host's flags as they were.
ZEL_VALUE_CALLBACK(card_x_value,
    "movl 4(%esp), %ecx\n\t"
    "subl $4, %esp\n\t"     // 0(%esp): the host's control word; 2(%esp): its status word
    "fnstcw (%esp)\n\t"
    "fnstsw 2(%esp)\n\t"
    "fldcw 7f\n\t"
    "fldl 12(%ecx)\n\t"
    "fsubrs 8f\n\t"         // t = 360 - heading
    "flds 8f\n\t"
    "fucomp %st(1)\n\t"     // 360 against t
    "fnstsw %ax\n\t"
    "sahf\n\t"
    "jb 1f\n\t"             // t above 360, or not-a-number
    "fldz\n\t"
    "fucomp %st(1)\n\t"     // 0 against t
    "fnstsw %ax\n\t"
    "sahf\n\t"
    "jbe 2f\n"               // 0 <= t <= 360: t
    "1:\tfstp %st(0)\n\t"
    "fldz\n"
    "2:\ttestb $0x3f, 2(%esp)\n\t"
    "jnz 3f\n\t"
    "fnclex\n\t"
    "fldcw (%esp)\n\t"
    "popl %ecx\n\t"
    "ret $4\n"
    "3:\t" ZEL_PUT_BACK_HOST_FLAGS  // the host had exception flags pending
    "popl %ecx\n\t"
    "ret $4\n"
    ".section .rdata,\"dr\"\n"
    "7:\t.short 0x027F\n"     // 53-bit precision, round-to-nearest, exceptions masked
    ".p2align 2\n"
    "8:\t.float 360.0\n"
    ".text\n");

namespace {

using namespace records;

// The strip is as tall as the window, so there is nothing to move vertically: a constant.
double ZEL_STDCALL card_y_value(ModuleVar*) { return 1.0; }

using layout::kStrip, layout::kCardX, layout::kCardY;  // the window picture is layout::kWindow
static_assert(layout::kWindow == kStrip + kPictureStep);
constexpr uint32_t kHeading = 83;        // degrees

constinit FailureList card_failures = failure_list(12, 1);

constinit MovingImageElement card = {
    .header = element(kMovingImage, kStrip, kCardX, kCardY, 0x3, &card_failures),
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
