#include "supervisor.h"

#include <algorithm>
#include <cstring>

#include "exception_names.h"
#include "exit_status.h"
#include "probe_call.h"

namespace zel::host {
namespace {

// ---- the record of the module code running ----

std::atomic<const char*> g_routine{nullptr};
std::atomic<const char*> g_module{nullptr};
std::atomic<int> g_gauge{-1};
std::atomic<HMODULE> g_image{nullptr};  // the image of g_module's code, where it may be given up
std::atomic<DWORD> g_started{0};  // GetTickCount() when the routine marked now started
const char* g_command_file = "gaugehost";

// Where the routine marked now is published for dist/gaugehost, which reads it when Wine itself
// dies of a signal (ZEL_STEP_FILE names the file): "MODULE<TAB>ROUTINE<LF>", a NUL after it.
char* g_published = nullptr;
constexpr size_t kPublishedSize = 1024;

void publish() {
  if (!g_published) return;
  char line[kPublishedSize];
  FixedText t(line, sizeof line);
  const char* routine = g_routine.load();
  const char* module = g_module.load();
  t.add(module ? module : g_command_file).add("\t").add(routine ? routine : "").add("\n");
  std::memcpy(g_published, line, t.size() + 1);
}

void open_published_step() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"ZEL_STEP_FILE", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  HANDLE f = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, kPublishedSize, nullptr);
  CloseHandle(f);
  if (!m) return;
  g_published = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, kPublishedSize));
  CloseHandle(m);
}

// ---- the table of loaded images ----

struct ImageRange {
  uintptr_t begin, end;
  char name[96];  // the file's name, UTF-8
};
constexpr size_t kMaxImages = 256;
// Two tables: a new one is filled while the other may be read by a report.
ImageRange g_tables[2][kMaxImages];
size_t g_counts[2] = {0, 0};
std::atomic<int> g_current_table{0};

bool readable(const void* p, size_t n) {
  MEMORY_BASIC_INFORMATION m{};
  if (!VirtualQuery(p, &m, sizeof m) || m.State != MEM_COMMIT || (m.Protect & (PAGE_NOACCESS | PAGE_GUARD))) return false;
  return static_cast<const uint8_t*>(p) + n <= static_cast<const uint8_t*>(m.BaseAddress) + m.RegionSize;
}

// The size and entry point the PE headers of a mapped image give; false where they cannot be read.
bool image_header(const void* base, uint32_t& size_of_image, uint32_t& entry_rva) {
  const auto* b = static_cast<const uint8_t*>(base);
  if (!readable(b, sizeof(IMAGE_DOS_HEADER))) return false;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(b);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 || dos->e_lfanew > 0x10000) return false;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(b + dos->e_lfanew);
  if (!readable(nt, sizeof *nt) || nt->Signature != IMAGE_NT_SIGNATURE) return false;
  size_of_image = nt->OptionalHeader.SizeOfImage;
  entry_rva = nt->OptionalHeader.AddressOfEntryPoint;
  return true;
}

const ImageRange* image_at(uintptr_t address) {
  const int t = g_current_table.load();
  for (size_t i = 0; i < g_counts[t]; ++i)
    if (address >= g_tables[t][i].begin && address < g_tables[t][i].end) return &g_tables[t][i];
  return nullptr;
}

// ---- the load step ----

std::atomic<bool> g_loading{false};
uint32_t g_load_size = 0, g_load_entry = 0;

// ---- the fault that ends the process ----

Reporter g_reporter = nullptr;
unsigned g_timeout_ms = 0;
// The watchdog looks every kWatchMs with Sleep, which under Wine asks nothing of the Wine server
// (a wait on an event with a timeout does, at every look): asked to stop, or told of a fault to
// report, through these flags.
constexpr DWORD kWatchMs = 50;
std::atomic<bool> g_stop{false}, g_fault_taken{false};
HANDLE g_watchdog = nullptr;
volatile LONG g_ending = 0;

struct Fault {
  DWORD code = 0;
  uintptr_t address = 0;
  ULONG parameters = 0;
  ULONG_PTR info[2] = {};
  uintptr_t load_base = 0;  // for a fault during a load: the base of the image being loaded
};
Fault g_fault;       // the exception that ends the process
Fault g_load_fault;  // the first exception inside the image being loaded
volatile LONG g_load_fault_taken = 0;

