// The stand-in panel host: loads one gauge module the way the simulator's panel system does,
// lends it a services table, drives its gauge through the lifecycle, and keeps what a real host
// keeps: the loaded pictures, the variable values, the registered mouse list.
//
// Any number of modules may be loaded at once, each with its own Session; all are lent one
// services table, and each service finds the session it serves from the record it is handed.
// A session serves one gauge of its module, the first Linkage lists or the one named. A module
// loaded already cannot be opened again: its records exist once (a byte copy of its file under
// another name loads at an address of its own).
//
// Every routine and callback of the module runs through probe_call, and the module's writable
// memory is compared before and after each stretch of module code, so a module that breaks the
// calling convention or writes into its own records is reported in violations().
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gauge_records.h"
#include "image.h"
#include "mouse_map.h"
#include "panel_services.h"
#include "pe_image.h"

namespace zel::host {

struct ProbeOutcome;

// The module could not be loaded or is not a gauge module; the message says why.
struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ServiceCall {
  uint32_t slot;
  std::vector<uint32_t> args;
  friend bool operator==(const ServiceCall&, const ServiceCall&) = default;
};
const char* service_name(uint32_t slot);

// The host's record for a loaded picture; host_image points here. The size stands 4 bytes in.
struct HostPicture {
  uint32_t bitmap_id;
  int32_t width;
  int32_t height;
  const Dib* dib;
};
static_assert(offsetof(HostPicture, width) == 4);

struct ElementState {
  ElementHeader* element = nullptr;
  std::vector<const Dib*> pictures;  // by picture index; null where the bitmap is missing
  double result = 0;                 // the value callback's result (or the raw value)
  double y_result = 0;               // the second axis' result, for kinds with two
  uint32_t picture = 0;              // the picture shown
  std::string text;                  // what a string element shows
  std::vector<char> buffer;          // the text buffer the host lends a string element
};

struct SessionOptions {
  // Keep the preferred base address occupied while loading, so that the loader must relocate.
  bool avoid_preferred_base = false;
  // The gauge served, by its name among those Linkage lists; absent: the first.
  std::optional<std::string> gauge;
  // The file loaded, where it is not the one open() names: a byte copy of it, for a second
  // placement of one module. Messages name the file open() was given.
  std::string load_from;
  // What a fault report names before the module's file (a panel's "panel.cfg:6: gauge00").
  std::string label;
};

class Session {
 public:
  // Loads the module at `path`. Throws HostError if it is missing, not a gauge module, holds no
  // gauge of the name asked for, or does not load.
  static std::unique_ptr<Session> open(const std::string& path, SessionOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  HMODULE module() const { return module_; }
  const PeImage& file() const { return *file_; }
  zel::Linkage* linkage() const { return linkage_; }
  zel::ImportTable* import_table() const { return import_table_; }
  zel::GaugeHeader* header() const { return header_; }
  // The services table, one for every loaded module.
  PanelServices* services() { return &shared_services().known; }
  // The file the module was loaded from, as given to open().
  const std::string& path() const { return path_; }
  // Whether `record` lies in the module's loaded image.
  bool holds(const void* record) const;
  StaticImageElement* background() const;

  // Whether the supervisor gave up a routine or callback of the module that ran too long (in the
  // live scene, give_up_hung_gauges). Its code is then never run again, nor its records touched:
  // every routine and callback returns at once, a service it called returns to the routine's
  // caller, not to the module, and it is neither killed nor unloaded.
  bool given_up() const { return given_up_; }

  // The lifecycle routines of the gauge, each run under watch.
  void install(uint32_t arg = 0);
  void initialize();
  void update();
  void generate(uint32_t arg = 0);
  void draw();
  void query();
  void kill();
  // install, initialize, update, generate, draw: what a host does to show a gauge.
  void show();

  // Host variables by token; an unset variable reads 0.
  void set_variable(uint32_t token, double value) { variables_[token] = value; }
  double variable(uint32_t token) const;
  // The host variable tokens that the installed gauge's elements and bound variables read, sorted.
  std::vector<uint32_t> tokens_read() const;

  // Every value callback of the installed gauge's elements, with the variable it is called with.
  struct BoundCallback {
    ValueCallback* callback;
    ModuleVar* var;
  };
  std::vector<BoundCallback> value_callbacks() const;

  // A value callback called the way the host calls it, under watch; returns its result.
  double call_value_callback(ValueCallback* callback, ModuleVar* var, std::optional<uint16_t> control_word = {});
  // A text callback, called with the value itself.
  double call_text_callback(TextCallback* callback, double value, std::optional<uint16_t> control_word = {});
  // Records a breach of the host's contract by the module.
  void violation(std::string what);

  // The click at (x, y) on the registered mouse list: the event sent, 0 if none.
  uint32_t click(int x, int y);
  uint32_t help_at(int x, int y) const;
  const MouseMap* mouse_map() const { return mouse_map_ ? &*mouse_map_ : nullptr; }
  const std::vector<uint32_t>& events_sent() const { return events_; }

  // The gauge as the host drew it at the last elements_draw.
  const Image& canvas() const { return canvas_; }
  // How many times elements_draw drew the canvas again (a draw of what it shows already is
  // skipped): a canvas whose count stands is as it was, without comparing its pixels.
  uint64_t draws() const { return draws_; }
  // The canvas handed over, leaving none: the next elements_draw draws afresh. A caller that keeps
  // every frame (a sweep) so saves copying each.
  Image take_canvas() {
    Image out = std::move(canvas_);
    canvas_ = Image();
    drawn_key_.clear();
    ++draws_;
    return out;
  }
  // The elements drawn again, as at the last elements_draw, over `base` (the background
  // picture's size) in place of the backdrop. Runs no module code.
  Image redraw_over(const Image& base) const;
  void set_backdrop(Rgb c) { backdrop_ = c; }
  const std::vector<ElementState>& elements() const { return elements_; }
  const Dib* picture(uint32_t bitmap_id) const;
  const std::map<uint32_t, Dib>& pictures() const { return pictures_; }
  const HostPicture* host_picture() const { return host_picture_; }
  // The background picture's size, as the host recorded it at the last elements_install (0 by 0
  // for none). Read it here: host_picture's page is inaccessible until mouse_rects_install.
  std::pair<int, int> background_size() const { return background_size_; }
  const std::vector<ModuleVar*>& bound_vars() const { return bound_; }
  const std::vector<std::pair<ElementHeader*, FailureList>>& failure_lists() const { return failures_; }

  // Called at the start of every service call, after it is recorded (for tests that act from
  // inside a service, such as replacing the services table).
  void set_service_hook(std::function<void(uint32_t slot)> hook) { hook_ = std::move(hook); }

  const std::vector<ServiceCall>& calls() const { return calls_; }
  void clear_calls() { calls_.clear(); }
  const std::vector<std::string>& violations() const { return violations_; }

  // Called by the services table; not for other use.
  void service_entry(uint32_t slot, std::vector<uint32_t> args);
  void service_exit();
  void on_elements_install(ElementHeader* e);
  void on_elements_update(ElementHeader* e);
  void on_elements_draw(ElementHeader* e);
  void on_elements_kill(ElementHeader* e);
  void on_mouse_install(MouseRect* list, const uint8_t* size);
  void on_mouse_register(MouseRect* list);
  void on_mouse_unregister(MouseRect* list);
  void on_module_var_bind(ModuleVar* var);
  // The module code running now, for messages.
  const std::string& running() const { return current_; }
  // The same, naming the callback where one runs.
  std::string running_name() const;

 private:
  Session() = default;
  void run_routine(const char* name, const void* fn, std::vector<uint32_t> args);
  // Whether module code of the session has been given up, `o` the outcome of a call into it.
  bool gave_up(const ProbeOutcome& o);
  // Names the callback that runs now for the supervisor's record; the text lives in callback_mark_.
  const char* mark_callback();
  void watch_sections();
  void protect_quiet_sections();
  static LONG CALLBACK on_write_fault(EXCEPTION_POINTERS* ep);
  void snapshot();
  bool unchanged() const;
  void check_unchanged(const std::string& during);
  void load_pictures(ElementHeader* e, ElementState& st);
  void keep_buffers();
  // What the first `elements` elements (the background first) show over the backdrop.
  std::vector<uint8_t> draw_key(size_t elements) const;
  static void put_draw_key(std::vector<uint8_t>& key, const ElementState& st);
  void unload();

  std::unique_ptr<PeImage> file_;
  HMODULE module_ = nullptr;
  zel::Linkage* linkage_ = nullptr;
  zel::ImportTable* import_table_ = nullptr;
  zel::GaugeHeader* header_ = nullptr;
  struct ServicesTable {
    PanelServices known;
    void* more[64 - kServiceSlotsUsed];
  };
  static ServicesTable& shared_services();
  struct Running;
  std::string path_;
  std::string supervised_name_;  // the module as the supervisor's reports name it

  struct Range {
    uint8_t* begin;
    size_t size;
    bool host_writes;    // holds records the host writes into
    bool pictures_only;  // nothing but resource bytes (kept apart from the pages of records)
  };
  static void add_watched_section(std::vector<Range>& out, uint8_t* base, const Section& sec,
                                  const std::vector<std::pair<uint32_t, uint32_t>>& pictures);
  std::vector<Range> writable_;
  std::vector<std::vector<uint8_t>> snapshot_;
  std::string current_;  // the module code running now, for messages
  const char* callback_kind_ = nullptr;  // the callback running now, if one is
  std::string callback_mark_;            // the callback as the supervisor names it, while it runs
  const void* callback_ = nullptr;
  bool quiet_unprotected_ = false;       // a section without records was made writable after a fault

  std::map<uint32_t, double> variables_;
  std::map<uint32_t, Dib> pictures_;
  std::vector<ElementState> elements_;  // the background, then its children in list order
  std::map<ElementHeader*, std::vector<char>> kept_buffers_;  // text buffers between kill and install
  HostPicture* host_picture_ = nullptr;
  std::pair<int, int> background_size_{0, 0};
  std::optional<MouseMap> mouse_map_;
  std::vector<uint32_t> events_;
  std::vector<ModuleVar*> bound_;
  std::vector<std::pair<ElementHeader*, FailureList>> failures_;
  Image canvas_;
  std::vector<uint8_t> drawn_key_;  // what canvas_ shows
  uint64_t draws_ = 0;
  Image base_;                      // the background over the backdrop, as base_key_ says
  std::vector<uint8_t> base_key_;
  Rgb backdrop_ = kDefaultBackdrop;
  bool installed_ = false;
  bool registered_ = false;
  bool given_up_ = false;
  std::vector<ServiceCall> calls_;
  std::function<void(uint32_t)> hook_;
  std::vector<std::string> violations_;
};

}  // namespace zel::host
