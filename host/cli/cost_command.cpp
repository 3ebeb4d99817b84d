// gaugehost inspect --cost: what each callback of a module costs the host per call, in
// instructions counted one at a time (the module runs, under Wine or Windows). Each value and
// text callback is called with every awkward value under every x87 control word; the count
// depends on the path a value takes through the callback, not on the machine, so the figures are
// the same on every run.
#include <cstdio>

#include "callback_cost.h"
#include "commands.h"
#include "errors.h"
#include "session.h"

namespace zel::cli {

int cost_command(const Args& args) {
  std::string file;
  for (const std::string& a : args) {
    if (!a.empty() && a[0] == '-')
      throw UsageError("unknown option '" + a + "' for inspect --cost");
    else if (file.empty())
      file = a;
    else
      throw UsageError("inspect --cost takes one module file");
  }
  if (file.empty()) throw UsageError("inspect --cost needs a module file");
  std::unique_ptr<host::Session> s;
  try {
    s = host::Session::open(file);
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return 2;
  }
  s->show();
  const std::vector<host::CallbackCost> costs = host::callback_costs(*s);
  if (costs.empty()) std::printf("%s: no value or text callbacks\n", file.c_str());
  else std::printf("%s: instructions per call (min/median/max) of each callback\n", file.c_str());
  for (const host::CallbackCost& c : costs)
    std::printf("  %s: %u/%u/%u over %u calls; %s\n", host::hex(reinterpret_cast<uintptr_t>(c.callback)).c_str(),
                c.min, c.median, c.max, c.calls, c.used_by.c_str());
  s->kill();
  return report(*s);
}

}  // namespace zel::cli
