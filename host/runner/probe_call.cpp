#include "probe_call.h"

#include <windows.h>

#include <cstring>

#include "errors.h"
#include "exception_names.h"

extern "C" void __cdecl zel_probe_call(const void* fn, const uint32_t* args, uint32_t nargs, uint32_t flags,
                                       uint32_t control_word, zel::host::ProbeResult* out);
extern "C" [[noreturn]] void __cdecl zel_probe_abandon();
extern "C" void __cdecl zel_probe_give_up();
extern "C" void* zel_probe_frame;  // the innermost zel_probe_call running now, or null

namespace zel::host {
namespace {
int fpu_top(uint16_t status) { return (status >> 11) & 7; }
std::string g_abandoned_why;  // why the call that zel_probe_abandon gave up was given up

// A routine that removes more from the stack than its return address before `ret` returns
// through a word of its arguments (or of the thunk's own frame) and faults at that address,
// which is often 0. The fault is recognised by where it happened: at the very word that lies
// just below the stack pointer, inside the innermost probe frame. That call is given up with
// a fault that says so; every other exception is left to whoever handles it.
LONG CALLBACK on_stray_return(EXCEPTION_POINTERS* ep) {
  const EXCEPTION_RECORD* r = ep->ExceptionRecord;
  CONTEXT* c = ep->ContextRecord;
  if (!zel_probe_frame || r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2 ||
      r->ExceptionInformation[1] != reinterpret_cast<ULONG_PTR>(r->ExceptionAddress))
    return EXCEPTION_CONTINUE_SEARCH;
  const auto frame = reinterpret_cast<uintptr_t>(zel_probe_frame);  // the thunk's EBP
  const uint32_t nargs = *reinterpret_cast<const uint32_t*>(frame + 16);
  const uintptr_t return_slot = frame - 36 - 4 * static_cast<uintptr_t>(nargs);  // where `call` put it
  const uintptr_t taken_from = c->Esp - 4;
  if (taken_from <= return_slot || taken_from >= frame + 32 ||
      *reinterpret_cast<const uint32_t*>(taken_from) != reinterpret_cast<uintptr_t>(r->ExceptionAddress))
    return EXCEPTION_CONTINUE_SEARCH;
  g_abandoned_why = "returned to " + hex(reinterpret_cast<uintptr_t>(r->ExceptionAddress)) +
                    " instead of to its caller: it removed " + std::to_string(taken_from - return_slot) +
                    " bytes too many from the stack before returning (it was called with " +
                    std::to_string(nargs) + " argument words)";
  c->Eip = reinterpret_cast<DWORD>(&zel_probe_abandon);
  return EXCEPTION_CONTINUE_EXECUTION;
}

// A routine run under a control word that unmasks x87 exceptions and raises one faults at the
// next x87 instruction that waits for the unit, in the routine or in the thunk after it returns.
// That call is given up with a fault that names the exception; zel_probe_abandon starts again
// from fninit, which does not wait.
LONG CALLBACK on_x87_exception(EXCEPTION_POINTERS* ep) {
  const EXCEPTION_RECORD* r = ep->ExceptionRecord;
  switch (r->ExceptionCode) {
    case EXCEPTION_FLT_INVALID_OPERATION: case EXCEPTION_FLT_DENORMAL_OPERAND: case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_OVERFLOW: case EXCEPTION_FLT_UNDERFLOW: case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_STACK_CHECK:
      break;
    default:
      return EXCEPTION_CONTINUE_SEARCH;
  }
  const ExceptionName* name = exception_name(r->ExceptionCode);
  if (!zel_probe_frame || !name) return EXCEPTION_CONTINUE_SEARCH;
  g_abandoned_why = std::string("raised ") + name->article + " " + name->name + " (at " +
                    hex(reinterpret_cast<uintptr_t>(r->ExceptionAddress)) + ")";
  ep->ContextRecord->Eip = reinterpret_cast<DWORD>(&zel_probe_abandon);
  return EXCEPTION_CONTINUE_EXECUTION;
}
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
  // After the supervisor's handler, which takes a stack overflow before anything else runs.
  static const PVOID stray_return_handler = AddVectoredExceptionHandler(0, &on_stray_return);
  static const PVOID x87_handler = AddVectoredExceptionHandler(0, &on_x87_exception);
  (void)stray_return_handler;
  (void)x87_handler;
  ProbeOutcome o;
  const uint32_t flags = (call.returns == Returns::Double ? ZEL_PROBE_RETURNS_DOUBLE : 0u) |
                         (call.control_word ? ZEL_PROBE_LOAD_CONTROL : 0u) | (call.single_step ? ZEL_PROBE_SINGLE_STEP : 0u);
  zel_probe_call(call.fn, call.args.data(), static_cast<uint32_t>(call.args.size()), flags,
                 call.control_word.value_or(0), &o.raw);
  o.result = o.raw.result;
  const auto& r = o.raw;
  if (r.abandoned == ZEL_ABANDONED_FROM_OUTSIDE) {  // nothing else the thunk recorded holds
    o.result = 0;
    o.given_up = true;
    o.faults.push_back("ran past the watchdog's time and was given up");
    return o;
  }
  if (r.abandoned) {
    o.result = 0;
    o.faults.push_back(std::move(g_abandoned_why));
    return o;
  }
  if (r.stack_left != 0)
    o.faults.push_back("left " + std::to_string(r.stack_left) + " bytes of its " +
                       std::to_string(4 * call.args.size()) + " argument bytes on the stack (not stdcall)");
  if (r.ebx != ZEL_CANARY_EBX || r.esi != ZEL_CANARY_ESI || r.edi != ZEL_CANARY_EDI)
    o.faults.push_back("did not preserve the callee-saved registers EBX, ESI and EDI");
  if (r.ebp_changed) o.faults.push_back("did not preserve the frame pointer EBP");
  const int expected_top = (fpu_top(r.status_before) - (call.returns == Returns::Double ? 1 : 0)) & 7;
  if (fpu_top(r.status_after) != expected_top)
    o.faults.push_back(call.returns == Returns::Double
                           ? "did not leave exactly its result on the x87 stack"
                           : "changed the depth of the x87 stack");
  if (r.control_after != r.control_before)
    o.faults.push_back("changed the x87 control word from " + hex(r.control_before) + " to " + hex(r.control_after));
  return o;
}

const void* give_up_landing() { return reinterpret_cast<const void*>(&zel_probe_give_up); }

void abandon_probe_call(std::string why) {
  if (!zel_probe_frame) return;
  g_abandoned_why = std::move(why);  // `why` keeps no storage of its own now
  zel_probe_abandon();
}

}  // namespace zel::host
