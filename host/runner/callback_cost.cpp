#include "callback_cost.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "element_kind_table.h"
#include "errors.h"
#include "session.h"
#include "supervisor.h"

// Declared as an array so that the bare name gives the address to compare with Eip.
extern "C" char zel_probe_return[];

namespace zel::host {
namespace {

constexpr uint32_t kTrapFlag = 0x100;

// One stepped call at a time, on the host's one thread.
struct Stepping {
  bool active = false;
  uintptr_t begin = 0, end = 0;
  uintptr_t previous = 0;  // the instruction that ran before the trap; 0 for the thunk's call
  uint32_t count = 0;
} stepping;

LONG CALLBACK on_single_step(EXCEPTION_POINTERS* e) {
  if (e->ExceptionRecord->ExceptionCode != EXCEPTION_SINGLE_STEP) return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT* c = e->ContextRecord;
  if (!stepping.active) {
    // The trap flag outlived the stepped call (it was given up, and did not come back through the
    // thunk): the flag is ours, and is cleared.
    if (!(c->EFlags & kTrapFlag)) return EXCEPTION_CONTINUE_SEARCH;
    c->EFlags &= ~kTrapFlag;
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  if (stepping.previous >= stepping.begin && stepping.previous < stepping.end) ++stepping.count;
  stepping.previous = c->Eip;
  if (c->Eip == reinterpret_cast<uintptr_t>(zel_probe_return)) {
    stepping.active = false;  // the routine has returned to the thunk
    c->EFlags &= ~kTrapFlag;
  } else {
    c->EFlags |= kTrapFlag;
  }
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

uint32_t count_instructions(ProbeCall call, uintptr_t module_begin, uintptr_t module_end) {
  // After the supervisor's handler, which takes a stack overflow before anything else runs.
  static const PVOID handler = AddVectoredExceptionHandler(0, on_single_step);
  if (!handler) throw std::runtime_error("cannot install the single-step handler");
  stepping = {.active = true, .begin = module_begin, .end = module_end, .previous = 0, .count = 0};
  call.single_step = true;
  probe_call(call);
  stepping.active = false;
  return stepping.count;
}

std::vector<CallbackCost> callback_costs(Session& s) {
  const auto begin = reinterpret_cast<uintptr_t>(s.module());
  const uintptr_t end = begin + s.file().size_of_image;

  struct Bound {
    const void* callback;
    ModuleVar* var;      // a value callback's argument; a text callback's is its value
    bool text = false;   // a text callback, called with the value itself
    std::string used_by;
  };
  std::vector<Bound> bound;
  auto add = [&](const void* cb, ModuleVar* var, bool text, const std::string& what) {
    for (Bound& b : bound)
      if (b.callback == cb) {
        b.used_by += ", " + what;
        return;
      }
    bound.push_back({cb, var, text, what});
  };
  // Every callback the elements' records name, by their kinds' rows: a value callback with the
  // ModuleVar it names, a text callback with that ModuleVar's value.
  for (const ElementState& st : s.elements()) {
    ElementHeader* e = st.element;
    const ElementKindRow* row = element_kind_row(e->kind);
    if (!row) continue;
    auto* bytes = reinterpret_cast<uint8_t*>(e);
    size_t callbacks = 0;
    for (const FieldRow& f : row->fields) callbacks += is_callback(f.is);
    for (const FieldRow& f : row->fields) {
      if (!is_callback(f.is)) continue;
      const uint32_t callback = field_word(bytes, f);
      if (!callback) continue;
      auto* var = reinterpret_cast<ModuleVar*>(bytes + field_row(row->record, f.with)->offset);
      std::string what = row->label;
      if (e->bitmap_id != kNoBitmap) what.append(" ").append(hex(e->bitmap_id));
      // "x" of "x_var", where the element has a callback for each of its axes.
      if (callbacks > 1) what.append(" ").append(f.with.substr(0, f.with.find('_')));
      what.append(" (token ").append(std::to_string(var->token)).append(")");
      add(reinterpret_cast<const void*>(uintptr_t{callback}), var, f.is == FieldIs::text_callback, what);
    }
  }

  std::vector<CallbackCost> out;
  for (const Bound& b : bound) {
    const std::string name = std::string(b.text ? "text" : "value") + " callback at " +
                             hex(reinterpret_cast<uintptr_t>(b.callback) - begin) + " (image offset), counted";
    const Running marked(name.c_str(), s.path().c_str());
    std::vector<uint32_t> counts;
    for (uint16_t cw : all_x87_control_words())
      for (double v : kAwkwardValues) {
        ProbeCall call{.fn = b.callback, .args = {}, .returns = Returns::Double, .control_word = cw};
        if (b.text) {
          push_double(call.args, v);
        } else {
          b.var->value = v;
          call.args.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b.var)));
        }
        // From a clear status word: exception flags are sticky, and the callbacks that compute
        // pay more to keep flags the host left pending.
        asm volatile("fnclex");
        counts.push_back(count_instructions(call, begin, end));
      }
    std::sort(counts.begin(), counts.end());
    out.push_back({.callback = b.callback,
                   .used_by = b.used_by,
                   .calls = static_cast<uint32_t>(counts.size()),
                   .min = counts.front(),
                   .median = counts[counts.size() / 2],
                   .max = counts.back()});
  }
  return out;
}

}  // namespace zel::host
