// gaugehost live: the gauge in a window, and the hidden command that runs its scene (the module
// code) in a process of its own.
#include <windows.h>

#include "commands.h"
#include "files.h"
#include "live_window.h"
#include "scene_process.h"

namespace zel::cli {
namespace {

// The event map installed beside gaugehost.exe; empty where there is none.
std::string default_event_map() {
  wchar_t exe[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH * 2);
  std::string path = narrow(exe);
  const size_t slash = path.find_last_of("\\/");
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "zel.events";
  return file_exists(path) ? path : std::string();
}

unsigned watchdog_of(const Parsed& p) {
  if (!p.has("--watchdog")) return 2000;
  const long ms = parse_int(*p.value("--watchdog"), "--watchdog");
  if (ms < 100 || ms > 600000) throw UsageError("--watchdog takes milliseconds from 100 to 600000");
  return static_cast<unsigned>(ms);
}

int live(const Parsed& p) {
  host::live::LiveOptions o;
  const std::string& file = p.operands[0];
  if (file.ends_with(".cfg") || file.ends_with(".CFG"))
    throw UsageError("'" + file + "' is a panel configuration; live shows one module file for now");
  if (is_folder(file)) throw FileError("cannot open '" + file + "': it is a directory");
  if (!file_exists(file)) throw FileError("cannot open '" + file + "': no such file");
  o.sets = parse_sets(p);
  if (const std::string* events = p.value("--events")) {
    if (!file_exists(*events)) throw FileError("cannot open the event map '" + *events + "': no such file");
    o.events = *events;
  } else {
    o.events = default_event_map();
  }
  if (const std::string* presets = p.value("--presets")) o.presets = *presets;
  if (p.has("--zoom")) {
    o.zoom = static_cast<int>(parse_int(*p.value("--zoom"), "--zoom"));
    if (o.zoom < 1 || o.zoom > 4) throw UsageError("--zoom takes 1, 2, 3 or 4");
  }
  o.watchdog_ms = watchdog_of(p);
  o.modules.push_back(file);
  return host::live::run_live(o);
}

int live_scene(const Parsed& p) { return host::live::serve_scene(p.operands, watchdog_of(p)); }

constexpr Option kOptions[] = {
    {"--set", "TOKEN=VALUE", "start host variable TOKEN at VALUE (unset variables are 0)", true},
    {"--events", "MAP", "the event map that says what each command event does (default zel.events beside gaugehost)"},
    {"--presets", "FILE", "where named sets of values are saved and loaded (default gaugehost-presets.txt)"},
    {"--zoom", "N", "enlarge the window's picture N times, 1 to 4 (Ctrl+1 to Ctrl+4 in the window)"},
    {"--watchdog", "MS", "module code that runs longer than MS milliseconds counts as hung (default 2000)"},
};

constexpr Option kSceneOptions[] = {
    {"--watchdog", "MS", "module code that runs longer counts as hung"},
};

}  // namespace

const CommandSpec live_spec{
    "live", "FILE.gau",
    "opens a window showing the gauge at about 18 frames a second: a click sends its event, which the event "
    "map turns into variable changes; a pane lists the variables the gauge reads, to type, step and sweep; the "
    "module reloads when its file changes. Exit status 3 where a module crashed, hung, did not load or broke "
    "the host's contract during the run.",
    kOptions, live};

const CommandSpec live_scene_spec{"__live-scene", "FILE.gau...", "runs the modules of a live window", kSceneOptions,
                                  live_scene, false, true, 1, 64};

}  // namespace zel::cli
