// The host's table of services, reached through word 1 of the module's ImportTable. Service n
// stands at byte 4n; every service is stdcall and no module looks at a result.
#pragma once

#include "gauge_records.h"

namespace zel {

// Numbers the host services that the frame's routines call, and lays a struct over the host's
// table so that each call goes through a typed pointer. The numbers and the struct state the same
// layout separately, and the assertions at the end hold them together. The numbers exist in every
// build, the struct and its checks only where records are live.
enum ServiceSlot : uint32_t {
  kElementsQuery = 24,
  kElementsInstall = 25,
  kElementsInitialize = 26,
  kElementsUpdate = 27,
  kElementsGenerate = 28,
  kElementsDraw = 29,
  kElementsKill = 31,
  kMouseRectsInstall = 32,
  kMouseRectsRegister = 33,
  kMouseRectsUnregister = 34,
  kModuleVarBind = 38,
  kServiceSlotsUsed = 39,  // the table reaches at least this far
};

#if ZEL_LIVE_RECORDS

using ElementService = void ZEL_STDCALL(ElementHeader* element);
using ElementArgService = void ZEL_STDCALL(ElementHeader* element, uint32_t arg);
using MouseRectsInstallService = void ZEL_STDCALL(MouseRect* list, GaugeHeader* header,
                                                  const uint8_t* picture_size);
using MouseRectsService = void ZEL_STDCALL(MouseRect* list, GaugeHeader* header);
using ModuleVarService = void ZEL_STDCALL(ModuleVar* var);

// A field's position alone selects the service. Since a stdcall callee pops its own arguments, a
// misplaced field with another signature would also unbalance the stack.
struct PanelServices {
  void* unused_0_23[24];
  ElementService* elements_query;        // 24
  ElementArgService* elements_install;   // 25
  ElementService* elements_initialize;   // 26
  ElementService* elements_update;       // 27
  ElementArgService* elements_generate;  // 28
  ElementService* elements_draw;         // 29
  // Holds slot 30 open; without it elements_kill would sit at byte 120 instead of 124.
  void* unused_30;
  ElementService* elements_kill;                  // 31
  MouseRectsInstallService* mouse_rects_install;  // 32
  MouseRectsService* mouse_rects_register;        // 33
  MouseRectsService* mouse_rects_unregister;      // 34
  void* unused_35_37[3];
  ModuleVarService* module_var_bind;  // 38
};
// Worked case: 24 leading pointers of 4 bytes put elements_query at 96, which is 4 * 24.
static_assert(offsetof(PanelServices, elements_query) == 4 * kElementsQuery);
static_assert(offsetof(PanelServices, elements_install) == 4 * kElementsInstall);
static_assert(offsetof(PanelServices, elements_initialize) == 4 * kElementsInitialize);
static_assert(offsetof(PanelServices, elements_update) == 4 * kElementsUpdate);
static_assert(offsetof(PanelServices, elements_generate) == 4 * kElementsGenerate);
static_assert(offsetof(PanelServices, elements_draw) == 4 * kElementsDraw);
static_assert(offsetof(PanelServices, elements_kill) == 4 * kElementsKill);
static_assert(offsetof(PanelServices, mouse_rects_install) == 4 * kMouseRectsInstall);
static_assert(offsetof(PanelServices, mouse_rects_register) == 4 * kMouseRectsRegister);
static_assert(offsetof(PanelServices, mouse_rects_unregister) == 4 * kMouseRectsUnregister);
static_assert(offsetof(PanelServices, module_var_bind) == 4 * kModuleVarBind);
// Catches a field appended after module_var_bind, which no offset check would notice: 39 slots
// make 156 bytes.
static_assert(sizeof(PanelServices) == 4 * kServiceSlotsUsed);

#endif

}  // namespace zel
