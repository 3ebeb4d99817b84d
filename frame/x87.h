// The x87 environment as fnstenv stores it and fldenv loads it: what the callbacks that compute
// store, where the host had exception flags pending, to put back the host's flags exactly.
#pragma once

#include <cstdint>

namespace zel::x87 {

struct Environment {  // the 28-byte protected-mode layout of fnstenv
  uint16_t control, unused_0, status, unused_1, tags, unused_2;
  uint32_t ip, cs, dp, ds;
};
static_assert(sizeof(Environment) == 28);

}  // namespace zel::x87
