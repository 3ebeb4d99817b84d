// What `gaugehost live` shows: a scene is a set of gauges placed in one picture. It updates and
// draws them all at each frame, says what lies under a point of the picture, and knows every
// host variable its gauges read. The window does not know how many gauges a scene holds.
//
// A scene runs module code, so `live` keeps it in a process of its own (scene_process.h): a
// module that crashes or hangs ends that process, never the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gauge_records.h"
#include "image.h"

namespace zel::host::live {

struct PlacedGauge {
  std::string module;  // the file it was loaded from
  std::string name;    // the gauge name in its header
  int x = 0, y = 0, width = 0, height = 0;  // its rectangle in the scene's picture
  // Its registered mouse list as the module declared it, end-of-list entry included (empty
  // where none is registered). The window rebuilds the MouseMap from it.
  std::vector<stored::MouseRect> mouse_list;
};

class Scene {
 public:
  virtual ~Scene() = default;
  virtual const std::vector<PlacedGauge>& gauges() const = 0;
  // Every host variable token the gauges' records name (token 0, no variable, left out), sorted.
  virtual std::vector<uint32_t> tokens() const = 0;
  virtual void set_variable(uint32_t token, double value) = 0;
  // Updates, generates and draws every gauge, then composes the picture.
  virtual void frame() = 0;
  virtual const Image& picture() const = 0;
  // The click at (x, y) of the picture, given to the gauge under it: the event it sends, or 0.
  virtual uint32_t click(int x, int y) = 0;
  // Breaches of the host's contract since the last call, each with the gauge's index.
  virtual std::vector<std::pair<int, std::string>> take_violations() = 0;
};

// A scene of one gauge module at (0, 0), installed and initialised. Throws HostError where the
// module cannot be loaded.
std::unique_ptr<Scene> open_gauge_scene(const std::string& module);

// The module code running now, for the fault reports of the scene process: a scene sets it
// around every lifecycle routine it runs. `serial` moves on each time, so that a watchdog can
// tell a routine that does not return from one that is called often.
struct RunningCode {
  std::atomic<int> gauge{-1};
  std::atomic<const char*> routine{nullptr};
  std::atomic<uint32_t> serial{0};
};
RunningCode& running_code();

// Sets running_code() for the life of the object.
class Running {
 public:
  Running(int gauge, const char* routine);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

}  // namespace zel::host::live
