// Control surface position indicator: three pointers that the host slides along the printed roll,
// pitch and yaw scales, a trim readout printed by trim_readout_value, and four help areas.
#include "records.h"
#include "value_rules.h"
#include "x87.h"

// USER32's formatter, the module's only import. It takes its arguments the C way: the caller
// removes them.
extern "C" __declspec(dllimport) int __cdecl wsprintfA(char* buffer, const char* format, ...);

namespace zel {
namespace {

using namespace records;

extern StringElement trim_readout;

constexpr double kTrimScale = 0.001875;
constexpr double kTrimHigh = 16000.0, kTrimHighSubstitute = 29.0;
constexpr double kTrimLow = -16000.0, kTrimLowSubstitute = -29.0;

// The x87 unit keeps its own wide exponent range even at 53-bit precision, so a product in the
// double's subnormal range would be rounded twice: once to 53 bits, again when stored. Scaled
// down by this factor first, such a product falls in the extended format's own subnormal range at
// the same bit positions as the double's, and is rounded once, where double arithmetic rounds it.
// Both scalings are exact.
constexpr long double kSubnormalBias = 0x1p-15360L;
constexpr long double kSubnormalUnbias = 0x1p15360L;

// The readout's text callback. The host passes the value itself and lends the buffer through
// text_buffer, which may change between calls.
//
// The arithmetic runs under round-to-nearest, 53-bit precision and masked exceptions, whatever
// the host left in the x87 unit; the host's whole environment (control word, pending flags) is
// put back before wsprintfA is called. The result goes back in the x87 extended format, whose
// loading raises nothing: loading a subnormal double would leave the denormal flag pending.
double ZEL_STDCALL trim_readout_value(double value) {
  x87::Environment host;
  const uint16_t control = x87::kDoubleNearestMasked;
  // value is an output of the switch, so that the arithmetic on it cannot start before it; and
  // as fldenv puts back the register tags, no value may stay in an x87 register across either
  // switch.
  asm volatile("fnstenv %0\n\tfldcw %2" : "=m"(host), "+m"(value) : "m"(control)
               : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");

  long double v = static_cast<long double>(value) * kSubnormalBias;
  v *= kTrimScale;
  v *= kSubnormalUnbias;  // now exactly the double product
  // Quiet comparisons, on the product; not-a-number takes the low substitute.
  if (rules::above(v, kTrimHigh))
    v = kTrimHighSubstitute;
  else if (rules::below(v, kTrimLow) || __builtin_isnan(v))
    v = kTrimLowSubstitute;
  const int32_t n = static_cast<int32_t>(v);  // toward zero, under this control word

  asm volatile("fldenv %0" : : "m"(host), "m"(v), "m"(n)
               : "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");

  char* const buffer = *static_cast<char* volatile*>(&trim_readout.text_buffer);
  wsprintfA(buffer, "%03d", n);
  double result;
  asm("fldt %1" : "=t"(result) : "m"(v));
  return result;
}

constinit FailureList readout_failures = failure_list(1, 3);

constinit StringElement trim_readout = {
    .header = element(kString, kNoBitmap, 4, 65, 0x6, &readout_failures),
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
constinit SliderElement roll_pointer = slider(0x1030, 119, 152, 0x7, 312, 151.0 / 32768, 0, 0.0);
// Pitch: up the line at the right edge, 175 pixels; a rising value lifts the pointer.
constinit SliderElement pitch_pointer = slider(0x1050, 242, 139, 0x7, 0, 0.0, 310, -175.0 / 32768);
// Yaw: along the line at the bottom, 94 pixels.
constinit SliderElement yaw_pointer = slider(0x2000, 120, 235, 0x7, 315, 47.0 / 16384, 0, 0.0);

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