Fault fault_of(const EXCEPTION_RECORD* r) {
  Fault f;
  f.code = r->ExceptionCode;
  f.address = reinterpret_cast<uintptr_t>(r->ExceptionAddress);
  f.parameters = r->NumberParameters;
  f.info[0] = r->NumberParameters > 0 ? r->ExceptionInformation[0] : 0;
  f.info[1] = r->NumberParameters > 1 ? r->ExceptionInformation[1] : 0;
  return f;
}

// Whether `address` lies in the image being loaded now (it is not in the table yet).
bool in_loading_image(uintptr_t address) {
  if (!g_loading.load()) return false;
  MEMORY_BASIC_INFORMATION m{};
  if (!VirtualQuery(reinterpret_cast<const void*>(address), &m, sizeof m) || m.Type != MEM_IMAGE || !m.AllocationBase)
    return false;
  uint32_t size = 0, entry = 0;
  return !image_at(address) && image_header(m.AllocationBase, size, entry) && size == g_load_size &&
         entry == g_load_entry;
}

// Where the faulting code is: in a loaded image (by its name), or outside any.
void add_place(FixedText& t, uintptr_t address) {
  t.add("at ").hex(address);
  MEMORY_BASIC_INFORMATION m{};
  const bool image = VirtualQuery(reinterpret_cast<const void*>(address), &m, sizeof m) && m.State == MEM_COMMIT &&
                     m.Type == MEM_IMAGE && m.AllocationBase;
  if (!image) {
    t.add(", outside any loaded module (the code jumped there)");
    return;
  }
  const uintptr_t base = reinterpret_cast<uintptr_t>(m.AllocationBase);
  if (const ImageRange* r = image_at(address)) {
    t.add(", offset ").hex(static_cast<uint32_t>(address - r->begin)).add(" in ").add(r->name);
  } else if (in_loading_image(address)) {
    t.add(", offset ").hex(static_cast<uint32_t>(address - base)).add(" in the module being loaded");
  } else {
    t.add(", offset ").hex(static_cast<uint32_t>(address - base)).add(" in a library loaded at ").hex(base);
  }
}

