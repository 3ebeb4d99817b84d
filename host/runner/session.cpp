#include "session.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "element_kind_table.h"
#include "checks.h"
#include "device_names.h"
#include "element_kinds.h"
#include "exit_status.h"
#include "probe_call.h"
#include "record_walker.h"
#include "supervisor.h"

namespace zel::host {
namespace {

// Every loaded module, and the one whose code runs now (for messages only: each service finds
// the gauge it serves from the record it is handed).
std::vector<Session*> g_loaded;
Session* g_running = nullptr;

uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The session whose module image holds `record`. A record of no loaded module is a breach of the
// contract, reported against the module running now; the service then does nothing.
Session* owner(const void* record, uint32_t slot) {
  for (Session* s : g_loaded)
    if (s->holds(record)) return s;
  const std::string what = std::string(service_name(slot)) + " was handed " + hex(word(record)) +
                           ", which is no record of a loaded gauge module";
  if (g_running)
    g_running->violation(what);
  else
    std::fprintf(stderr, "gaugehost: %s\n", what.c_str());
  return nullptr;
}

// Services. Each finds its gauge's session, records its call, does its part of the host's work
// and returns nothing.
#define ZEL_SERVICE(slot, record, args, work)      \
  Session* s = owner(record, slot);                \
  if (!s) return;                                  \
  s->service_entry(slot, args);                    \
  work;                                            \
  s->service_exit()

void ZEL_STDCALL elements_query(ElementHeader* e) { ZEL_SERVICE(kElementsQuery, e, {word(e)}, (void)0); }
void ZEL_STDCALL elements_install(ElementHeader* e, uint32_t arg) {
  ZEL_SERVICE(kElementsInstall, e, (std::vector<uint32_t>{word(e), arg}), s->on_elements_install(e));
}
void ZEL_STDCALL elements_initialize(ElementHeader* e) { ZEL_SERVICE(kElementsInitialize, e, {word(e)}, (void)0); }
void ZEL_STDCALL elements_update(ElementHeader* e) { ZEL_SERVICE(kElementsUpdate, e, {word(e)}, s->on_elements_update(e)); }
void ZEL_STDCALL elements_generate(ElementHeader* e, uint32_t arg) {
  ZEL_SERVICE(kElementsGenerate, e, (std::vector<uint32_t>{word(e), arg}), (void)0);
}
void ZEL_STDCALL elements_draw(ElementHeader* e) { ZEL_SERVICE(kElementsDraw, e, {word(e)}, s->on_elements_draw(e)); }
void ZEL_STDCALL elements_kill(ElementHeader* e) { ZEL_SERVICE(kElementsKill, e, {word(e)}, s->on_elements_kill(e)); }
void ZEL_STDCALL mouse_rects_install(MouseRect* list, GaugeHeader* h, const uint8_t* size) {
  ZEL_SERVICE(kMouseRectsInstall, list, (std::vector<uint32_t>{word(list), word(h), word(size)}),
              s->on_mouse_install(list, size));
}
void ZEL_STDCALL mouse_rects_register(MouseRect* list, GaugeHeader* h) {
  ZEL_SERVICE(kMouseRectsRegister, list, (std::vector<uint32_t>{word(list), word(h)}), s->on_mouse_register(list));
}
void ZEL_STDCALL mouse_rects_unregister(MouseRect* list, GaugeHeader* h) {
  ZEL_SERVICE(kMouseRectsUnregister, list, (std::vector<uint32_t>{word(list), word(h)}),
              s->on_mouse_unregister(list));
}
void ZEL_STDCALL module_var_bind(ModuleVar* var) {
  ZEL_SERVICE(kModuleVarBind, var, {word(var)}, s->on_module_var_bind(var));
}
#undef ZEL_SERVICE

// The slots no module of this host uses. Their arguments are unknown, so a call cannot return
// to the module safely: it is a broken contract, and the routine or callback that made it is
// given up, as if it had returned at once (probe_call drops what it left on the stack).
template <uint32_t Slot>
void ZEL_STDCALL unknown() {
  static const std::string what = "called service slot " + std::to_string(Slot) +
                                  ", which this host does not provide (the call was given up there)";
  if (g_running) abandon_probe_call(what);
  // Not called from module code under watch: there is nothing to go back to.
  std::fprintf(stderr, "gaugehost: module code %s\n", what.c_str());
  std::fflush(stderr);
  ExitProcess(status(Exit::ModuleFault));
}
template <uint32_t... Slots>
void fill_unknown(void** table, std::integer_sequence<uint32_t, Slots...>) {
  ((table[Slots] = reinterpret_cast<void*>(&unknown<Slots>)), ...);
}

std::vector<uint8_t> read_file(const std::string& path) {
  if (const std::string why = device_refusal(path); !why.empty()) throw HostError("cannot open '" + path + "': " + why);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostError("cannot open '" + path + "': no such file, or it cannot be read");
  std::vector<uint8_t> out;  // no more than a module can be, whatever the file is
  char buf[1 << 16];
  while (in && out.size() <= kMaxModuleFileSize) out.insert(out.end(), buf, buf + in.read(buf, sizeof buf).gcount());
  return out;
}

std::string last_error_text() {
  const DWORD code = GetLastError();
  char buf[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf, sizeof buf, nullptr);
  std::string s(buf);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return "error " + std::to_string(code) + (s.empty() ? "" : ": " + s);
}

// Walks the background's child list (null-terminated), bounded by a sane count.
std::vector<ElementHeader*> children_of(ElementHeader* bg) {
  std::vector<ElementHeader*> out;
  if (!bg->children) return out;
  for (ElementHeader** p = bg->children; *p && out.size() < 1024; ++p) out.push_back(*p);
  return out;
}

}  // namespace

// The one services table every loaded module is lent. It lives on a read-only page of its own:
// a module that writes through the pointer it is lent faults in its own code, instead of
// changing where gaugehost's next service call goes.
Session::ServicesTable& Session::shared_services() {
  static_assert(sizeof(ServicesTable) <= 4096);
  static ServicesTable& table = *[] {
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!page) throw HostError("cannot allocate the services table");
    auto* t = new (page) ServicesTable{};
    fill_unknown(reinterpret_cast<void**>(t), std::make_integer_sequence<uint32_t, 64>{});
    t->known.elements_query = &elements_query;
    t->known.elements_install = &elements_install;
    t->known.elements_initialize = &elements_initialize;
    t->known.elements_update = &elements_update;
    t->known.elements_generate = &elements_generate;
    t->known.elements_draw = &elements_draw;
    t->known.elements_kill = &elements_kill;
    t->known.mouse_rects_install = &mouse_rects_install;
    t->known.mouse_rects_register = &mouse_rects_register;
    t->known.mouse_rects_unregister = &mouse_rects_unregister;
    t->known.module_var_bind = &module_var_bind;
    DWORD old;
    VirtualProtect(page, 4096, PAGE_READONLY, &old);
    return t;
  }();
  return table;
}

