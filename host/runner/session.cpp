#include "session.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "checks.h"
#include "element_kinds.h"
#include "probe_call.h"

namespace zel::host {
namespace {

// One module at a time: the services find their session here.
Session* g_session = nullptr;

uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Services. Each records its call, does its part of the host's work and returns nothing.
void ZEL_STDCALL elements_query(ElementHeader* e) {
  g_session->service_entry(kElementsQuery, {word(e)});
  g_session->service_exit();
}
void ZEL_STDCALL elements_install(ElementHeader* e, uint32_t arg) {
  g_session->service_entry(kElementsInstall, {word(e), arg});
  g_session->on_elements_install(e);
  g_session->service_exit();
}
void ZEL_STDCALL elements_initialize(ElementHeader* e) {
  g_session->service_entry(kElementsInitialize, {word(e)});
  g_session->service_exit();
}
void ZEL_STDCALL elements_update(ElementHeader* e) {
  g_session->service_entry(kElementsUpdate, {word(e)});
  g_session->on_elements_update(e);
  g_session->service_exit();
}
void ZEL_STDCALL elements_generate(ElementHeader* e, uint32_t arg) {
  g_session->service_entry(kElementsGenerate, {word(e), arg});
  g_session->service_exit();
}
void ZEL_STDCALL elements_draw(ElementHeader* e) {
  g_session->service_entry(kElementsDraw, {word(e)});
  g_session->on_elements_draw(e);
  g_session->service_exit();
}
void ZEL_STDCALL elements_kill(ElementHeader* e) {
  g_session->service_entry(kElementsKill, {word(e)});
  g_session->on_elements_kill(e);
  g_session->service_exit();
}
void ZEL_STDCALL mouse_rects_install(MouseRect* list, GaugeHeader* h, const uint8_t* size) {
  g_session->service_entry(kMouseRectsInstall, {word(list), word(h), word(size)});
  g_session->on_mouse_install(list, size);
  g_session->service_exit();
}
void ZEL_STDCALL mouse_rects_register(MouseRect* list, GaugeHeader* h) {
  g_session->service_entry(kMouseRectsRegister, {word(list), word(h)});
  g_session->on_mouse_register(list);
  g_session->service_exit();
}
void ZEL_STDCALL mouse_rects_unregister(MouseRect* list, GaugeHeader* h) {
  g_session->service_entry(kMouseRectsUnregister, {word(list), word(h)});
  g_session->on_mouse_unregister(list);
  g_session->service_exit();
}
void ZEL_STDCALL module_var_bind(ModuleVar* var) {
  g_session->service_entry(kModuleVarBind, {word(var)});
  g_session->on_module_var_bind(var);
  g_session->service_exit();
}

// The slots no module of this host uses. Their arguments are unknown, so a call cannot return
// safely: the host says which slot was called and stops.
template <uint32_t Slot>
void ZEL_STDCALL unknown() {
  g_session->unknown_service(Slot);
}
template <uint32_t... Slots>
void fill_unknown(void** table, std::integer_sequence<uint32_t, Slots...>) {
  ((table[Slots] = reinterpret_cast<void*>(&unknown<Slots>)), ...);
}

std::vector<uint8_t> read_file(const std::string& path) {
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

std::unique_ptr<Session> Session::open(const std::string& path, SessionOptions options) {
  if (g_session) throw HostError("another module is loaded");
  std::unique_ptr<Session> s(new Session);
  try {
    std::vector<uint8_t> bytes = read_file(path);
    // Every record the host follows below is one the walk of `check` could follow safely.
    if (const auto unsafe = unsafe_to_follow(bytes); !unsafe.empty()) {
      std::string list;
      for (const Finding& f : unsafe) list += std::string("\n  [") + f.check->id + "] " + f.message;
      throw HostError("'" + path + "' is not a gauge module the host can follow:" + list);
    }
    s->file_ = std::make_unique<PeImage>(PeImage::parse(std::move(bytes)));
  } catch (const FormatError& e) {
    throw HostError("'" + path + "' is not a gauge module: " + e.what());
  }
  const PeImage& pe = *s->file_;
  if (pe.machine != 0x14c || !pe.is_dll())
    throw HostError("'" + path + "' is not a gauge module: not a 32-bit x86 DLL");
  if (!pe.export_by_ordinal(1) || !pe.export_by_ordinal(2))
    throw HostError("'" + path + "' is not a gauge module: it does not export ordinals 1 (ImportTable) and 2 (Linkage)");

  // Load by full path, so that no other file of the same name is found along the search path.
  char full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) throw HostError("cannot resolve the path '" + path + "'");
  void* reserved = nullptr;
  if (options.avoid_preferred_base)
    reserved = VirtualAlloc(reinterpret_cast<void*>(static_cast<uintptr_t>(pe.image_base)), pe.size_of_image,
                            MEM_RESERVE, PAGE_NOACCESS);
  g_session = s.get();
  s->module_ = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  const std::string load_error = s->module_ ? "" : last_error_text();
  if (reserved) VirtualFree(reserved, 0, MEM_RELEASE);
  if (!s->module_) {
    g_session = nullptr;
    throw HostError("'" + path + "' did not load (" + load_error + ")");
  }
  s->import_table_ = reinterpret_cast<zel::ImportTable*>(GetProcAddress(s->module_, MAKEINTRESOURCEA(1)));
  s->linkage_ = reinterpret_cast<zel::Linkage*>(GetProcAddress(s->module_, MAKEINTRESOURCEA(2)));
  if (!s->import_table_ || !s->linkage_) throw HostError("'" + path + "' has no ImportTable or Linkage export");

  // Writable memory of the module, watched for writes by its own code.
  auto* base = reinterpret_cast<uint8_t*>(s->module_);
  for (const Section& sec : pe.sections)
    if (sec.writable()) s->writable_.push_back({base + sec.virtual_address, sec.extent()});  // what the loader maps

  auto& t = s->table_;
  fill_unknown(reinterpret_cast<void**>(&t), std::make_integer_sequence<uint32_t, 64>{});
  t.known.elements_query = &elements_query;
  t.known.elements_install = &elements_install;
  t.known.elements_initialize = &elements_initialize;
  t.known.elements_update = &elements_update;
  t.known.elements_generate = &elements_generate;
  t.known.elements_draw = &elements_draw;
  t.known.elements_kill = &elements_kill;
  t.known.mouse_rects_install = &mouse_rects_install;
  t.known.mouse_rects_register = &mouse_rects_register;
  t.known.mouse_rects_unregister = &mouse_rects_unregister;
  t.known.module_var_bind = &module_var_bind;

  if (s->import_table_->id != kImportPanelServices)
    throw HostError("'" + path + "' asks for host table " + hex(s->import_table_->id) + ", not the panel services (0xf)");
  if (s->linkage_->id != kLinkageId) throw HostError("'" + path + "' has a Linkage record with id " + hex(s->linkage_->id) + ", not 0x13");
  s->import_table_->services = &t.known;
  s->run_routine("module_init", reinterpret_cast<const void*>(s->linkage_->module_init), {});
  s->header_ = s->linkage_->gauges[0];
  if (!s->header_) throw HostError("'" + path + "' lists no gauge in its Linkage record");
  return s;
}

Session::~Session() { unload(); }

void Session::unload() {
  if (!module_) return;
  if (installed_) kill();
  // A load that failed half-way has not run module_init, so there is nothing to end.
  if (header_) run_routine("module_deinit", reinterpret_cast<const void*>(linkage_->module_deinit), {});
  FreeLibrary(module_);
  module_ = nullptr;
  if (host_picture_) VirtualFree(host_picture_, 0, MEM_RELEASE);
  host_picture_ = nullptr;
  g_session = nullptr;
}

StaticImageElement* Session::background() const {
  return reinterpret_cast<StaticImageElement*>(header_->elements[0]);
}

double Session::variable(uint32_t token) const {
  auto it = variables_.find(token);
  return it == variables_.end() ? 0.0 : it->second;
}

void Session::violation(std::string what) { violations_.push_back(std::move(what)); }

void Session::snapshot() {
  snapshot_.clear();
  for (auto& r : writable_) snapshot_.emplace_back(r.begin, r.begin + r.size);
}

void Session::check_unchanged(const std::string& during) {
  for (size_t i = 0; i < writable_.size() && i < snapshot_.size(); ++i) {
    const auto& r = writable_[i];
    if (std::memcmp(r.begin, snapshot_[i].data(), r.size) == 0) continue;
    size_t at = 0;
    while (r.begin[at] == snapshot_[i][at]) ++at;
    const uint32_t rva = static_cast<uint32_t>(r.begin + at - reinterpret_cast<uint8_t*>(module_));
    violation(during + " wrote into the module's own memory at " + hex(rva) + " (image offset)");
    std::memcpy(snapshot_[i].data(), r.begin, r.size);
  }
}

void Session::run_routine(const char* name, const void* fn, std::vector<uint32_t> args) {
  current_ = name;
  snapshot();
  ProbeOutcome o = probe_call({fn, std::move(args), Returns::Nothing, {}});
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
  // What changed since the module was last entered was written by the module itself.
  check_unchanged(current_ + " (before calling " + service_name(slot) + ")");
  calls_.push_back({slot, std::move(args)});
  if (hook_) hook_(slot);
}

void Session::service_exit() { snapshot(); }

void Session::unknown_service(uint32_t slot) {
  std::fprintf(stderr, "gaugehost: %s called service slot %u, which this host does not provide\n", current_.c_str(), slot);
  std::fflush(stderr);
  ExitProcess(70);
}

double Session::call_value_callback(ValueCallback* callback, ModuleVar* var, std::optional<uint16_t> control_word) {
  snapshot();
  ProbeOutcome o = probe_call({reinterpret_cast<const void*>(callback), {word(var)}, Returns::Double, control_word});
  const std::string name = "value callback " + hex(reinterpret_cast<uintptr_t>(callback));
  check_unchanged(name);
  for (auto& f : o.faults) violation(name + " " + f);
  return o.result;
}

std::vector<Session::BoundCallback> Session::value_callbacks() const {
  std::vector<BoundCallback> out;
  std::vector<ElementHeader*> all{header_->elements[0]};
  for (ElementHeader* c : children_of(header_->elements[0])) all.push_back(c);
  for (ElementHeader* e : all) {
    if (e->kind == kIcon) {
      auto* icon = reinterpret_cast<IconElement*>(e);
      if (icon->value_callback) out.push_back({icon->value_callback, &icon->var});
    } else if (e->kind == kMovingImage) {
      auto* m = reinterpret_cast<MovingImageElement*>(e);
      if (m->x_callback) out.push_back({m->x_callback, &m->x_var});
      if (m->y_callback) out.push_back({m->y_callback, &m->y_var});
    }
  }
  return out;
}

double Session::call_text_callback(TextCallback* callback, double value, std::optional<uint16_t> control_word) {
  snapshot();
  std::vector<uint32_t> args;
  push_double(args, value);
  ProbeOutcome o = probe_call({reinterpret_cast<const void*>(callback), std::move(args), Returns::Double, control_word});
  const std::string name = "text callback " + hex(reinterpret_cast<uintptr_t>(callback));
  check_unchanged(name);
  for (auto& f : o.faults) violation(name + " " + f);
  return o.result;
}

const Dib* Session::picture(uint32_t id) const {
  auto it = pictures_.find(id);
  return it == pictures_.end() ? nullptr : &it->second;
}

void Session::load_pictures(ElementHeader* e, ElementState& st) {
  uint32_t count = 0;
  switch (e->kind) {
    case kStaticImage:
    case kSlider: count = 1; break;
    case kIcon: count = reinterpret_cast<IconElement*>(e)->picture_count; break;
    case kMovingImage: count = 2; break;
    default: count = 0;
  }
  if (e->bitmap_id == kNoBitmap) count = 0;
  for (uint32_t k = 0; k < count && k < 64; ++k) {
    const uint32_t id = e->bitmap_id + kPictureStep * k;
    if (!pictures_.count(id)) {
      HRSRC r = FindResourceA(module_, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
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
  elements_.clear();
  failures_.clear();
  std::vector<ElementHeader*> all{e};
  for (ElementHeader* c : children_of(e)) all.push_back(c);
  for (ElementHeader* el : all) {
    ElementState st;
    st.element = el;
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
  DWORD old;
  VirtualProtect(host_picture_, 4096, PAGE_NOACCESS, &old);
  reinterpret_cast<StaticImageElement*>(e)->host_image = reinterpret_cast<uint8_t*>(host_picture_);
}

void Session::on_elements_update(ElementHeader*) {
  for (ElementState& st : elements_)
    if (const ElementKindOps* ops = ops_for_kind(st.element->kind)) ops->update(*this, st);
  // Module code resumes after the callbacks; what they did is checked already.
  snapshot();
}

void Session::on_elements_draw(ElementHeader*) {
  if (elements_.empty()) return;
  const Dib* bg = elements_.front().pictures.empty() ? nullptr : elements_.front().pictures.front();
  if (!bg) return;
  canvas_ = Image(bg->image.width(), bg->image.height(), backdrop_);
  for (const ElementState& st : elements_)
    if (const ElementKindOps* ops = ops_for_kind(st.element->kind)) ops->draw(*this, st, canvas_);
}

void Session::on_elements_kill(ElementHeader*) { elements_.clear(); }

void Session::on_mouse_install(MouseRect* list, const uint8_t* size) {
  if (!host_picture_ || size != reinterpret_cast<const uint8_t*>(host_picture_) + 4) {
    violation("mouse_rects_install was not given the background picture's size (host_image + 4)");
    return;
  }
  DWORD old;
  VirtualProtect(host_picture_, 4096, PAGE_READWRITE, &old);
  int32_t wh[2];
  std::memcpy(wh, size, sizeof wh);
  std::vector<stored::MouseRect> entries;
  for (MouseRect* m = list; entries.size() < 4096; ++m) {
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
void Session::on_module_var_bind(ModuleVar* var) { bound_.push_back(var); }

uint32_t Session::click(int x, int y) {
  if (!registered_) return 0;
  const uint32_t ev = mouse_map_->at(x, y).event_id;
  if (ev) events_.push_back(ev);
  return ev;
}

uint32_t Session::help_at(int x, int y) const { return registered_ ? mouse_map_->at(x, y).help_id : 0; }

}  // namespace zel::host
