// Every value and text callback of the set under every x87 state a host may call it in: every
// precision and rounding control, with every exception masked or every exception unmasked. Each
// gives, bit for bit, the result it gave when the rules were written with x87 loads and
// comparisons, raises no exception and leaves the status word's exception flags as it found them.
#include "test_support.h"

namespace zel::test {
namespace {

// The status word's exception flags: invalid operation, denormal operand, division by zero,
// overflow, underflow, inexact (bits 0 to 5), stack fault and exception summary (6 and 7).
constexpr uint16_t kExceptionFlags = 0xFF;

// One input and what each callback returns for it. The input is kept as bits, never as a double
// that the test's own x87 code would load: a load makes a signalling NaN quiet.
struct Row {
  uint64_t input;
  double pump, turbine, temp, fuel, card_x, trim;
  const char* text;  // what trim_readout_value writes
};

// clang-format off
constexpr Row kRows[] = {
    // input bits        pump, turbine, temp, fuel, card_x, trim, text
    {0x0000000000000000, 0.0, 0.0, 2.0, 0.0, 360.0, 0.0, "000"},  // +0.0
    {0x8000000000000000, -0.0, -0.0, 2.0, 0.0, 360.0, -0.0, "000"},  // -0.0
    {0x0000000000000001, 5e-324, 5e-324, 2.0, 0.0, 360.0, 0.0, "000"},  // the least subnormal
    {0x8000000000000001, 0.0, 0.0, 2.0, 0.0, 360.0, -0.0, "000"},  // its negative
    {0x00000000FFFFFFFF, 2.1219957905e-314, 2.1219957905e-314, 2.0, 0.0, 360.0, 3.9787423e-317, "000"},  // a subnormal whose high word is 0
    {0x0000000100000000, 2.121995791e-314, 2.121995791e-314, 2.0, 0.0, 360.0, 3.9787423e-317, "000"},  // a subnormal whose low word is 0
    {0x0008000000000000, 1.1125369292536007e-308, 1.1125369292536007e-308, 2.0, 0.0, 360.0, 2.0860067423506e-311, "000"},  // 2^-1023, subnormal
    {0x000FFFFFFFFFFFFF, 2.225073858507201e-308, 2.225073858507201e-308, 2.0, 0.0, 360.0, 4.172013484701e-311, "000"},  // the greatest subnormal
    {0x800FFFFFFFFFFFFF, 0.0, 0.0, 2.0, 0.0, 360.0, -4.172013484701e-311, "000"},  // its negative
    {0x0010000000000000, 2.2250738585072014e-308, 2.2250738585072014e-308, 2.0, 0.0, 360.0, 4.172013484701e-311, "000"},  // the least normal double
    {0x8010000000000000, 0.0, 0.0, 2.0, 0.0, 360.0, -4.172013484701e-311, "000"},  // its negative
    {0x3FE0000000000000, 0.5, 0.5, 2.0, 0.0, 359.5, 0.0009375, "000"},  // 0.5
    {0xBFE0000000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -0.0009375, "000"},  // -0.5
    {0x3FF0000000000000, 1.0, 1.0, 2.0, 0.0, 359.0, 0.001875, "000"},  // 1.0
    {0xBFF0000000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -0.001875, "000"},  // -1.0
    {0x4000000000000000, 2.0, 2.0, 2.0, 0.0, 358.0, 0.00375, "000"},  // 2.0
    {0x4056800000000000, 90.0, 90.0, 2.0, 2.0, 270.0, 0.16874999999999998, "000"},  // 90.0
    {0x4076780000000000, 359.5, 359.5, 2.0, 2.0, 0.5, 0.6740625, "000"},  // 359.5
    {0x4080A80000000000, 533.0, 533.0, 2.0, 2.0, 0.0, 0.999375, "000"},  // 533.0
    {0x4080B00000000000, 534.0, 534.0, 2.0, 2.0, 0.0, 1.00125, "001"},  // 534.0
    {0xC07F400000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -0.9375, "000"},  // -500.0
    {0xC08F400000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -1.875, "-01"},  // -1000.0
    {0x4033FFFFFFFFFFFF, 19.999999999999996, 19.999999999999996, 2.0, 0.0, 340.0, 0.03749999999999999, "000"},  // 20, one below
    {0x4034000000000000, 20.0, 20.0, 2.0, 0.0, 340.0, 0.0375, "000"},  // 20
    {0x4034000000000001, 20.000000000000004, 20.000000000000004, 2.0, 1.0, 340.0, 0.037500000000000006, "000"},  // 20, one above
    {0x4034000100000000, 20.000015258789062, 20.000015258789062, 2.0, 1.0, 339.99998474121094, 0.03750002861022949, "000"},  // 20, 2^32 above
    {0xC034000000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -0.0375, "000"},  // -20
    {0x4048FFFFFFFFFFFF, 49.99999999999999, 49.99999999999999, 2.0, 1.0, 310.0, 0.09374999999999999, "000"},  // 50, one below
    {0x4049000000000000, 50.0, 50.0, 2.0, 1.0, 310.0, 0.09375, "000"},  // 50
    {0x4049000000000001, 50.00000000000001, 50.00000000000001, 2.0, 2.0, 310.0, 0.09375000000000001, "000"},  // 50, one above
    {0x4049000100000000, 50.000030517578125, 50.000030517578125, 2.0, 2.0, 309.9999694824219, 0.09375005722045898, "000"},  // 50, 2^32 above
    {0xC049000000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -0.09375, "000"},  // -50
    {0x40767FFFFFFFFFFF, 359.99999999999994, 359.99999999999994, 2.0, 2.0, 5.684341886080802e-14, 0.6749999999999998, "000"},  // 360, one below
    {0x4076800000000000, 360.0, 360.0, 2.0, 2.0, 0.0, 0.6749999999999999, "000"},  // 360
    {0x4076800000000001, 360.00000000000006, 360.00000000000006, 2.0, 2.0, 0.0, 0.675, "000"},  // 360, one above
    {0x4076800100000000, 360.000244140625, 360.000244140625, 2.0, 2.0, 0.0, 0.6750004577636719, "000"},  // 360, 2^32 above
    {0xC076800000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -0.6749999999999999, "000"},  // -360
    {0x40A997FFFFFFFFFF, 3275.9999999999995, 3275.9999999999995, 2.0, 2.0, 0.0, 6.142499999999999, "006"},  // 3276, one below
    {0x40A9980000000000, 3276.0, 3276.0, 2.0, 2.0, 0.0, 6.1425, "006"},  // 3276
    {0x40A9980000000001, 3276.0000000000005, 3276.0, 2.0, 2.0, 0.0, 6.142500000000001, "006"},  // 3276, one above
    {0x40A9980100000000, 3276.001953125, 3276.0, 2.0, 2.0, 0.0, 6.142503662109375, "006"},  // 3276, 2^32 above
    {0xC0A9980000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -6.1425, "-06"},  // -3276
    {0x40CC51FFFFFFFFFF, 14499.999999999998, 3276.0, 2.0, 2.0, 0.0, 27.187499999999996, "027"},  // 14500, one below
    {0x40CC520000000000, 14500.0, 3276.0, 2.0, 2.0, 0.0, 27.1875, "027"},  // 14500
    {0x40CC520000000001, 14500.000000000002, 3276.0, 1.0, 2.0, 0.0, 27.187500000000004, "027"},  // 14500, one above
    {0x40CC520100000000, 14500.0078125, 3276.0, 1.0, 2.0, 0.0, 27.1875146484375, "027"},  // 14500, 2^32 above
    {0xC0CC520000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -27.1875, "-27"},  // -14500
    {0x40CFFFFFFFFFFFFF, 16383.999999999998, 3276.0, 1.0, 2.0, 0.0, 30.719999999999995, "030"},  // 16384, one below
    {0x40D0000000000000, 16384.0, 3276.0, 1.0, 2.0, 0.0, 30.72, "030"},  // 16384
    {0x40D0000000000001, 16384.0, 3276.0, 1.0, 2.0, 0.0, 30.720000000000006, "030"},  // 16384, one above
    {0x40D0000100000000, 16384.0, 3276.0, 1.0, 2.0, 0.0, 30.720029296874998, "030"},  // 16384, 2^32 above
    {0xC0D0000000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -30.72, "-30"},  // -16384
    {0x40D170FFFFFFFFFF, 16384.0, 3276.0, 1.0, 2.0, 0.0, 33.48749999999999, "033"},  // 17860, one below
    {0x40D1710000000000, 16384.0, 3276.0, 1.0, 2.0, 0.0, 33.4875, "033"},  // 17860
    {0x40D1710000000001, 16384.0, 3276.0, 0.0, 2.0, 0.0, 33.487500000000004, "033"},  // 17860, one above
    {0x40D1710100000000, 16384.0, 3276.0, 0.0, 2.0, 0.0, 33.487529296874996, "033"},  // 17860, 2^32 above
    {0xC0D1710000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -33.4875, "-33"},  // -17860
    {0x416046AAAAAAAAAB, 16384.0, 3276.0, 0.0, 2.0, 0.0, 16000.0, "16000"},  // the value whose readout product is 16000.0
    {0x416046AAAAAAAAAC, 16384.0, 3276.0, 0.0, 2.0, 0.0, 29.0, "029"},  // the next value above it
    {0xC16046AAAAAAAAAC, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // its negative
    {0x0097EED8F06D3FEF, 8.520430016397679e-306, 8.520430016397679e-306, 2.0, 0.0, 360.0, 1.597580628074565e-308, "000"},  // a readout product twice rounded at 53 bits
    {0x7E37E43C8800759C, 16384.0, 3276.0, 0.0, 2.0, 0.0, 29.0, "029"},  // 1e300
    {0xFE37E43C8800759C, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // -1e300
    {0x7FEFFFFFFFFFFFFF, 16384.0, 3276.0, 0.0, 2.0, 0.0, 29.0, "029"},  // the greatest double
    {0xFFEFFFFFFFFFFFFF, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // its negative
    {0x7FF0000000000000, 16384.0, 3276.0, 0.0, 2.0, 0.0, 29.0, "029"},  // +infinity
    {0xFFF0000000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // -infinity
    {0x7FF0000000000001, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // signalling NaN, least payload
    {0x7FF00000FFFFFFFF, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // signalling NaN, high word that of +infinity
    {0x7FF0000100000000, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // signalling NaN, payload in the high word
    {0x7FF7FFFFFFFFFFFF, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // signalling NaN, greatest payload
    {0x7FF8000000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // quiet NaN
    {0x7FFFFFFFFFFFFFFF, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // quiet NaN, greatest payload
    {0xFFF0000000000001, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // negative signalling NaN
    {0xFFF8000000000000, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // negative quiet NaN, the x87's indefinite
    {0xFFFFFFFFFFFFFFFF, 0.0, 0.0, 2.0, 0.0, 0.0, -29.0, "-29"},  // negative quiet NaN, every bit set
};
// clang-format on

struct Callback {
  const char* name;
  const char* folder;
  uint32_t token;      // the variable it serves, to find it by
  double Row::*result;  // null: card_y_value, which returns 1.0 for every input
  bool text = false;    // a text callback, called with the value itself
};
void PrintTo(const Callback& c, std::ostream* os) { *os << c.name; }
constexpr Callback kCallbacks[] = {
    {"pump_switch_value", "pump_switches", 130, &Row::pump},
    {"turbine_light_value", "caution_lights", 136, &Row::turbine},
    {"temp_light_value", "caution_lights", 144, &Row::temp},
    {"fuel_light_value", "caution_lights", 304, &Row::fuel},
    {"card_x_value", "standby_compass", 83, &Row::card_x},
    {"card_y_value", "standby_compass", 0, nullptr},
    {"trim_readout_value", "surface_position", 319, &Row::trim, true},
};

// Every control word of all_control_words(), first with its exceptions masked, then with all six
// unmasked.
std::vector<uint16_t> masked_and_unmasked_control_words() {
  std::vector<uint16_t> out = all_control_words();
  for (uint16_t cw : all_control_words()) out.push_back(static_cast<uint16_t>(cw & ~0x3F));
  return out;
}

class CallbackX87 : public ::testing::TestWithParam<Callback> {
 protected:
  void SetUp() override {
    const Callback& c = GetParam();
    s_ = open_gauge(c.folder);
    if (c.text) {
      for (ElementHeader* e : element_tree(*s_))
        if (e->kind == kString && reinterpret_cast<StringElement*>(e)->var1.token == c.token) {
          string_ = reinterpret_cast<StringElement*>(e);
          fn_ = reinterpret_cast<const void*>(string_->text_callback);
        }
    } else {
      for (const auto& [cb, var] : s_->value_callbacks())
        if (var->token == c.token) {
          fn_ = reinterpret_cast<const void*>(cb);
          var_ = var;
        }
    }
    ASSERT_NE(fn_, nullptr) << "no callback serves token " << c.token;
  }
  void TearDown() override {
    if (string_) string_->text_buffer = nullptr;
    if (var_) var_->value = 0.0;
    set_exception_flags(0);
    EXPECT_EQ(s_->violations(), std::vector<std::string>{});
  }

  // Calls the callback on `input` under `cw`, with the exception flags `pending` set before; the
  // text it writes goes to text_.
  host::ProbeOutcome call(uint64_t input, uint16_t cw, uint16_t pending = 0) {
    std::vector<uint32_t> args = {static_cast<uint32_t>(input), static_cast<uint32_t>(input >> 32)};
    if (string_) {
      text_.fill('#');
      string_->text_buffer = text_.data();
    } else {
      std::memcpy(&var_->value, &input, sizeof input);
      args = {word(var_)};
    }
    set_exception_flags(pending);
    host::ProbeOutcome o = host::probe_call({fn_, args, host::Returns::Double, cw});
    set_exception_flags(0);
    return o;
  }

  std::unique_ptr<host::Session> s_;
  const void* fn_ = nullptr;
  ModuleVar* var_ = nullptr;           // a value callback's variable
  StringElement* string_ = nullptr;    // a text callback's element
  std::array<char, 32> text_{};
};

TEST_P(CallbackX87, GivesItsResultsBitForBitUnderEveryControlWord) {
  for (uint16_t cw : masked_and_unmasked_control_words())
    for (const Row& r : kRows) {
      SCOPED_TRACE(::testing::Message() << "input bits " << std::hex << r.input << ", control word " << cw);
      const host::ProbeOutcome o = call(r.input, cw);
      ASSERT_EQ(o.faults, std::vector<std::string>{});
      const double want = GetParam().result ? r.*GetParam().result : 1.0;
      EXPECT_TRUE(same_bits(o.result, want)) << "returned " << std::hexfloat << o.result << ", not " << want;
      if (string_) EXPECT_STREQ(text_.data(), r.text);
    }
}

TEST_P(CallbackX87, RaisesNothingAndLeavesTheExceptionFlagsAsFound) {
  // From a clear status word under every control word: where every exception is unmasked, one
  // raised would fault and give the call up. Then flags the host left pending, under masked
  // exceptions (unmasked, a pending flag faults the host's own next x87 instruction): each flag
  // alone, all six, and a stack fault with its invalid operation.
  struct State {
    uint16_t cw, pending;
  };
  std::vector<State> states;
  for (uint16_t cw : masked_and_unmasked_control_words()) states.push_back({cw, 0});
  for (uint16_t pending : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x3F, 0x41})
    for (uint16_t cw : all_control_words()) states.push_back({cw, pending});
  for (const State& st : states)
    for (const Row& r : kRows) {
      SCOPED_TRACE(::testing::Message() << "input bits " << std::hex << r.input << ", control word " << st.cw
                                        << ", pending " << st.pending);
      const host::ProbeOutcome o = call(r.input, st.cw, st.pending);
      ASSERT_EQ(o.faults, std::vector<std::string>{});
      EXPECT_EQ(o.raw.status_before & kExceptionFlags, st.pending);
      EXPECT_EQ(o.raw.status_after & kExceptionFlags, st.pending) << "status word after " << o.raw.status_after;
    }
}

INSTANTIATE_TEST_SUITE_P(Gauges, CallbackX87, ::testing::ValuesIn(kCallbacks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zel::test
