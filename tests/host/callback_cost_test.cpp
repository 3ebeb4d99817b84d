// The instructions each callback of the gauge set runs per call, counted by single-stepping it
// over the awkward values under every x87 mode: a benchmark whose figures are counts, the same
// on every machine and every run, so that it can fail without being flaky. The host calls every
// value callback on every update. Each gauge's folder gives the budgets of its callbacks.
#include "callback_cost.h"
#include "test_support.h"

namespace zel::test {
namespace {

class CallbackCost : public ::testing::TestWithParam<CallbackBudget> {};

TEST_P(CallbackCost, MedianInstructionsPerCallWithinBudget) {
  const CallbackBudget& b = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Gauges, CallbackCost, ::testing::ValuesIn(kCallbackBudgets),
                         [](const auto& info) { return std::string(info.param.callback); });

}  // namespace
}  // namespace zel::test
