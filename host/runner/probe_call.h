// Calling module code under watch: every routine and callback is called through one thunk that
// checks the stdcall contract (arguments removed, callee-saved registers kept) and the x87 state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "probe_layout.h"

namespace zel::host {

#pragma pack(push, 4)
struct ProbeResult {
  int32_t stack_left;  // bytes of arguments the routine left on the stack; 0 for stdcall
  uint32_t ebx, esi, edi;
  uint16_t status_after, control_after, status_before, control_before;
  double result;
  uint32_t eax;
  uint32_t abandoned;
  uint32_t ebp_changed;  // nonzero: the routine did not give EBP back as it found it
};
#pragma pack(pop)
static_assert(offsetof(ProbeResult, stack_left) == ZEL_PROBE_STACK_LEFT);
static_assert(offsetof(ProbeResult, ebx) == ZEL_PROBE_EBX);
static_assert(offsetof(ProbeResult, esi) == ZEL_PROBE_ESI);
static_assert(offsetof(ProbeResult, edi) == ZEL_PROBE_EDI);
static_assert(offsetof(ProbeResult, status_after) == ZEL_PROBE_STATUS_AFTER);
static_assert(offsetof(ProbeResult, control_after) == ZEL_PROBE_CONTROL_AFTER);
static_assert(offsetof(ProbeResult, status_before) == ZEL_PROBE_STATUS_BEFORE);
static_assert(offsetof(ProbeResult, control_before) == ZEL_PROBE_CONTROL_BEFORE);
static_assert(offsetof(ProbeResult, result) == ZEL_PROBE_RESULT);
static_assert(offsetof(ProbeResult, eax) == ZEL_PROBE_EAX);
static_assert(offsetof(ProbeResult, abandoned) == ZEL_PROBE_ABANDONED);
static_assert(offsetof(ProbeResult, ebp_changed) == ZEL_PROBE_EBP_CHANGED);
static_assert(sizeof(ProbeResult) == ZEL_PROBE_SIZE);

enum class Returns { Nothing, Double };

struct ProbeCall {
  const void* fn = nullptr;
  std::vector<uint32_t> args;
  Returns returns = Returns::Nothing;
  std::optional<uint16_t> control_word;  // x87 control word to run the routine under
  bool single_step = false;              // with the trap flag set (see callback_cost.h)
};

struct ProbeOutcome {
  ProbeResult raw{};
  double result = 0;
  // What the routine did wrong, in words; empty when it kept the contract.
  std::vector<std::string> faults;
  // The routine ran too long and the supervisor's watchdog gave it up (give_up_landing).
  bool given_up = false;
};

ProbeOutcome probe_call(const ProbeCall& call);

// Gives up the innermost probe_call that runs now, from code that module code called (a
// service it may not call): the stack back to that call is dropped, the callee-saved registers
// and the x87 state are put back, and probe_call returns with `why` as its one fault. Module
// code holds nothing that needs unwinding; the caller of this must hold nothing either. Returns
// (doing nothing) only when no probe_call runs.
void abandon_probe_call(std::string why);

// Where a thread suspended in module code that a probe_call runs is sent to give that call up
// from another thread: the innermost probe_call then returns with given_up set, the callee-saved
// registers and the x87 state put back. Module code holds nothing that needs unwinding; code of
// the host or a system library running at the thread's instruction pointer may, and is never
// sent there.
const void* give_up_landing();

// Packs a double argument into two stack words (low word first).
void push_double(std::vector<uint32_t>& args, double v);

// Every x87 control word a host may run callbacks under: precision 24, 53 and 64 bits, each
// rounding mode, all exceptions masked.
std::vector<uint16_t> all_x87_control_words();

// Values that careless value callbacks get wrong: signed zeros, huge and tiny magnitudes,
// infinities and not-a-numbers.
inline constexpr double kAwkwardValues[] = {0.0,     -0.0,      1.0,       -1.0, 0.5,  1e300,
                                            -1e300,  __builtin_inf(), -__builtin_inf(), __builtin_nan(""),
                                            -__builtin_nan(""), 4.9e-324};

}  // namespace zel::host
