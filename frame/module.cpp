// The exports and the entry routine that every module carries. Nothing here runs any logic:
// the host finds the gauge through Linkage and lends its services through ImportTable.
#include "gauge_frame.h"

namespace {
void ZEL_STDCALL module_init() {}
void ZEL_STDCALL module_deinit() {}
}  // namespace

extern "C" {

// Exported by ordinal 1. The host writes its PanelServices address into word 1.
constinit zel::ImportTable ImportTable = {
    .id = zel::kImportPanelServices,
    .services = nullptr,
    .end = {0, 0},
};

// Exported by ordinal 2.
constinit zel::Linkage Linkage = {
    .id = zel::kLinkageId,
    .module_init = &module_init,
    .module_deinit = &module_deinit,
    .reserved = {0, 0, 0},
    .gauges = {&zel::gauge_header, nullptr},
};

// The image's entry point: accepts every notification (attach and detach, process and thread).
int ZEL_STDCALL DllEntry(void* /*instance*/, uint32_t /*reason*/, void* /*reserved*/) { return 1; }

}  // extern "C"
