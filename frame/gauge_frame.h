// The module frame: the seven gauge routines, bound at compile time to one gauge's records.
//
// A gauge's records.cpp declares its records, then binds them with one ZEL_GAUGE line
// (frame/records.h): a GaugeBinding naming the background, the mouse list and (in the caution
// light module only) the extra ModuleVar that install binds, and the GaugeHeader that
// make_header<binding>() makes. frame/module.cpp adds the exports and the entry routine. Each
// routine forwards the host's call to the panel services in a fixed order and looks at no result.
#pragma once

#include "gauge_records.h"
#include "panel_services.h"

extern "C" zel::ImportTable ImportTable;

namespace zel {

// The module's one gauge; every gauge folder defines it.
extern GaugeHeader gauge_header;

namespace frame {

struct GaugeBinding {
  ElementHeader** top_elements;  // the background, then 0
  StaticImageElement* background;
  MouseRect* mouse_list;
  ModuleVar* extra_var;  // bound by gauge_install between the elements and the mouse list, or null
};

// The host may replace its table at any time before a routine runs, so every service call reads
// ImportTable word 1 afresh.
inline PanelServices* services() {
  return *static_cast<PanelServices* volatile*>(&::ImportTable.services);
}

template <const GaugeBinding& G>
void ZEL_STDCALL gauge_query() {
  // The host may point the header's elements word at another list; follow it at every call.
  ElementHeader* const* list = *static_cast<ElementHeader** volatile*>(&gauge_header.elements);
  ElementHeader* first = *static_cast<ElementHeader* const volatile*>(list);
  services()->elements_query(first);
}

template <const GaugeBinding& G>
void ZEL_STDCALL gauge_install(uint32_t arg) {
  services()->elements_install(&G.background->header, arg);
  if constexpr (G.extra_var != nullptr) services()->module_var_bind(G.extra_var);
  // elements_install has just filled host_image; the picture's size is 4 bytes into the host's
  // record. The module hands that address on without reading through it.
  uint8_t* image = *static_cast<uint8_t* volatile*>(&G.background->host_image);
  services()->mouse_rects_install(G.mouse_list, &gauge_header, image + 4);
  services()->mouse_rects_register(G.mouse_list, &gauge_header);
}

template <const GaugeBinding& G>
void ZEL_STDCALL gauge_initialize() {
  services()->elements_initialize(&G.background->header);
}

template <const GaugeBinding& G>
void ZEL_STDCALL gauge_update() {
  services()->elements_update(&G.background->header);
}

template <const GaugeBinding& G>
void ZEL_STDCALL gauge_generate(uint32_t arg) {
  services()->elements_generate(&G.background->header, arg);
}

template <const GaugeBinding& G>
void ZEL_STDCALL gauge_draw() {
  services()->elements_draw(&G.background->header);
}

template <const GaugeBinding& G>
void ZEL_STDCALL gauge_kill() {
  services()->mouse_rects_unregister(G.mouse_list, &gauge_header);
  services()->elements_kill(&G.background->header);
}

// The gauge's header: version 610, its name, the top element list, the seven routines bound
// to G, and the host's size value; every other word 0.
template <const GaugeBinding& G>
constexpr GaugeHeader make_header(const char* name, uint32_t size) {
  return GaugeHeader{
      .version = kGaugeVersion,
      .name = name,
      .elements = G.top_elements,
      .query = &gauge_query<G>,
      .install = &gauge_install<G>,
      .initialize = &gauge_initialize<G>,
      .update = &gauge_update<G>,
      .generate = &gauge_generate<G>,
      .draw = &gauge_draw<G>,
      .kill = &gauge_kill<G>,
      .reserved = 0,
      .size = size,
      .host_0 = {},
  };
}

}  // namespace frame
}  // namespace zel