void end_process(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

// One thread reports; any other that comes to report meanwhile waits for the end.
void take_the_end() {
  if (InterlockedExchange(&g_ending, 1)) Sleep(INFINITE);
}

const char* module_now() {
  const char* m = g_module.load();
  return m ? m : g_command_file;
}

[[noreturn]] void report(const Fault& f, const char* routine) {
  take_the_end();
  static char what[512];
  FixedText t(what, sizeof what);
  const ExceptionName* name = exception_name(f.code);
  t.add(name ? name->article : "an").add(" ").add(name ? name->name : "exception");
  if (f.code == EXCEPTION_ACCESS_VIOLATION && f.parameters >= 2)
    t.add(f.info[0] == 0 ? " reading" : f.info[0] == 1 ? " writing" : " executing")
        .add(" address ")
        .hex(static_cast<uint32_t>(f.info[1]));
  t.add(" (exception ").hex(f.code).add(") ");
  // Code that faults on fetching its own instruction was jumped to: by the module, wherever it lies.
  const bool jumped = f.code == EXCEPTION_ACCESS_VIOLATION && f.parameters >= 2 && f.info[0] == 8;
  if (f.load_base)  // the image is gone: the loader unmapped it when the load failed
    t.add("at ").hex(f.address).add(", offset ").hex(static_cast<uint32_t>(f.address - f.load_base)).add(" in the module");
  else
    add_place(t, f.address);
  if (jumped && image_at(f.address)) t.add(" (the code running jumped there)");
  const Ending e{Ending::Kind::Crash, g_command_file, module_now(), routine, g_gauge.load(), what, g_timeout_ms};
  end_process(g_reporter ? g_reporter(e) : status(Exit::ModuleFault));
  for (;;) Sleep(INFINITE);
}

const char* routine_now() { return g_routine.load(); }

// The routine of a fault in the image being loaded: the loader runs nothing else of it.
const char* load_routine() {
  static char routine[256];
  FixedText t(routine, sizeof routine);
  t.add("the module's entry point or TLS callbacks, which the loader ran during ")
      .add(routine_now() ? routine_now() : "the load");
  return routine;
}

// The routine a fault is reported in.
const char* routine_of(const Fault& f) { return in_loading_image(f.address) ? load_routine() : routine_now(); }

LONG WINAPI on_exception(EXCEPTION_POINTERS* e) {
  static volatile LONG taken = 0;
  if (InterlockedExchange(&taken, 1)) Sleep(INFINITE);  // the first fault is the one reported
  g_fault = fault_of(e->ExceptionRecord);
  // The report is made on the watchdog's healthy stack; this thread may have little or none.
  if (g_watchdog) {
    g_fault_taken = true;
    Sleep(INFINITE);
  }
  report(g_fault, routine_of(g_fault));
}

// The one vectored handler of the supervisor, at the head of the chain: a stack overflow is taken
// at once, before the search for a handler needs stack of its own; an exception inside the image
// being loaded is noted for LoadWatch and left to the loader.
LONG WINAPI on_first_chance(EXCEPTION_POINTERS* e) {
  const EXCEPTION_RECORD* r = e->ExceptionRecord;
  if (r->ExceptionCode == EXCEPTION_STACK_OVERFLOW) return on_exception(e);
  if (g_loading.load() && in_loading_image(reinterpret_cast<uintptr_t>(r->ExceptionAddress)) &&
      !InterlockedExchange(&g_load_fault_taken, 1)) {
    g_load_fault = fault_of(r);
    MEMORY_BASIC_INFORMATION m{};
    if (VirtualQuery(r->ExceptionAddress, &m, sizeof m)) g_load_fault.load_base = reinterpret_cast<uintptr_t>(m.AllocationBase);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// ---- giving up a hung gauge (the live scene) ----

HANDLE g_module_thread = nullptr;  // the thread that runs module code, where gauges are given up
struct GivenUpRecord {
  int gauge;
  char routine[512];
};
constexpr size_t kMaxGivenUp = 64;
GivenUpRecord g_given_up[kMaxGivenUp];
std::atomic<size_t> g_given_up_count{0};  // written by the watchdog
size_t g_given_up_taken = 0;              // read by the thread that runs module code

enum class GiveUp { Landed, Returned, Failed };

// Gives up `routine`, marked at `started` and hung, where its thread is in its module's image.
// Returned: the routine had returned by the time the thread stood still.
GiveUp give_up(const char* routine, DWORD started) {
  const int gauge = g_gauge.load();
  const HMODULE image = g_image.load();
  const size_t n = g_given_up_count.load();
  uint32_t size = 0, entry = 0;
  if (!g_module_thread || g_loading.load() || gauge < 0 || !image || n >= kMaxGivenUp ||
      !image_header(image, size, entry))
    return GiveUp::Failed;
  if (SuspendThread(g_module_thread) == static_cast<DWORD>(-1)) return GiveUp::Failed;
  GiveUp result = GiveUp::Failed;
  CONTEXT c{};
  c.ContextFlags = CONTEXT_CONTROL;
  if (g_routine.load() != routine || g_started.load() != started) {
    result = GiveUp::Returned;  // a routine marked since starts the clock again
  } else if (GetThreadContext(g_module_thread, &c) && c.Eip - reinterpret_cast<uintptr_t>(image) < size) {
    GivenUpRecord& r = g_given_up[n];
    r.gauge = gauge;
    FixedText(r.routine, sizeof r.routine).add(routine);  // the thread that owns the text stands still
    c.Eip = reinterpret_cast<DWORD>(give_up_landing());
    c.EFlags &= ~0x100u;  // no trap flag
    if (SetThreadContext(g_module_thread, &c)) {
      g_given_up_count = n + 1;
      result = GiveUp::Landed;
    }
  }
  ResumeThread(g_module_thread);
  if (result != GiveUp::Landed) return result;
  // The routine's Running ends as its probe_call returns at the landing.
  for (DWORD waited = 0; waited < kGiveUpGraceMs; waited += 5) {
    if (g_routine.load() != routine || g_started.load() != started) return GiveUp::Landed;
    Sleep(5);
  }
  return GiveUp::Failed;
}

DWORD WINAPI watchdog(void* running) {
  SetEvent(static_cast<HANDLE>(running));
  for (;;) {
    Sleep(kWatchMs);
    if (g_fault_taken.load()) report(g_fault, routine_of(g_fault));
    if (g_stop.load()) break;
    const char* routine = g_routine.load();
    const DWORD started = g_started.load();
    if (!routine || GetTickCount() - started <= g_timeout_ms) continue;
    if (g_module_thread && give_up(routine, started) != GiveUp::Failed) continue;
    take_the_end();
    const Ending e{Ending::Kind::Hang, g_command_file, module_now(), routine, g_gauge.load(), nullptr, g_timeout_ms};
    end_process(g_reporter ? g_reporter(e) : status(Exit::ModuleFault));
  }
  return 0;
}

}  // namespace

FixedText& FixedText::add(const char* s) {
  for (; s && *s && used_ + 1 < size_; ++s) buf_[used_++] = *s;
  buf_[used_] = 0;
  return *this;
}

FixedText& FixedText::hex(uint32_t v) {
  char digits[11] = "0x";
  for (int i = 0; i < 8; ++i) digits[2 + i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 0xF];
  digits[10] = 0;
  return add(digits);
}

FixedText& FixedText::number(uint32_t v) {
  char digits[11];
  char* p = digits + sizeof digits - 1;
  *p = 0;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  return add(p);
}

void write_text(HANDLE h, const char* text) {
  DWORD written = 0;
  WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

void note_loaded_images() {
  const int next = 1 - g_current_table.load();
  ImageRange* table = g_tables[next];
  size_t count = 0;
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  auto at = reinterpret_cast<uintptr_t>(si.lpMinimumApplicationAddress);
  const auto top = reinterpret_cast<uintptr_t>(si.lpMaximumApplicationAddress);
  MEMORY_BASIC_INFORMATION m{};
  while (at < top && count < kMaxImages && VirtualQuery(reinterpret_cast<const void*>(at), &m, sizeof m)) {
    const uintptr_t region_end = reinterpret_cast<uintptr_t>(m.BaseAddress) + m.RegionSize;
    uint32_t size = 0, entry = 0;
    wchar_t path[MAX_PATH];
    if (m.Type == MEM_IMAGE && m.BaseAddress == m.AllocationBase && image_header(m.BaseAddress, size, entry) &&
        GetModuleFileNameW(static_cast<HMODULE>(m.AllocationBase), path, MAX_PATH)) {
      const wchar_t* name = path;
      for (const wchar_t* c = path; *c; ++c)
        if (*c == L'\\' || *c == L'/') name = c + 1;
      ImageRange& r = table[count++];
      r.begin = at;
      r.end = at + size;
      if (!WideCharToMultiByte(CP_UTF8, 0, name, -1, r.name, sizeof r.name, nullptr, nullptr))
        std::memcpy(r.name, "a library", sizeof "a library");
      at = std::max(region_end, r.end);
      continue;
    }
    if (region_end <= at) break;
    at = region_end;
  }
  g_counts[next] = count;
  g_current_table.store(next);
}

void supervise(const char* command_file, unsigned timeout_ms, Reporter reporter) {
  g_command_file = command_file;
  g_timeout_ms = timeout_ms;
  g_reporter = reporter;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(on_exception);
  AddVectoredExceptionHandler(1, on_first_chance);
  open_published_step();
  publish();
  note_loaded_images();
  // A new thread runs only once the loader has attached it, under the loader's lock: the watchdog
  // is waited for, so that it runs before a module loaded next can take that lock and hang in it.
  HANDLE running = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (running) g_watchdog = CreateThread(nullptr, 64 * 1024, watchdog, running, 0, nullptr);
  if (g_watchdog) WaitForSingleObject(running, INFINITE);
  if (running) CloseHandle(running);
}

void stop_watchdog() {
  if (!g_watchdog) return;
  g_stop = true;
  WaitForSingleObject(g_watchdog, INFINITE);
  CloseHandle(g_watchdog);
  g_watchdog = nullptr;
}

void give_up_hung_gauges() {
  HANDLE self = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                      THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE,
                      0))
    g_module_thread = self;
}

bool take_given_up(GivenUp& out) {
  if (g_given_up_taken >= g_given_up_count.load()) return false;
  const GivenUpRecord& r = g_given_up[g_given_up_taken++];
  out = {r.gauge, r.routine, g_timeout_ms};
  return true;
}

Running::Running(const char* routine, const char* module, int gauge, HMODULE image)
    : routine_(g_routine.load()), module_(g_module.load()), gauge_(g_gauge.load()), image_(g_image.load()) {
  if (module) g_module = module, g_image = image;
  if (gauge != kSameGauge) g_gauge = gauge;
  g_started = GetTickCount();
  g_routine = routine;
  publish();
}

Running::~Running() {
  g_routine = routine_;
  g_started = GetTickCount();
  g_module = module_;
  g_image = image_;
  g_gauge = gauge_;
  publish();
}

const char* running_routine() { return g_routine.load(); }

LoadWatch::LoadWatch(uint32_t size_of_image, uint32_t entry_rva) {
  g_load_size = size_of_image;
  g_load_entry = entry_rva;
  g_load_fault_taken = 0;
  g_loading = true;
}

LoadWatch::~LoadWatch() {
  g_loading = false;
  note_loaded_images();
}

bool LoadWatch::faulted() const { return g_load_fault_taken != 0; }

void LoadWatch::end_with_load_fault() const { report(g_load_fault, load_routine()); }

}  // namespace zel::host
