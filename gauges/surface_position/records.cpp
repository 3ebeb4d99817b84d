// Control surface position indicator: three pointers that the host slides along the printed roll,
// pitch and yaw scales, a trim readout printed by trim_readout_value, and four help areas.
#include "layout.h"
#include "records.h"
#include "value_rules.h"

// USER32's formatter, the module's only import, called by trim_readout_value as
// __imp__wsprintfA. It takes its arguments the C way: the caller removes them.
extern "C" __declspec(dllimport) int __cdecl wsprintfA(char* buffer, const char* format, ...);

namespace zel {

// The readout's text callback. The host passes the value itself and lends the buffer through
// text_buffer, which may change between calls: v = value x 0.001875, 29.0 for a product above
// 16000, -29.0 for one below -16000 or not-a-number, formatted "%03d" after truncation toward
// zero, and v returned.
//
// The arithmetic runs under 53-bit precision and masked exceptions, whatever the host left in
// the x87 unit: the product under round-to-nearest, the truncation under round-toward-zero. The
// x87 unit keeps its own wide exponent range even at 53-bit precision, so a product in the
// double's subnormal range would be rounded twice: once to 53 bits, again when stored. Scaled
// down by 2^-15360 first, such a product falls in the extended format's own subnormal range at
// the same bit positions as the double's, and is rounded once, where double arithmetic rounds it;
// both scalings are exact. The host's control word and exception flags are put back before
// wsprintfA is called: flags it raised are cleared (fnclex) where the host had none pending, and
// only where the host had some does it store and load the whole environment to keep them. The
// result goes back in the x87 extended format, whose loading raises nothing: loading a subnormal
// double would leave the denormal flag pending.
ZEL_TEXT_CALLBACK(trim_readout_value,
    "subl $24, %esp\n\t"          // 0: host control word, 2: host status, 4: n, 8: v (80-bit)
    "fnstcw (%esp)\n\t"
    "fnstsw 2(%esp)\n\t"
    "fldcw 20f\n\t"
    "fldt 23f\n\t"
    "fmull 28(%esp)\n\t"          // the value, scaled down
    "fmull 25f\n\t"
    "fldt 24f\n\t"
    "fmulp\n\t"                   // v, exactly the double product
    "flds 26f\n\t"
    "fucom %st(1)\n\t"            // 16000 against v
    "fnstsw %ax\n\t"
    "sahf\n\t"
    "jb 1f\n\t"                   // v above 16000, or not-a-number
    "fchs\n\t"
    "fucomp %st(1)\n\t"           // -16000 against v
    "fnstsw %ax\n\t"
    "sahf\n\t"
    "ja 3f\n"                      // v below -16000
    "4:\tfldcw 21f\n\t"
    "fistl 4(%esp)\n\t"           // n, toward zero
    "fstpt 8(%esp)\n\t"
    "testb $0x3f, 2(%esp)\n\t"
    "jnz 5f\n\t"
    "fnclex\n\t"
    "fldcw (%esp)\n"
    "6:\tpushl 4(%esp)\n\t"
    "pushl $22f\n\t"
    "pushl _zel_trim_readout+184\n\t"
    "call *__imp__wsprintfA\n\t"  // C convention: the caller removes the arguments
    "addl $12, %esp\n\t"
    "fldt 8(%esp)\n\t"
    "addl $24, %esp\n\t"
    "ret $8\n"
    "1:\tjp 2f\n\t"
    "fucompp\n\t"
    "flds 27f\n\t"                // 29.0
    "jmp 4b\n"
    "2:\tfstp %st(0)\n"
    "3:\tfstp %st(0)\n\t"
    "flds 27f\n\t"
    "fchs\n\t"                    // -29.0
    "jmp 4b\n"
    "5:\t" ZEL_PUT_BACK_HOST_FLAGS  // the host had exception flags pending (the x87 stack is empty)
    "jmp 6b\n"
    ".section .rdata,\"dr\"\n"
    "20:\t.short 0x027F\n"          // 53-bit precision, round-to-nearest, exceptions masked
    "21:\t.short 0x0E7F\n"          // 53-bit precision, round toward zero, exceptions masked
    "22:\t.asciz \"%03d\"\n"
    ".p2align 2\n"
    "23:\t.long 0, 0x80000000\n\t.short 0x03FF\n"  // 2^-15360, extended
    ".p2align 2\n"
    "24:\t.long 0, 0x80000000\n\t.short 0x7BFF\n"  // 2^15360, extended
    ".p2align 2\n"
    "25:\t.double 0.001875\n"
    "26:\t.float 16000.0\n"
    "27:\t.float 29.0\n"
    ".text\n");

namespace {

using namespace records;

constinit FailureList readout_failures = failure_list(1, 3);

// The readout record, by the assembler name through which trim_readout_value reads its
// text_buffer.
static_assert(offsetof(StringElement, text_buffer) == 184);
constinit StringElement trim_readout asm("_zel_trim_readout") = {
    .header = element(kString, kNoBitmap, layout::kReadout.x, layout::kReadout.y, 0x6, &readout_failures),
    .var1 = var(319),
    .var2 = var(335),
    .host_0 = {},
    .text_callback = &trim_readout_value,
    .text_buffer = nullptr,
    .host_1 = 0,
    .box_width = 75,
    .box_height = 40,
    .host_2 = {},
    .colour1 = 0x0000FF00,  // green, as the TRIM legend
    .colour2 = 0x00000000,
    .colour3 = 0x00008000,
    .host_3 = {},
    .font_name = "Arial",
    .font_weight = 400,
    .host_number_284 = 1,
    .host_number_288 = 37,
    .host_number_292 = 3,
    .host_4 = {},
};

// Three pointers, each a slider whose picture's tip stands on its scale's centre mark at (x, y).
// Each scale is the half-length of its printed line divided by 16384, so that +-16384 reaches the
// line's ends; the axis a pointer does not move along has token 0 and scale 0.0.

// Roll: along the line across the wings, 151 pixels from end to end.
constinit SliderElement roll_pointer = slider(layout::kRollPointer, layout::kRoll.x, layout::kRoll.y, 0x7, 312, 151.0 / 32768, 0, 0.0);
// Pitch: up the line at the right edge, 175 pixels; a rising value lifts the pointer.
constinit SliderElement pitch_pointer = slider(layout::kPitchPointer, layout::kPitch.x, layout::kPitch.y, 0x7, 0, 0.0, 310, -175.0 / 32768);
// Yaw: along the line at the bottom, 94 pixels.
constinit SliderElement yaw_pointer = slider(layout::kYawPointer, layout::kYaw.x, layout::kYaw.y, 0x7, 315, 47.0 / 16384, 0, 0.0);

constinit ElementHeader* children[] = {&trim_readout.header, &roll_pointer.header, &pitch_pointer.header,
                                       &yaw_pointer.header, nullptr};
constinit StaticImageElement background = records::background(0x5, children);

// Nothing is clickable: four help areas, each an inner parent closed at once.
constinit MouseRect mouse_list[] = {
    mouse::outer_parent(),
    mouse::parent({34, 48, 34, 50}, 0xa124),  // the TRIM legend and the readout
    mouse::end_of_parent(),
    mouse::parent({0, 150, 210, 50}, 0xa12c),  // the roll scale, its pointer and the ROLL legend
    mouse::end_of_parent(),
    mouse::parent({210, 45, 90, 212}, 0xa12d),  // the PITCH legend, the pitch scale and its pointer
    mouse::end_of_parent(),
    mouse::parent({30, 235, 50, 65}, 0xa12e),  // the right part of the YAW legend
    mouse::end_of_parent(),
    mouse::end_of_parent(),
    mouse::end_of_list(),
};

}  // namespace

ZEL_GAUGE("Zel.Surface_position", 115, background, mouse_list, nullptr);

}  // namespace zel
