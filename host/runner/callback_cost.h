// What a callback costs the host: the instructions it runs per call, counted one at a time by
// single-stepping it with the trap flag. Only instructions inside the module count: a call into
// a system library (the trim readout's wsprintfA) is stepped through but not counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "probe_call.h"

namespace zel::host {

class Session;

// The instructions the routine of `call` runs inside [module_begin, module_end) until it returns.
uint32_t count_instructions(ProbeCall call, uintptr_t module_begin, uintptr_t module_end);

struct CallbackCost {
  const void* callback = nullptr;
  std::string used_by;  // the elements and variables it serves, in words
  uint32_t calls = 0;
  uint32_t min = 0, median = 0, max = 0;  // instructions per call; median: the upper of two
};

// Every value and text callback of the installed gauge in `s`, each called with every awkward
// value under every x87 control word, from a status word with no exception flag pending.
std::vector<CallbackCost> callback_costs(Session& s);

}  // namespace zel::host
