// The stand-in panel system for a whole panel window: every gauge the window lists, each in its
// own module loaded at once with the others (wherever the loader puts it), all lent the one
// services table; installed, updated and drawn over the window's background, and each click
// routed to the gauge under the pointer.
//
// Each placed gauge is driven through its own Session, which keeps every check of the
// single-gauge host for that gauge. A module file placed again (the same gauge, or another of
// its gauges) is loaded from a byte copy of the file under another name, so that every
// placement has records and host variable bindings of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "overlay.h"
#include "panel_config.h"
#include "panel_window.h"
#include "session.h"

namespace zel::host {

struct PlacedGauge {
  const PanelGaugeLine* line;  // in the host's PanelConfig
  std::string file;            // the module file it names
  GaugeFrame frame;            // of no size for a gauge placed unseen
  std::unique_ptr<Session> session;
  GaugeLayer layer;  // how it is laid at another size than its own, kept from frame to frame
};

// Byte copies of module files for their placements after the first, in a folder of its own
// (gaugehost-copies\PID-N under the temporary folder), removed with the object; a folder left
// by a process that ended without removing it (one that was killed) goes at the next panel
// opened.
class ModuleCopies {
 public:
  ModuleCopies() = default;
  ModuleCopies(const ModuleCopies&) = delete;
  ModuleCopies& operator=(const ModuleCopies&) = delete;
  ~ModuleCopies();
  // A copy of `file` whose base name no other file loaded has; throws HostError.
  std::string copy(const std::string& file);
  // Removes the folders of copies that processes no longer running left behind.
  void remove_stale();
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::vector<std::string> files_;
};

// What a point of the window holds.
struct PanelHit {
  const PlacedGauge* gauge = nullptr;  // the topmost gauge there; null: none
  int gauge_x = 0, gauge_y = 0;        // the point in the gauge's own pixels
  uint32_t event_id = 0;               // the event a click there sends
  uint32_t help_id = 0;
};

struct PanelOptions {
  std::vector<std::string> gauge_dirs;  // searched in turn for NAME.gau, then the panel's folder
  std::optional<int> window;            // WindowNN; with neither, the first window
  std::optional<std::string> ident;
  SessionOptions session;

  // ---- for gaugehost live, whose window goes on without a module that broke ----
  std::vector<std::string> leave_out;  // gauge line keys ("gauge05") not loaded
};

// The panel cannot be shown because of what one of its lines says: the message begins
// "PANEL:LINE: "; `line` is that line.
struct PanelLineError : HostError {
  PanelLineError(const std::string& what, int line) : HostError(what), line(line) {}
  int line;
};

class PanelHost {
 public:
  // Reads the panel file, loads the window's background and every gauge module it lists, each
  // serving the gauge its line names. Throws PanelLineError ("PANEL:LINE: ...") for a problem
  // in the window's section, a module or bitmap not found, a module that does not load, a gauge
  // name the module does not hold, or a second placement of a module that cannot be loaded
  // twice (it has no relocations); HostError for a file it cannot read, that holds no panel
  // or no such window.
  static std::unique_ptr<PanelHost> open(const std::string& panel_path, const PanelOptions& options);

  const PanelConfig& config() const { return config_; }
  const PanelWindow& window() const { return *window_; }
  // What the choice of the window leaves to say (two windows with the ident asked for); empty if nothing.
  const std::string& window_note() const { return window_note_; }
  std::vector<PlacedGauge>& gauges() { return gauges_; }
  const std::vector<PlacedGauge>& gauges() const { return gauges_; }
  int width() const { return background_.width(); }
  int height() const { return background_.height(); }

  // A host variable, for every gauge of the window.
  void set_variable(uint32_t token, double value);
  // Every gauge: install, initialize (once each).
  void install();
  // Every gauge: update, generate, draw; then the window is composed.
  void frame();
  // Every gauge: kill.
  void kill();

  // The window as composed at the last frame(): the background stretched to the design size,
  // each gauge laid over it in list order.
  const Image& picture() const { return picture_; }
  // Outlines every gauge's click and help areas over `image`, the window `scale` times its
  // design size, and labels them (host/core/overlay.h); `image` may grow to hold the labels.
  void draw_overlay(Image& image, double scale = 1) const;
  // Where draw_overlay sets the labels.
  OverlayLayout overlay_layout(const Image& image, double scale = 1) const;

  PanelHit at(int x, int y) const;
  // The click at window point (x, y): sent to the gauge there.
  PanelHit click(int x, int y);

  // Every breach of the host's contract, prefixed with the gauge's line in the panel file.
  std::vector<std::string> violations() const;

  // ---- for gaugehost live, which runs each gauge's routines itself, one at a time ----
  // Composes the parts of the window that the `changed` gauges cover (by index; the gauges
  // that overlap them are laid again too) from each gauge's last draw, as frame() composes the
  // whole window. The picture comes out as frame() would leave it.
  void compose_changed(const std::vector<bool>& changed);
  // Composes the whole window again from each gauge's last draw, as after a gauge is moved.
  void recompose() { compose(); }

 private:
  PanelHost() = default;
  void compose(const std::vector<bool>* redo = nullptr);  // redo: only these gauges, over what lies there

  PanelConfig config_;
  const PanelWindow* window_ = nullptr;
  std::string window_note_;
  Image background_;  // stretched to the window's design size
  ModuleCopies copies_;  // before the gauges, so that their modules are unloaded first
  std::vector<PlacedGauge> gauges_;
  std::vector<std::pair<uint32_t, double>> variables_;
  Image picture_;
};

}  // namespace zel::host
