#include "module_guard.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace zel::cli {
namespace {

// Read by the exception filter and the watchdog thread; written by the main thread.
std::string g_module;
volatile const char* g_routine = nullptr;
volatile LONG g_started = 0;  // GetTickCount() at the start of the routine
DWORD g_timeout_ms = 0;
volatile LONG g_ending = 0;
HANDLE g_stop = nullptr, g_watchdog = nullptr;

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

const char* exception_text(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "an access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "an illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "a privileged instruction";
    case EXCEPTION_STACK_OVERFLOW: return "a stack overflow";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "an integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "an integer overflow";
    case EXCEPTION_BREAKPOINT: return "a breakpoint";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "a misaligned access";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK: return "an unmasked x87 exception";
  }
  return "an exception";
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

LONG WINAPI on_exception(EXCEPTION_POINTERS* e) {
  static char text[1024];
  char place[MAX_PATH * 3 + 80];
  const EXCEPTION_RECORD* r = e->ExceptionRecord;
  place_text(r->ExceptionAddress, place, sizeof place);
  char access[80] = "";
  if (r->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && r->NumberParameters >= 2) {
    const ULONG_PTR kind = r->ExceptionInformation[0];
    std::snprintf(access, sizeof access, " %s address 0x%08lx",
                  kind == 0 ? "reading" : kind == 1 ? "writing" : "executing",
                  static_cast<unsigned long>(r->ExceptionInformation[1]));
  }
  std::snprintf(text, sizeof text,
                "gaugehost: %s: %s%s (exception 0x%08lx) %s, during %s. The command was stopped and "
                "wrote nothing more.\n",
                g_module.c_str(), exception_text(r->ExceptionCode), access, static_cast<unsigned long>(r->ExceptionCode),
                place, routine_text());
  end_with(text);
  return EXCEPTION_EXECUTE_HANDLER;
}

DWORD WINAPI watchdog(void*) {
  while (WaitForSingleObject(g_stop, 50) == WAIT_TIMEOUT) {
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
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_stop) g_watchdog = CreateThread(nullptr, 64 * 1024, watchdog, nullptr, 0, nullptr);
}

void release_guard() {
  if (!g_watchdog) return;
  SetEvent(g_stop);
  WaitForSingleObject(g_watchdog, INFINITE);
  CloseHandle(g_watchdog);
  CloseHandle(g_stop);
  g_watchdog = g_stop = nullptr;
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