const char* service_name(uint32_t slot) {
  switch (slot) {
    case kElementsQuery: return "elements_query";
    case kElementsInstall: return "elements_install";
    case kElementsInitialize: return "elements_initialize";
    case kElementsUpdate: return "elements_update";
    case kElementsGenerate: return "elements_generate";
    case kElementsDraw: return "elements_draw";
    case kElementsKill: return "elements_kill";
    case kMouseRectsInstall: return "mouse_rects_install";
    case kMouseRectsRegister: return "mouse_rects_register";
    case kMouseRectsUnregister: return "mouse_rects_unregister";
    case kModuleVarBind: return "module_var_bind";
  }
  return "unknown service";
}

// Adds a writable section to the watched memory in page-sized runs: pages that hold nothing but
// resource bytes (the pictures) form runs of their own, which watch_sections keeps read-only
// instead of comparing them, so that a compass card's 400 KiB beside the records costs nothing
// per call; every other page is compared.
void Session::add_watched_section(std::vector<Range>& out, uint8_t* base, const Section& sec,
                         const std::vector<std::pair<uint32_t, uint32_t>>& pictures) {
  constexpr uint32_t kPage = 4096;
  const uint32_t begin = sec.virtual_address, end = begin + sec.extent();  // what the loader maps
  auto only_pictures = [&](uint32_t from, uint32_t to) {
    for (uint32_t at = from; at < to;) {
      auto it = std::find_if(pictures.begin(), pictures.end(), [&](const auto& p) { return p.first <= at && at < p.second; });
      if (it == pictures.end()) return false;
      at = it->second;
    }
    return true;
  };
  for (uint32_t at = begin; at < end;) {
    const uint32_t to = std::min(end, (at / kPage + 1) * kPage);
    const bool quiet = only_pictures(at, to);
    if (!out.empty() && out.back().begin + out.back().size == base + at && out.back().pictures_only == quiet)
      out.back().size += to - at;
    else
      out.push_back({base + at, to - at, false, quiet});
    at = to;
  }
}

