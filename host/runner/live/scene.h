// What `gaugehost live` shows: a scene is a set of gauges placed in one picture. It updates and
// draws them all at each frame, tells where each gauge stands and the mouse list it registered
// (the window resolves clicks and hovering from them), and knows every host variable its gauges
// read. The window does not know how many gauges a scene holds.
//
// A scene runs module code, so `live` keeps it in a process of its own (scene_process.h): a
// module that crashes ends that process, never the window; a gauge hung in its own module's code
// is given up there (its session given_up) and left out of every later frame, and one hung
// anywhere else ends the process too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gauge_records.h"
#include "image.h"
#include "panel_host.h"
#include "panel_window.h"
#include "supervisor.h"

namespace zel::host::live {

struct PlacedGauge {
  int source = 0;      // the module argument, or the gauge line in the panel window's list, it came from
  std::string module;  // the file it was loaded from
  std::string name;    // the gauge name in its header; in a panel, the module the line names
  std::string key;     // in a panel, its line's key ("gauge05"); else empty
  GaugeFrame frame;    // its rectangle in the scene's picture, and its own size
  // Its registered mouse list as the module declared it, end-of-list entry included (empty
  // where none is registered). The window rebuilds the MouseMap from it.
  std::vector<stored::MouseRect> mouse_list;
  std::vector<uint32_t> reads;  // the host variables its records name, sorted (token 0 left out)
};

class Scene {
 public:
  virtual ~Scene() = default;
  virtual const std::vector<PlacedGauge>& gauges() const = 0;
  // Every host variable token the gauges' records name (token 0, no variable, left out), sorted.
  virtual std::vector<uint32_t> tokens() const = 0;
  virtual void set_variable(uint32_t token, double value) = 0;
  // Places the gauge of `source` at x, y, width by height (arrange mode); the next frame sends
  // the whole picture. A scene whose gauge cannot move ignores it.
  virtual void place(int source, int x, int y, int width, int height) { (void)source, (void)x, (void)y, (void)width, (void)height; }
  // Updates, generates and draws every gauge, then composes the picture.
  virtual void frame() = 0;
  virtual const Image& picture() const = 0;
  // The parts of the picture that the last frame() changed, each a box around the pixels that
  // came out otherwise in one gauge's rectangle: none, some, or the whole picture.
  struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
  };
  virtual std::vector<Box> changed() const = 0;
  // Breaches of the host's contract since the last call, each with the gauge's index.
  virtual std::vector<std::pair<int, std::string>> take_violations() = 0;
};

// A scene of one gauge module at (0, 0), installed and initialised. Throws HostError where the
// module cannot be loaded.
std::unique_ptr<Scene> open_gauge_scene(const std::string& module);

// A scene of a panel window: every gauge of the window PanelOptions chooses, placed and scaled
// as `gaugehost panel` draws them, installed and initialised; the gauges of options.leave_out
// left out. A gauge whose module is not found or does not load is left out too and told to
// `broken` (its index in the window's list of gauges, and why). Throws HostError where the panel
// itself cannot be laid out (its file, window or background).
using BrokenGauge = std::function<void(int source, const std::string& why)>;
std::unique_ptr<Scene> open_panel_scene(const std::string& panel, PanelOptions options, const BrokenGauge& broken);

// What every scene does with each of its gauges: the lifecycle routines, each under Running
// with the gauge's source; and the mouse list an installed gauge registered (empty: none).
void install_gauge(Session& s, int source);  // gauge_install, gauge_initialize
void frame_gauge(Session& s, int source);    // gauge_update, gauge_generate, gauge_draw
std::vector<stored::MouseRect> registered_mouse_list(const Session& s);

// Marks the gauge of the scene (by its source) whose module code runs while it lives, for the
// supervisor's fault reports; the session marks each routine it runs itself.
class Running : host::Running {
 public:
  explicit Running(int gauge) : host::Running(nullptr, nullptr, gauge) {}
};

}  // namespace zel::host::live
