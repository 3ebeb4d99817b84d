#include "module_guard.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "exception_names.h"

namespace zel::cli {
namespace {

// Read by the exception filter and the watchdog thread; written by the main thread.
std::string g_module;
volatile const char* g_routine = nullptr;
volatile LONG g_started = 0;  // GetTickCount() at the start of the routine
DWORD g_timeout_ms = 0;
volatile LONG g_ending = 0;
HANDLE g_stop = nullptr, g_watchdog = nullptr;

// The exception that ends the command, as the faulting thread leaves it for the watchdog, which
// writes the message on its own, healthy stack (the faulting thread may have little or none).
struct Fault {
  DWORD code = 0;
  const void* address = nullptr;
  ULONG parameters = 0;
  ULONG_PTR info[2] = {};
};
Fault g_fault;
HANDLE g_fault_event = nullptr;

void end_with(const char* text) {
  // One thread reports; any other that faults meanwhile waits for the end.
  if (InterlockedExchange(&g_ending, 1)) {
    Sleep(INFINITE);
  }
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  TerminateProcess(GetCurrentProcess(), 3);
}

const char* routine_text() {
  const char* r = const_cast<const char*>(g_routine);
  return r ? r : "the host's own work";
}

// Where the faulting code is: in the module, in gaugehost or a system library, or outside any.
void place_text(const void* address, char* out, size_t size) {
  MEMORY_BASIC_INFORMATION m{};
  wchar_t path[MAX_PATH];
  if (!VirtualQuery(address, &m, sizeof m) || m.State != MEM_COMMIT || m.Type != MEM_IMAGE || !m.AllocationBase ||
      !GetModuleFileNameW(static_cast<HMODULE>(m.AllocationBase), path, MAX_PATH)) {
    std::snprintf(out, size, "at 0x%08lx, outside any loaded module (the code jumped there)",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    return;
  }
  const wchar_t* name = path;
  for (const wchar_t* c = path; *c; ++c)
    if (*c == L'\\' || *c == L'/') name = c + 1;
  char utf8[MAX_PATH * 3];
  if (!WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8, nullptr, nullptr)) utf8[0] = 0;
  std::snprintf(out, size, "at 0x%08lx, offset 0x%lx in %s",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(m.AllocationBase)),
                utf8);
}

void report_fault() {
  static char text[1024];
  static char place[MAX_PATH * 3 + 80];
  place_text(g_fault.address, place, sizeof place);
  const host::ExceptionName* name = host::exception_name(g_fault.code);
  char access[80] = "";
  if (g_fault.code == EXCEPTION_ACCESS_VIOLATION && g_fault.parameters >= 2) {
    const ULONG_PTR kind = g_fault.info[0];
    std::snprintf(access, sizeof access, " %s address 0x%08lx",
                  kind == 0 ? "reading" : kind == 1 ? "writing" : "executing", static_cast<unsigned long>(g_fault.info[1]));
  }
  std::snprintf(text, sizeof text,
                "gaugehost: %s: %s %s%s (exception 0x%08lx) %s, during %s. The command was stopped and "
                "wrote nothing more.\n",
                g_module.c_str(), name ? name->article : "an", name ? name->name : "exception", access, static_cast<unsigned long>(g_fault.code), place,
                routine_text());
  end_with(text);
}

LONG WINAPI on_exception(EXCEPTION_POINTERS* e) {
  static volatile LONG taken = 0;
  if (InterlockedExchange(&taken, 1)) Sleep(INFINITE);  // the first fault is the one reported
  const EXCEPTION_RECORD* r = e->ExceptionRecord;
  g_fault.code = r->ExceptionCode;
  g_fault.address = r->ExceptionAddress;
  g_fault.parameters = r->NumberParameters;
  g_fault.info[0] = r->NumberParameters > 0 ? r->ExceptionInformation[0] : 0;
  g_fault.info[1] = r->NumberParameters > 1 ? r->ExceptionInformation[1] : 0;
  if (g_watchdog && SetEvent(g_fault_event)) Sleep(INFINITE);
  report_fault();
  return EXCEPTION_EXECUTE_HANDLER;
}

// A stack overflow is taken at once, before the search for a handler needs stack of its own.
LONG WINAPI on_first_chance(EXCEPTION_POINTERS* e) {
  return e->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW ? on_exception(e) : EXCEPTION_CONTINUE_SEARCH;
}

DWORD WINAPI watchdog(void*) {
  const HANDLE events[] = {g_stop, g_fault_event};
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(2, events, FALSE, 50);
    if (woke == WAIT_OBJECT_0) break;
    if (woke == WAIT_OBJECT_0 + 1) report_fault();
    if (!g_routine) continue;
    const DWORD ran = GetTickCount() - static_cast<DWORD>(g_started);
    if (ran > g_timeout_ms) {
      static char text[1024];
      std::snprintf(text, sizeof text,
                    "gaugehost: %s: %s did not return within %lu s (--timeout), it hangs. The command "
                    "was stopped and wrote nothing more.\n",
                    g_module.c_str(), routine_text(), static_cast<unsigned long>(g_timeout_ms / 1000));
      end_with(text);
    }
  }
  return 0;
}

}  // namespace

void guard_module(const std::string& module, unsigned timeout_seconds) {
  g_module = module;
  g_timeout_ms = timeout_seconds * 1000;
  g_routine = "the module's code";
  g_started = static_cast<LONG>(GetTickCount());
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(on_exception);
  AddVectoredExceptionHandler(1, on_first_chance);
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_fault_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_stop && g_fault_event) g_watchdog = CreateThread(nullptr, 64 * 1024, watchdog, nullptr, 0, nullptr);
}

void release_guard() {
  if (!g_watchdog) return;
  SetEvent(g_stop);
  WaitForSingleObject(g_watchdog, INFINITE);
  CloseHandle(g_watchdog);
  g_watchdog = nullptr;
  g_routine = nullptr;
}

Step::Step(const char* routine) : previous_(const_cast<const char*>(g_routine)) {
  g_started = static_cast<LONG>(GetTickCount());
  g_routine = routine;
}

Step::~Step() {
  g_started = static_cast<LONG>(GetTickCount());
  g_routine = previous_;
}

}  // namespace zel::cli