std::unique_ptr<Session> Session::open(const std::string& path, SessionOptions options) {
  std::unique_ptr<Session> s(new Session);
  const std::string& load_from = options.load_from.empty() ? path : options.load_from;
  size_t gauge = 0;  // in Linkage's list
  try {
    std::vector<uint8_t> bytes = read_file(load_from);
    if (options.gauge) {
      const auto names = gauge_names(PeImage::parse(bytes));
      const auto it = std::find(names.begin(), names.end(), options.gauge);
      if (it == names.end()) {
        std::string list;
        for (const auto& n : names) list += std::string(list.empty() ? "" : ", ") + "'" + n.value_or("") + "'";
        throw HostError("'" + path + "' holds no gauge '" + *options.gauge + "'; its Linkage lists " +
                        (list.empty() ? "none" : list));
      }
      gauge = static_cast<size_t>(it - names.begin());
    }
    // Every record the host follows below is one the walk of `check` could follow safely.
    if (const auto unsafe = unsafe_to_follow(bytes, gauge); !unsafe.empty()) {
      std::string list;
      for (const Finding& f : unsafe) list += std::string("\n  [") + f.check->id + "] " + f.message;
      throw HostError("'" + path + "' is not a gauge module the host can follow:" + list);
    }
    s->file_ = std::make_unique<PeImage>(PeImage::parse(std::move(bytes)));
  } catch (const FormatError& e) {
    throw HostError("'" + path + "' is not a gauge module: " + e.what());
  }
  const PeImage& pe = *s->file_;
  if (pe.machine != pe::kMachineI386 || !pe.is_dll())
    throw HostError("'" + path + "' is not a gauge module: not a 32-bit x86 DLL");
  if (!pe.export_by_ordinal(1) || !pe.export_by_ordinal(2))
    throw HostError("'" + path + "' is not a gauge module: it does not export ordinals 1 (ImportTable) and 2 (Linkage)");

  // Load by full path, so that no other file of the same name is found along the search path.
  char full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameA(load_from.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) throw HostError("cannot resolve the path '" + load_from + "'");
  // Loading is a supervised step like any routine: a hang in the loader or in the module's entry
  // point is reported as that, and a fault the loader swallows is reported as the module's.
  s->supervised_name_ = options.label.empty() ? path : options.label + " " + path;
  ::zel::host::Running loading("loading the module and module_init", s->supervised_name_.c_str());
  void* reserved = nullptr;
  if (options.avoid_preferred_base)
    reserved = VirtualAlloc(reinterpret_cast<void*>(static_cast<uintptr_t>(pe.image_base)), pe.size_of_image,
                            MEM_RESERVE, PAGE_NOACCESS);
  HMODULE module = nullptr;
  std::string load_error;
  {
    LoadWatch watch(pe.size_of_image, pe.entry_rva);
    module = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    load_error = module ? "" : last_error_text();
    if (!module && watch.faulted()) watch.end_with_load_fault();
  }
  if (reserved) VirtualFree(reserved, 0, MEM_RELEASE);
  if (!module) throw HostError("'" + path + "' did not load (" + load_error + ")");
  // A second load of a loaded module gives the same image: its records exist once, so one
  // module holds one placed gauge at a time (a byte copy under another name is another module).
  for (const Session* other : g_loaded)
    if (other->module_ == module) {
      FreeLibrary(module);
      throw HostError("'" + path + "' is loaded already (as '" + other->path_ +
                      "'); its records exist once, so it can serve one placed gauge at a time");
    }
  s->module_ = module;
  s->path_ = path;
  g_loaded.push_back(s.get());
  s->import_table_ = reinterpret_cast<zel::ImportTable*>(GetProcAddress(s->module_, MAKEINTRESOURCEA(kImportTableOrdinal)));
  s->linkage_ = reinterpret_cast<zel::Linkage*>(GetProcAddress(s->module_, MAKEINTRESOURCEA(kLinkageOrdinal)));
  if (!s->import_table_ || !s->linkage_) throw HostError("'" + path + "' has no ImportTable or Linkage export");

  // Writable memory of the module, watched for writes by its own code (see watch_sections).
  auto* base = reinterpret_cast<uint8_t*>(s->module_);
  std::vector<std::pair<uint32_t, uint32_t>> pictures;  // where the resources' bytes lie
  for (const Resource& r : pe.resources) pictures.push_back({r.rva, r.rva + r.size});
  for (const Section& sec : pe.sections)
    if (sec.writable()) Session::add_watched_section(s->writable_, base, sec, pictures);

  if (s->import_table_->id != kImportPanelServices)
    throw HostError("'" + path + "' asks for host table " + hex(s->import_table_->id) + ", not the panel services (0xf)");
  if (s->linkage_->id != kLinkageId) throw HostError("'" + path + "' has a Linkage record with id " + hex(s->linkage_->id) + ", not 0x13");
  s->import_table_->services = &shared_services().known;
  s->watch_sections();
  s->run_routine("module_init", reinterpret_cast<const void*>(s->linkage_->module_init), {});
  // Linkage's gauge list runs on past the two words the record declares, up to its zero word
  // (the walk above found it, and gauge number `gauge` before it).
  auto* const* list = reinterpret_cast<zel::GaugeHeader* const*>(reinterpret_cast<const uint8_t*>(s->linkage_) +
                                                                  offsetof(zel::Linkage, gauges));
  s->header_ = list[0] ? list[gauge] : nullptr;
  if (!s->header_) throw HostError("'" + path + "' lists no gauge in its Linkage record");
  s->watch_sections();
  return s;
}

