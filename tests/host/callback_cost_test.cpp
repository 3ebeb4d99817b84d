// The instructions each callback of the gauge set runs per call, counted by single-stepping it
// over the awkward values under every x87 mode: a benchmark whose figures are counts, the same
// on every machine and every run, so that it can fail without being flaky. The host calls every
// value callback on every update.
#include "callback_cost.h"
#include "test_support.h"

namespace zel::test {
namespace {

struct Budget {
  const char* folder;
  const char* callback;
  uint32_t token;   // a variable the callback serves, to find it by
  uint32_t median;  // instructions per call, at most
};
constexpr Budget kBudgets[] = {
    {"pump_switches", "pump_switch_value", 130, 12},
    {"caution_lights", "turbine_light_value", 136, 14},
    {"caution_lights", "temp_light_value", 144, 14},
    {"caution_lights", "fuel_light_value", 304, 14},
    {"standby_compass", "card_x_value", 83, 24},
    {"standby_compass", "card_y_value", 0, 2},
    {"surface_position", "trim_readout_value", 319, 36},
};

class CallbackCost : public ::testing::TestWithParam<Budget> {};

TEST_P(CallbackCost, MedianInstructionsPerCallWithinBudget) {
  const Budget& b = GetParam();
  auto s = open_gauge(b.folder);
  s->show();
  const std::string token = "(token " + std::to_string(b.token) + ")";
  const host::CallbackCost* found = nullptr;
  const std::vector<host::CallbackCost> costs = host::callback_costs(*s);
  for (const host::CallbackCost& c : costs)
    if (c.used_by.find(token) != std::string::npos) found = &c;
  ASSERT_NE(found, nullptr) << "no callback serves " << token;
  EXPECT_EQ(found->calls, all_control_words().size() * std::size(host::kAwkwardValues));
  EXPECT_GT(found->min, 0u);
  EXPECT_LE(found->median, b.median) << "min " << found->min << ", max " << found->max;
  EXPECT_EQ(s->violations(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Gauges, CallbackCost, ::testing::ValuesIn(kBudgets),
                         [](const auto& info) { return std::string(info.param.callback); });

}  // namespace
}  // namespace zel::test
