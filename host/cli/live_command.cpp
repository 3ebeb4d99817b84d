// gaugehost live: the gauge in a window, and the hidden command that runs its scene (the module
// code) in a process of its own.
#include <windows.h>

#include "commands.h"
#include "errors.h"
#include "files.h"
#include "live_window.h"
#include "panel_config.h"
#include "panel_host.h"
#include "panel_window.h"
#include "scene_process.h"

namespace zel::cli {
namespace {

// The event map installed beside gaugehost.exe; empty where there is none.
std::string default_event_map() {
  wchar_t exe[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH * 2);
  std::string path = narrow(exe);
  const size_t slash = path.find_last_of("\\/");
  // The slash is kept, so C:\g\gaugehost.exe gives C:\g\zel.events. Without a slash the bare name
  // is left, which is looked up in the current folder.
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "zel.events";
  return file_exists(path) ? path : std::string();
}

// The presets file in the user's settings folder (%APPDATA%\gaugehost\presets.txt), its folder
// made if need be; in the current folder only where there is no settings folder.
std::string default_presets() {
  wchar_t dir[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"APPDATA", dir, MAX_PATH) == 0 || !dir[0]) return "gaugehost-presets.txt";
  const std::wstring folder = std::wstring(dir) + L"\\gaugehost";
  CreateDirectoryW(folder.c_str(), nullptr);
  return narrow(folder) + "\\presets.txt";
}

// live --timeout SECONDS: seconds, as every command gives them, to the milliseconds the scene
// process's watchdog counts. In a panel window the gauges share one thread, so a gauge that hangs
// holds every other gauge's frames until it is given up: there it is given up after half a
// second unless --timeout says otherwise; one module alone holds nothing else and has 2 s.
unsigned live_timeout_ms(const Parsed& p, bool panel) {
  if (!p.has("--timeout")) return panel ? 500 : 2000;
  const long s = parse_int(*p.value("--timeout"), "--timeout");
  if (s < 1 || s > 3600) throw UsageError("--timeout takes seconds from 1 to 3600");
  return static_cast<unsigned>(s) * 1000;
}

// The hidden scene command's --watchdog MS, as the live window passes it.
unsigned watchdog_of(const Parsed& p) {
  if (!p.has("--watchdog")) return 2000;
  const long ms = parse_int(*p.value("--watchdog"), "--watchdog");
  if (ms < 100 || ms > 600000) throw UsageError("--watchdog takes milliseconds from 100 to 600000");
  return static_cast<unsigned>(ms);
}

// The window's gauge lines and the module file of each; the window itself runs no module code.
void find_panel_modules(const std::string& file, const host::PanelOptions& po, host::live::LiveOptions& o) {
  host::PanelConfig cfg;
  const host::PanelWindow* w = nullptr;
  try {
    cfg = host::read_panel_config(file);
    w = &host::select_window(cfg, po.window, po.ident);
  } catch (const host::FormatError& e) {
    throw host::HostError(e.what());
  }
  if (w->broken) throw host::HostError(cfg.problems_text(w->number));
  // A window that cannot be laid out ends live before it opens: its background is read whole
  // (the scene process reads it again) and the design size held to the picture limit.
  try {
    std::optional<std::pair<int, int>> bg_size;
    if (!w->file.empty()) {
      const host::Image bg = host::read_window_background(cfg, *w);
      bg_size = std::pair{bg.width(), bg.height()};
    }
    const auto [design_w, design_h] = host::window_design_size(cfg, *w, bg_size);
    host::require_picture_size(design_w, design_h, host::panel_place(cfg, w->size_line ? w->size_line : w->line) +
                                                       "the window's design size (size_mm)");
  } catch (const host::BitmapError& e) {
    throw host::HostError(host::panel_place(cfg, w->file_line) + "the window's background: " + e.what());
  } catch (const host::FormatError& e) {
    throw host::HostError(e.what());
  }
  for (const host::PanelGaugeLine& g : w->gauges) {
    const std::string module = host::find_gauge_module(cfg, g, po.gauge_dirs);
    if (module.empty())
      throw host::HostError(host::panel_place(cfg, g.line) + g.key + " (" + g.module + "): no " + g.module + ".gau in " +
                            host::gauge_search_text(cfg, po.gauge_dirs) + " (--gauges DIR adds a folder to look in)");
    o.modules.push_back(module);
    o.keys.push_back(g.key);
    o.lines.push_back(g);
  }
  o.panel = file;
  o.window_number = w->number;
  o.ident = po.ident;
  o.gauge_dirs = po.gauge_dirs;
  if (po.window) o.panel_args = {"--window", std::to_string(*po.window)};
  if (po.ident) o.panel_args = {"--ident", *po.ident};
}

int live(const Parsed& p) {
  host::live::LiveOptions o;
  const std::string& file = p.operands[0];
  if (is_folder(file)) throw FileError("cannot open '" + file + "': it is a directory");
  if (!file_exists(file)) throw FileError("cannot open '" + file + "': no such file");
  if (host::is_panel_config_path(file)) find_panel_modules(file, panel_options(p), o);
  else refuse_panel_options(p);
  o.sets = parse_sets(p);
  if (const std::string* events = p.value("--events")) {
    if (!file_exists(*events)) throw FileError("cannot open the event map '" + *events + "': no such file");
    o.events = *events;
  } else {
    o.events = default_event_map();
  }
  o.presets = p.has("--presets") ? *p.value("--presets") : default_presets();
  if (const std::string* log = p.value("--log")) o.log = *log;
  if (p.has("--zoom")) {
    o.zoom = static_cast<int>(parse_int(*p.value("--zoom"), "--zoom"));
    if (o.zoom < 1 || o.zoom > 4) throw UsageError("--zoom takes 1, 2, 3 or 4");
  }
  o.watchdog_ms = live_timeout_ms(p, !o.panel.empty());
  if (o.panel.empty()) o.modules.push_back(file);
  return host::live::run_live(o);
}

// The window's process, as the live window hands the scene process a handle of it.
HANDLE window_process_of(const Parsed& p) {
  if (!p.has("--window-process")) throw UsageError("__live-scene takes the window's process: --window-process HANDLE");
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(parse_int(*p.value("--window-process"), "--window-process")));
}