Session::~Session() { unload(); }

void Session::unload() {
  if (!module_) return;
  if (installed_) kill();
  // A load that failed half-way has not run module_init, so there is nothing to end.
  if (header_) run_routine("module_deinit", reinterpret_cast<const void*>(linkage_->module_deinit), {});
  // The loader would run the module's entry point: a module given up stays mapped.
  if (!given_up_) {
    FreeLibrary(module_);
    note_loaded_images();
  }
  module_ = nullptr;
  if (host_picture_) VirtualFree(host_picture_, 0, MEM_RELEASE);
  host_picture_ = nullptr;
  std::erase(g_loaded, this);
}

bool Session::holds(const void* record) const {
  const auto* p = static_cast<const uint8_t*>(record);
  const auto* base = reinterpret_cast<const uint8_t*>(module_);
  return module_ && p >= base && p < base + file_->size_of_image;
}

StaticImageElement* Session::background() const {
  return reinterpret_cast<StaticImageElement*>(header_->elements[0]);
}

std::vector<uint32_t> Session::tokens_read() const {
  std::vector<uint32_t> tokens;
  for (const auto& st : elements_)
    if (const host::ElementKindRow* row = host::element_kind_row(st.element->kind))
      for (const host::ElementVarRow& v : host::element_vars(*row))
        tokens.push_back(reinterpret_cast<const ModuleVar*>(reinterpret_cast<const uint8_t*>(st.element) + v.var_offset)->token);
  for (const ModuleVar* v : bound_) tokens.push_back(v->token);
  std::sort(tokens.begin(), tokens.end());
  tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
  return tokens;
}

double Session::variable(uint32_t token) const {
  auto it = variables_.find(token);
  return it == variables_.end() ? 0.0 : it->second;
}

void Session::violation(std::string what) {
  // A breach found while module code runs names the routine or callback, where the text does not.
  const bool named = (!current_.empty() && what.find(current_) != std::string::npos) ||
                     (callback_kind_ && what.find(callback_kind_) != std::string::npos);
  if (const char* routine = running_routine(); routine && !named && what.find(routine) == std::string::npos)
    what += std::string(" (during ") + routine + ")";
  // The same breach again (a callback that writes at every call, say) is reported once.
  if (std::find(violations_.begin(), violations_.end(), what) == violations_.end()) violations_.push_back(std::move(what));
}

// The host writes into the sections that hold the module's records (the import table, the
// gauge header and the elements): their copies are taken afresh whenever module code is entered,
// and compared when it is left. No one but the module could write into its other writable
// sections (its resources among them), so those are kept read-only while it is loaded: a write
// there faults, and the fault handler reports it and lets the write go through.
void Session::watch_sections() {
  auto mark = [&](const void* record) {
    for (Range& r : writable_)
      if (static_cast<const uint8_t*>(record) >= r.begin && static_cast<const uint8_t*>(record) < r.begin + r.size)
        r.host_writes = true;
  };
  mark(import_table_);
  if (header_) {
    mark(header_);
    if (header_->elements && header_->elements[0]) {
      mark(header_->elements[0]);
      for (ElementHeader* c : children_of(header_->elements[0])) mark(c);
    }
  }
  snapshot_.resize(writable_.size());
  for (size_t i = 0; i < writable_.size(); ++i)
    if (writable_[i].host_writes) snapshot_[i].assign(writable_[i].begin, writable_[i].begin + writable_[i].size);
  protect_quiet_sections();
}

