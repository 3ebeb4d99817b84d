// gaugehost inspect --cost: what each callback of a module costs the host per call, in
// instructions counted one at a time (the module runs, under Wine or Windows). Each value and
// text callback is called with every awkward value under every x87 control word; the count
// depends on the path a value takes through the callback, not on the machine, so the figures are
// the same on every run.
#include <cstdio>

#include "callback_cost.h"
#include "commands.h"
#include "errors.h"
#include "module_guard.h"
#include "session.h"

namespace zel::cli {

int cost_report(const std::string& file, unsigned timeout_seconds) {
  guard_module(file, timeout_seconds);
  struct Release {
    ~Release() { release_guard(); }
  } release;
  auto s = open_module(file);
  s->show();
  const std::vector<host::CallbackCost> costs = host::callback_costs(*s);
  if (costs.empty()) std::printf("%s: no value or text callbacks\n", file.c_str());
  else std::printf("%s: instructions per call (min/median/max) of each callback (at its offset in the image)\n", file.c_str());
  for (const host::CallbackCost& c : costs)
    // The callback by its offset in the image, which is the same wherever the loader put it.
    std::printf("  callback at %s: %u/%u/%u over %u calls; %s\n",
                host::hex(reinterpret_cast<uintptr_t>(c.callback) - reinterpret_cast<uintptr_t>(s->module())).c_str(),
                c.min, c.median, c.max, c.calls, c.used_by.c_str());
  s->kill();
  const int result = report(*s);
  close_module(s);
  return result;
}

}  // namespace zel::cli