int live_scene(const Parsed& p) {
  if (!host::is_panel_config_path(p.operands[0]))
    return host::live::serve_scene(host::live::module_scene(p.operands), watchdog_of(p), window_process_of(p));
  if (p.operands.size() != 1) throw UsageError("__live-scene takes one panel file");
  host::PanelOptions po = panel_options(p);
  po.leave_out = p.values("--leave-out");
  const std::string panel = p.operands[0];
  return host::live::serve_scene(
      [&](const host::live::BrokenGauge& broken) { return host::live::open_panel_scene(panel, po, broken); },
      watchdog_of(p), window_process_of(p));
}

const Option kOptions[] = {
    kPanelOptions[0],
    kPanelOptions[1],
    kPanelOptions[2],
    {"--set", "TOKEN=VALUE", "start host variable TOKEN at VALUE (unset variables are 0)", true},
    {"--events", "MAP", "the event map that says what each command event does (default zel.events beside gaugehost)"},
    {"--presets", "FILE", "where named sets of values are saved and loaded (default presets.txt in the folder gaugehost of the user's settings, %APPDATA%)"},
    {"--log", "FILE", "write every line the window reports to FILE: its messages, what lies under the pointer, where each gauge and the picture stand (standard output gets the messages alone)"},
    {"--zoom", "N", "enlarge the window's picture N times, 1 to 4 (Ctrl+1 to Ctrl+4 in the window)"},
    {"--timeout", "SECONDS", "module code that runs longer than this counts as hung (default 2; in a panel window 0.5, so that a gauge that hangs holds the others' frames for half a second at most)"},
};

const Option kSceneOptions[] = {
    {"--watchdog", "MS", "module code that runs longer counts as hung"},
    {"--window-process", "HANDLE", "the window's process, a handle inherited from it, to hand it the picture"},
    kPanelOptions[0],
    kPanelOptions[1],
    kPanelOptions[2],
    {"--leave-out", "KEY", "(panel files) leave out the gauge of line KEY", true},
};

}  // namespace

const CommandSpec live_spec{
    "live", "FILE.gau|PANEL.cfg",
    "opens a window showing the gauge, or every gauge of a panel window, at about 18 frames a second: a click sends "
    "the event of the gauge under the pointer, which the event map turns into variable changes; a pane lists the "
    "variables the gauges read, to type, step and sweep; a module, the panel file or its background reloads when its "
    "file changes. In a panel window, Ctrl+E switches to arrange mode, where gauges are dragged, resized and nudged, and "
    "Ctrl+S writes their changed gaugeNN= lines back into the panel file, every other byte kept. Exit status 3 where a "
    "module crashed, hung, did not load or broke the host's contract during the run.",
    kOptions, live};

// live_scene reads operands[0] without a test, so the command must not be reached with no operand.
const CommandSpec live_scene_spec{"__live-scene", "FILE.gau...|PANEL.cfg", "runs the modules of a live window", kSceneOptions,
                                  live_scene, false, true, 1, 64};

}  // namespace zel::cli