void Session::protect_quiet_sections() {
  // After the supervisor's handler, which takes a stack overflow before anything else runs.
  static const PVOID handler = AddVectoredExceptionHandler(0, &on_write_fault);
  (void)handler;
  for (Range& r : writable_) {
    if (r.host_writes) continue;
    DWORD old;
    VirtualProtect(r.begin, r.size, PAGE_READONLY, &old);
  }
  quiet_unprotected_ = false;
}

LONG CALLBACK Session::on_write_fault(EXCEPTION_POINTERS* ep) {
  const EXCEPTION_RECORD* r = ep->ExceptionRecord;
  if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2 || r->ExceptionInformation[0] != 1)
    return EXCEPTION_CONTINUE_SEARCH;
  auto* at = reinterpret_cast<uint8_t*>(r->ExceptionInformation[1]);
  for (Session* s : g_loaded)
    for (Range& q : s->writable_) {
      if (q.host_writes || at < q.begin || at >= q.begin + q.size) continue;
      const uint32_t rva = static_cast<uint32_t>(at - reinterpret_cast<uint8_t*>(s->module_));
      s->violation(s->running_name() + " wrote into the module's own memory at " + hex(rva) + " (image offset)");
      DWORD old;
      VirtualProtect(q.begin, q.size, PAGE_READWRITE, &old);
      s->quiet_unprotected_ = true;
      return EXCEPTION_CONTINUE_EXECUTION;
    }
  return EXCEPTION_CONTINUE_SEARCH;
}

const char* Session::mark_callback() {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(callback_) - reinterpret_cast<uintptr_t>(module_);
  callback_mark_ = std::string(callback_kind_) + " at " + hex(offset) + " (image offset)";
  if (const char* outer = running_routine()) callback_mark_ += std::string(", during ") + outer;
  return callback_mark_.c_str();
}

std::string Session::running_name() const {
  if (callback_) return std::string(callback_kind_) + " " + hex(reinterpret_cast<uintptr_t>(callback_));
  return current_;
}

void Session::snapshot() {
  for (size_t i = 0; i < writable_.size() && i < snapshot_.size(); ++i)
    if (writable_[i].host_writes) std::memcpy(snapshot_[i].data(), writable_[i].begin, writable_[i].size);
}

bool Session::unchanged() const {
  for (size_t i = 0; i < writable_.size() && i < snapshot_.size(); ++i)
    if (writable_[i].host_writes && std::memcmp(writable_[i].begin, snapshot_[i].data(), writable_[i].size) != 0)
      return false;
  return true;
}

void Session::check_unchanged(const std::string& during) {
  if (quiet_unprotected_) protect_quiet_sections();
  for (size_t i = 0; i < writable_.size() && i < snapshot_.size(); ++i) {
    const auto& r = writable_[i];
    if (!r.host_writes || std::memcmp(r.begin, snapshot_[i].data(), r.size) == 0) continue;
    size_t at = 0;
    while (r.begin[at] == snapshot_[i][at]) ++at;
    const uint32_t rva = static_cast<uint32_t>(r.begin + at - reinterpret_cast<uint8_t*>(module_));
    violation(during + " wrote into the module's own memory at " + hex(rva) + " (image offset)");
    // The records are put back as the host last left them: what gaugehost follows from them was
    // checked when the module was loaded, and a write of the module's is not checked.
    std::memcpy(r.begin, snapshot_[i].data(), r.size);
  }
}

// Marks the session whose module code runs, for the length of one call into it.
struct Session::Running {
  Session* session;
  Session* before;
  const char* kind;
  const void* callback;
  explicit Running(Session* s, const char* callback_kind = nullptr, const void* fn = nullptr)
      : session(s), before(g_running), kind(s->callback_kind_), callback(s->callback_) {
    g_running = s;
    if (callback_kind) s->callback_kind_ = callback_kind, s->callback_ = fn;
  }
  ~Running() {
    g_running = before;
    session->callback_kind_ = kind;
    session->callback_ = callback;
  }
};

bool Session::gave_up(const ProbeOutcome& o) {
  // A routine given up was stopped anywhere: what its records hold now is left as it is.
  if (o.given_up) given_up_ = true;
  return given_up_;
}

