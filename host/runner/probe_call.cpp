#include "probe_call.h"

#include <cstring>

#include "errors.h"

extern "C" void __cdecl zel_probe_call(const void* fn, const uint32_t* args, uint32_t nargs, uint32_t flags,
                                       uint32_t control_word, zel::host::ProbeResult* out);

namespace zel::host {
namespace {
int fpu_top(uint16_t status) { return (status >> 11) & 7; }
}  // namespace

void push_double(std::vector<uint32_t>& args, double v) {
  uint32_t w[2];
  std::memcpy(w, &v, 8);
  args.push_back(w[0]);
  args.push_back(w[1]);
}

std::vector<uint16_t> all_x87_control_words() {
  std::vector<uint16_t> out;
  for (uint16_t precision : {0x000, 0x200, 0x300})
    for (uint16_t rounding : {0x000, 0x400, 0x800, 0xC00})
      out.push_back(static_cast<uint16_t>(0x007F | precision | rounding));
  return out;
}

ProbeOutcome probe_call(const ProbeCall& call) {
  ProbeOutcome o;
  const uint32_t flags = (call.returns == Returns::Double ? ZEL_PROBE_RETURNS_DOUBLE : 0u) |
                         (call.control_word ? ZEL_PROBE_LOAD_CONTROL : 0u) | (call.single_step ? ZEL_PROBE_SINGLE_STEP : 0u);
  zel_probe_call(call.fn, call.args.data(), static_cast<uint32_t>(call.args.size()), flags,
                 call.control_word.value_or(0), &o.raw);
  o.result = o.raw.result;
  const auto& r = o.raw;
  if (r.stack_left != 0)
    o.faults.push_back("left " + std::to_string(r.stack_left) + " bytes of its " +
                       std::to_string(4 * call.args.size()) + " argument bytes on the stack (not stdcall)");
  if (r.ebx != ZEL_CANARY_EBX || r.esi != ZEL_CANARY_ESI || r.edi != ZEL_CANARY_EDI)
    o.faults.push_back("did not preserve the callee-saved registers EBX, ESI and EDI");
  const int expected_top = (fpu_top(r.status_before) - (call.returns == Returns::Double ? 1 : 0)) & 7;
  if (fpu_top(r.status_after) != expected_top)
    o.faults.push_back(call.returns == Returns::Double
                           ? "did not leave exactly its result on the x87 stack"
                           : "changed the depth of the x87 stack");
  if (r.control_after != r.control_before)
    o.faults.push_back("changed the x87 control word from " + hex(r.control_before) + " to " + hex(r.control_after));
  return o;
}

}  // namespace zel::host
