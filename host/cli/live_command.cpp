#include <windows.h>

#include <cstdio>

#include "commands.h"
#include "live_window.h"
#include "scene_process.h"
#include "session.h"

namespace zel::cli {
namespace {

uint32_t parse_token(const std::string& s) {
  const long token = parse_int(s, "token");
  if (token < 0) throw UsageError("token " + s + " is negative");
  return static_cast<uint32_t>(token);
}

// The event map installed beside gaugehost.exe.
std::string default_event_map() {
  char exe[MAX_PATH * 2] = {};
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string path = exe;
  const size_t slash = path.find_last_of("\\/");
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "zel.events";
  return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : path;
}

}  // namespace

int live_command(const Args& args) {
  host::live::LiveOptions o;
  std::string file, events;
  bool scene_server = false, events_given = false;
  std::vector<std::string> server_modules;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](const char* opt) -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(std::string(opt) + " needs a value");
      return args[++i];
    };
    if (a == "--scene-server") {
      scene_server = true;
    } else if (a == "--watchdog") {
      const long ms = parse_int(next("--watchdog"), "watchdog");
      if (ms < 100 || ms > 600000) throw UsageError("--watchdog takes milliseconds from 100 to 600000");
      o.watchdog_ms = static_cast<unsigned>(ms);
    } else if (a == "--set") {
      const std::string& kv = next("--set");
      const auto eq = kv.find('=');
      if (eq == std::string::npos) throw UsageError("--set takes TOKEN=VALUE, not '" + kv + "'");
      o.sets.push_back({parse_token(kv.substr(0, eq)), parse_double(kv.substr(eq + 1), "value")});
    } else if (a == "--events") {
      events = next("--events");
      events_given = true;
    } else if (a == "--presets") {
      o.presets = next("--presets");
    } else if (a == "--zoom") {
      o.zoom = static_cast<int>(parse_int(next("--zoom"), "zoom"));
      if (o.zoom < 1 || o.zoom > 4) throw UsageError("--zoom takes 1, 2, 3 or 4");
    } else if (a == "--window" || a == "--gauges") {
      next(a.c_str());
      throw UsageError(a + " goes with a panel configuration, which live does not show yet");
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option '" + a + "'");
    } else if (scene_server) {
      server_modules.push_back(a);
    } else if (file.empty()) {
      file = a;
    } else {
      throw UsageError("more than one module file given");
    }
  }
  if (scene_server) return host::live::serve_scene(server_modules, o.watchdog_ms);
  if (file.empty()) throw UsageError("live needs a module file");
  if (file.size() > 4 && file.ends_with(".cfg"))
    throw UsageError("'" + file + "' is a panel configuration; live shows one module file for now");
  if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES)
    throw host::HostError("cannot open '" + file + "': no such file, or it cannot be read");
  if (events_given && GetFileAttributesA(events.c_str()) == INVALID_FILE_ATTRIBUTES)
    throw host::HostError("cannot open the event map '" + events + "'");
  o.events = events_given ? events : default_event_map();
  o.modules.push_back(file);
  return host::live::run_live(o);
}

}  // namespace zel::cli