void Session::run_routine(const char* name, const void* fn, std::vector<uint32_t> args) {
  if (given_up_) return;
  current_ = name;
  snapshot();
  ::zel::host::Running marked(name, supervised_name_.c_str(), ::zel::host::Running::kSameGauge, module_);
  Running running(this);
  ProbeOutcome o = probe_call({fn, std::move(args), Returns::Nothing, {}});
  if (gave_up(o)) return;
  check_unchanged(name);
  for (auto& f : o.faults) violation(std::string(name) + " " + f);
}

void Session::install(uint32_t arg) {
  run_routine("gauge_install", reinterpret_cast<const void*>(header_->install), {arg});
  installed_ = true;
}
void Session::initialize() { run_routine("gauge_initialize", reinterpret_cast<const void*>(header_->initialize), {}); }
void Session::update() { run_routine("gauge_update", reinterpret_cast<const void*>(header_->update), {}); }
void Session::generate(uint32_t arg) { run_routine("gauge_generate", reinterpret_cast<const void*>(header_->generate), {arg}); }
void Session::draw() { run_routine("gauge_draw", reinterpret_cast<const void*>(header_->draw), {}); }
void Session::query() { run_routine("gauge_query", reinterpret_cast<const void*>(header_->query), {}); }
void Session::kill() {
  run_routine("gauge_kill", reinterpret_cast<const void*>(header_->kill), {});
  installed_ = false;
}
void Session::show() {
  install();
  initialize();
  update();
  generate();
  draw();
}

void Session::service_entry(uint32_t slot, std::vector<uint32_t> args) {
  // What changed in the records since the module was last entered was written by the module
  // itself.
  if (!unchanged()) check_unchanged(current_ + " (before calling " + service_name(slot) + ")");
  calls_.push_back({slot, std::move(args)});
  if (hook_) hook_(slot);
}

void Session::service_exit() {
  // A callback of the module that called this was given up meanwhile: so is the routine that
  // made the call, which returns to its caller here (the service holds nothing now).
  if (g_running && g_running->given_up_) abandon_probe_call("was given up with its callback");
  snapshot();
}

double Session::call_value_callback(ValueCallback* callback, ModuleVar* var, std::optional<uint16_t> control_word) {
  if (given_up_) return 0;
  snapshot();
  Running running(this, "value callback", reinterpret_cast<const void*>(callback));
  ::zel::host::Running marked(mark_callback(), supervised_name_.c_str(), ::zel::host::Running::kSameGauge, module_);
  ProbeOutcome o = probe_call({reinterpret_cast<const void*>(callback), {word(var)}, Returns::Double, control_word});
  if (gave_up(o)) return 0;
  if (!o.faults.empty() || !unchanged() || quiet_unprotected_) {
    const std::string name = "value callback " + hex(reinterpret_cast<uintptr_t>(callback));
    check_unchanged(name);
    for (auto& f : o.faults) violation(name + " " + f);
  }
  return o.result;
}

std::vector<Session::BoundCallback> Session::value_callbacks() const {
  std::vector<BoundCallback> out;
  std::vector<ElementHeader*> all{header_->elements[0]};
  for (ElementHeader* c : children_of(header_->elements[0])) all.push_back(c);
  for (ElementHeader* e : all) {
    const ElementKindRow* row = element_kind_row(e->kind);
    if (!row) continue;
    auto* bytes = reinterpret_cast<uint8_t*>(e);
    for (const ElementVarRow& v : element_vars(*row)) {
      if (v.callback_offset == kNoField) continue;
      ValueCallback* callback;
      std::memcpy(&callback, bytes + v.callback_offset, sizeof callback);
      if (callback) out.push_back({callback, reinterpret_cast<ModuleVar*>(bytes + v.var_offset)});
    }
  }
  return out;
}

double Session::call_text_callback(TextCallback* callback, double value, std::optional<uint16_t> control_word) {
  if (given_up_) return 0;
  snapshot();
  std::vector<uint32_t> args;
  push_double(args, value);
  Running running(this, "text callback", reinterpret_cast<const void*>(callback));
  ::zel::host::Running marked(mark_callback(), supervised_name_.c_str(), ::zel::host::Running::kSameGauge, module_);
  ProbeOutcome o = probe_call({reinterpret_cast<const void*>(callback), std::move(args), Returns::Double, control_word});
  if (gave_up(o)) return 0;
  if (!o.faults.empty() || !unchanged() || quiet_unprotected_) {
    const std::string name = "text callback " + hex(reinterpret_cast<uintptr_t>(callback));
    check_unchanged(name);
    for (auto& f : o.faults) violation(name + " " + f);
  }
  return o.result;
}

const Dib* Session::picture(uint32_t id) const {
  auto it = pictures_.find(id);
  return it == pictures_.end() ? nullptr : &it->second;
}

void Session::load_pictures(ElementHeader* e, ElementState& st) {
  const ElementKindRow* row = element_kind_row(e->kind);
  const uint32_t count = row ? owned_picture_count(*row, reinterpret_cast<const uint8_t*>(e)) : 0;
  for (uint32_t k = 0; k < count && k < 64; ++k) {
    const uint32_t id = e->bitmap_id + kPictureStep * k;
    if (!pictures_.count(id)) {
      HRSRC r = FindResourceA(module_, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(pe::kResourceBitmap));
      HGLOBAL g = r ? LoadResource(module_, r) : nullptr;
      const void* data = g ? LockResource(g) : nullptr;
      if (!data) {
        violation("bitmap " + hex(id) + " of element at " + hex(word(e)) + " is not in the module's resources");
        st.pictures.push_back(nullptr);
        continue;
      }
      try {
        pictures_[id] = decode_dib({static_cast<const uint8_t*>(data), SizeofResource(module_, r)});
      } catch (const FormatError& err) {
        violation("bitmap " + hex(id) + ": " + err.what());
        st.pictures.push_back(nullptr);
        continue;
      }
    }
    st.pictures.push_back(&pictures_[id]);
  }
}

void Session::on_elements_install(ElementHeader* e) {
  keep_buffers();
  elements_.clear();
  failures_.clear();
  std::vector<ElementHeader*> all{e};
  for (ElementHeader* c : children_of(e)) all.push_back(c);
  for (ElementHeader* el : all) {
    ElementState st;
    st.element = el;
    // A text buffer lent before is lent again, so the address in the record stays the same.
    if (auto kept = kept_buffers_.find(el); kept != kept_buffers_.end()) {
      st.buffer = std::move(kept->second);
      kept_buffers_.erase(kept);
    }
    load_pictures(el, st);
    if (el->failures) failures_.push_back({el, *el->failures});
    elements_.push_back(std::move(st));
  }
  for (ElementState& st : elements_) {
    if (const ElementKindOps* ops = ops_for_kind(st.element->kind))
      ops->install(*this, st);
    else
      violation("element at " + hex(word(st.element)) + " has kind " + std::to_string(st.element->kind) +
                ", which the host does not know");
  }
  // The host's record of the background picture. It lives on a page of its own that stays
  // inaccessible until mouse_rects_install, so a module that reads through host_image faults.
  if (!host_picture_)
    host_picture_ = static_cast<HostPicture*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  const Dib* bg = elements_.front().pictures.empty() ? nullptr : elements_.front().pictures.front();
  *host_picture_ = {e->bitmap_id, bg ? bg->image.width() : 0, bg ? bg->image.height() : 0, bg};
  background_size_ = {host_picture_->width, host_picture_->height};
  DWORD old;
  VirtualProtect(host_picture_, 4096, PAGE_NOACCESS, &old);
  reinterpret_cast<StaticImageElement*>(e)->host_image = reinterpret_cast<uint8_t*>(host_picture_);
}

void Session::on_elements_update(ElementHeader*) {
  for (ElementState& st : elements_) {
    if (given_up_) return;  // a callback was given up: the records are left as they are
    if (const ElementKindOps* ops = ops_for_kind(st.element->kind)) ops->update(*this, st);
  }
  // Module code resumes after the callbacks; what they did is checked already.
  snapshot();
}

// What a draw shows follows from the element records, what each element shows and the
// backdrop: a draw of the same is skipped, so that a window can draw every gauge many times a
// second.
void Session::put_draw_key(std::vector<uint8_t>& key, const ElementState& st) {
  auto put = [&](const void* p, size_t n) {
    key.insert(key.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  const ElementKindRow* row = element_kind_row(st.element->kind);
  put(&st.element, sizeof st.element);
  put(st.element, row ? row->size : sizeof(ElementHeader));
  put(&st.picture, sizeof st.picture);
  put(&st.result, sizeof st.result);
  put(&st.y_result, sizeof st.y_result);
  put(st.text.data(), st.text.size() + 1);
  for (const Dib* d : st.pictures) put(&d, sizeof d);
}

std::vector<uint8_t> Session::draw_key(size_t elements) const {
  std::vector<uint8_t> key;
  const auto* b = reinterpret_cast<const uint8_t*>(&backdrop_);
  key.insert(key.end(), b, b + sizeof backdrop_);
  for (size_t i = 0; i < elements && i < elements_.size(); ++i) put_draw_key(key, elements_[i]);
  return key;
}

void Session::on_elements_draw(ElementHeader*) {
  if (elements_.empty()) return;
  const Dib* bg = elements_.front().pictures.empty() ? nullptr : elements_.front().pictures.front();
  if (!bg) return;
  const int w = bg->image.width(), h = bg->image.height();
  std::vector<uint8_t> key = draw_key(elements_.size());
  if (key == drawn_key_ && canvas_.width() == w && canvas_.height() == h) return;
  drawn_key_ = std::move(key);
  ++draws_;
  // The background over the backdrop changes far less often than the children over it (not at
  // all in a sweep): it is drawn once and copied, storage kept from draw to draw.
  std::vector<uint8_t> base_key = draw_key(1);
  if (base_key != base_key_ || base_.width() != w || base_.height() != h) {
    base_key_ = std::move(base_key);
    base_.reset(w, h, backdrop_);
    if (const ElementKindOps* ops = ops_for_kind(elements_.front().element->kind))
      ops->draw(*this, elements_.front(), base_);
  }
  canvas_ = base_;
  for (size_t i = 1; i < elements_.size(); ++i)
    if (const ElementKindOps* ops = ops_for_kind(elements_[i].element->kind)) ops->draw(*this, elements_[i], canvas_);
}

Image Session::redraw_over(const Image& base) const {
  Image canvas = base;
  for (const ElementState& st : elements_)
    if (const ElementKindOps* ops = ops_for_kind(st.element->kind)) ops->draw(*this, st, canvas);
  return canvas;
}

void Session::keep_buffers() {
  for (ElementState& st : elements_)
    if (!st.buffer.empty()) kept_buffers_[st.element] = std::move(st.buffer);
}

void Session::on_elements_kill(ElementHeader*) {
  keep_buffers();
  elements_.clear();
}

void Session::on_mouse_install(MouseRect* list, const uint8_t* size) {
  if (!host_picture_ || size != reinterpret_cast<const uint8_t*>(host_picture_) + 4) {
    violation("mouse_rects_install was not given the background picture's size (host_image + 4)");
    return;
  }
  DWORD old;
  VirtualProtect(host_picture_, 4096, PAGE_READWRITE, &old);
  int32_t wh[2];
  std::memcpy(wh, size, sizeof wh);
  // The list is a record of the module: it is read where the module's writable sections are
  // mapped, and no further.
  const auto* at = reinterpret_cast<const uint8_t*>(list);
  const auto* base = reinterpret_cast<const uint8_t*>(module_);
  const uint8_t* end = nullptr;
  for (const Section& sec : file_->sections)
    if (sec.writable() && at >= base + sec.virtual_address && at < base + sec.virtual_address + sec.extent())
      end = base + sec.virtual_address + sec.extent();
  if (!end) {
    violation("mouse_rects_install was handed a mouse list at " + hex(word(list)) +
              ", which lies in no writable section of the module");
    return;
  }
  std::vector<stored::MouseRect> entries;
  for (MouseRect* m = list; entries.size() < 4096; ++m) {
    if (reinterpret_cast<const uint8_t*>(m + 1) > end) {
      violation("mouse_rects_install was handed a mouse list at " + hex(word(list)) +
                " that runs past the end of its section without an end-of-list entry");
      return;
    }
    stored::MouseRect s;
    static_assert(sizeof s == sizeof *m);
    std::memcpy(&s, m, sizeof s);
    entries.push_back(s);
    if (m->kind == kMouseEndOfList) break;
  }
  try {
    mouse_map_ = MouseMap::build(entries, wh[0], wh[1]);
  } catch (const FormatError& e) {
    violation(std::string("mouse list: ") + e.what());
    mouse_map_.reset();
  }
}

void Session::on_mouse_register(MouseRect*) { registered_ = mouse_map_.has_value(); }
void Session::on_mouse_unregister(MouseRect*) {
  registered_ = false;
  mouse_map_.reset();
}
void Session::on_module_var_bind(ModuleVar* var) {
  // Bound once, however many times the gauge is installed.
  if (std::find(bound_.begin(), bound_.end(), var) == bound_.end()) bound_.push_back(var);
}

uint32_t Session::click(int x, int y) {
  if (!registered_) return 0;
  const uint32_t ev = mouse_map_->at(x, y).event_id;
  if (ev) events_.push_back(ev);
  return ev;
}

uint32_t Session::help_at(int x, int y) const { return registered_ ? mouse_map_->at(x, y).help_id : 0; }

}  // namespace zel::host
