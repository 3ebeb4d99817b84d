#include "live_window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>

#include "errors.h"
#include "event_map.h"
#include "exit_status.h"
#include "known_names.h"
#include "live_state.h"
#include "overlay.h"
#include "panel_arrange.h"
#include "scene_process.h"
#include "session.h"

namespace zel::host::live {
namespace {

constexpr UINT kWake = WM_APP + 1;
constexpr UINT_PTR kTickTimer = 1;
constexpr DWORD kFileCheckMs = 250;   // how often module files are looked at and a sweep's row shown again
constexpr int kRow = 16;
constexpr int kPaneWidth = 360;
constexpr int kValueColumn = 210;  // where the pane's values stand, from its left edge
constexpr uint32_t kBackground = 0x00202226u;  // the window's background, a pixel of its buffer
constexpr COLORREF kPaneColour = RGB(kBackground >> 16 & 0xFF, kBackground >> 8 & 0xFF, kBackground & 0xFF);
constexpr int kGap = 8;
constexpr size_t kMessageLines = 5;      // shown at once; Page Up and Page Down scroll the rest
constexpr size_t kKeptMessages = 5000;   // beyond that the oldest that is not a fault goes
constexpr int kHandle = 3;          // half the side of a corner handle, in screen pixels
constexpr int kSnapPixels = 6;      // how near an edge snaps, in screen pixels
constexpr const char* kKeys =
    "Up/Down select   Left/Right, wheel: step (Shift x10)   Space: sweep   Ctrl+1..4: zoom   Ctrl+O: click map   "
    "Ctrl+P: PNG   Ctrl+E: arrange   Ctrl+S: save   Ctrl+Q: quit";
constexpr const char* kArrangeKeys =
    "ARRANGE  drag: move   corner: resize (Shift: keep ratio, Ctrl: no snap)   arrows: nudge (Shift x10)   Tab: next"
    "   Ctrl+Z/Y: undo/redo   Ctrl+S: save   Ctrl+E: done";

// A value as the scene reads it back: every digit of the double.
std::string value_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::optional<EventMap> read_events(const std::string& path, std::vector<std::string>& said) {
  if (path.empty()) {
    said.push_back("no event map: events are shown, not applied");
    return std::nullopt;
  }
  try {
    return EventMap::read(path);
  } catch (const FormatError& e) {
    said.push_back(std::string(e.what()) + "; events are shown, not applied");
    return std::nullopt;
  }
}

// Takes either kind of slash; a path without one is returned whole.
std::string file_name(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A missing file is the default stamp, so two looks at a missing file compare equal; check_files
// therefore asks for `exists` as well.
struct FileStamp {
  bool exists = false;
  uint64_t size = 0, written = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stamp_of(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return {};
  return {true, (uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow,
          (uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime};
}

// A module the window shows: the file it watches, and the copy the scene process loads, so
// that a build can replace the file while the module is loaded.
struct Module {
  std::string path;
  std::string key;     // in a panel, its gauge line's key
  std::string copy;
  FileStamp loaded;    // the file as it was copied
  FileStamp seen;      // as last looked at; a change waits one look to settle
  std::string broken;  // why it is not in the scene, until the file changes
  std::string mark;    // the same in a word or two, as its place in the picture shows it
  bool violated = false;  // it broke the host's contract since it was loaded
  std::optional<GaugeBox> box;  // where it stood when it last ran, for its mark
};

class LiveWindow {
 public:
  explicit LiveWindow(const LiveOptions& o)
      : options_(o), zoom_(o.zoom), state_(read_events(o.events, said_), o.presets) {
    if (!o.log.empty() && !(log_ = std::fopen(o.log.c_str(), "w")))
      said_.push_back("cannot write the log '" + o.log + "'; the window goes on without it");
    for (size_t i = 0; i < o.modules.size(); ++i) {
      Module m;
      m.path = o.modules[i];
      if (i < o.keys.size()) m.key = o.keys[i];
      modules_.push_back(std::move(m));
    }
    for (auto [t, v] : o.sets) state_.set(t, v);
    apply(state_.take());
    for (const std::string& m : said_) message(m);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    copies_ = std::string(temp) + "gaugehost-live-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(copies_.c_str(), nullptr);
    if (panel()) {
      panel_files_.push_back({o.panel, stamp_of(o.panel), stamp_of(o.panel)});
      try {
        const PanelConfig cfg = read_panel_config(o.panel);
        const std::string bg = window_background_path(cfg, panel_window(cfg));
        panel_files_.push_back({bg, stamp_of(bg), stamp_of(bg)});
      } catch (const FormatError&) {
        // It read a moment ago; a change since is seen at the next look.
      }
    }
  }

  ~LiveWindow() {
    scene_.reset();
    for (const std::string& f : made_files_) DeleteFileA(f.c_str());
    for (auto it = made_dirs_.rbegin(); it != made_dirs_.rend(); ++it) RemoveDirectoryA(it->c_str());
    RemoveDirectoryA(copies_.c_str());
    if (buffer_) DeleteObject(buffer_);
    if (log_) std::fclose(log_);
  }

  int run();

 private:
  struct Said {  // a message of the run
    std::string text;
    bool fault = false;
  };
  static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);

  void start_scene();
  void on_messages();
  void on_tick();
  void check_files();
  void sweep();
  // Sends the values that changed to the scene and shows the messages and the zoom; `show`:
  // draws the pane again now (a sweep shows its values a few times a second).
  void apply(const LiveChanges& changes, bool show = true);
  void send_value(uint32_t token, double v);
  static std::string sweep_line(uint32_t token, const LiveSweep& w);
  // Everything is drawn again at the next paint; otherwise a paint draws the picture alone.
  void refresh();
  // The pane and the lines under the picture are drawn again, the picture left as it is.
  void refresh_text();
  void refresh_values();
  RECT values_rect() const;
  // A pane row's background: the selected row, a row the gauge under the pointer reads, or none.
  COLORREF row_colour(size_t row) const;
  std::string value_column(uint32_t token) const;  // its value, and its sweep where it has one
  // A part of the picture the scene sent, in client pixels: converted at the next paint.
  void picture_changed(const RECT& r);
  void hover(int x, int y);
  void message(const std::string& text, bool fault = false);
  // Where module `m`'s mark goes in the picture, if it has a place.
  std::optional<GaugeBox> mark_box(size_t m) const;
  void paint_faults(HDC dc);
  // The messages wrapped to `width` pixels, oldest first, each line with whether it is a fault's.
  const std::vector<Said>& wrapped_messages(HDC dc, int width) const;
  // A line of what the window shows, for scripts and tests: to the --log file alone.
  void log_line(const std::string& s);
  // Ends the run, unless gauges stand arranged and not saved: then the first request says so
  // and a second one quits.
  void quit();
  // Arrange mode.
  void toggle_arrange();
  void arrange_ready();
  void placed();  // the arrangement changed: the scene, the hit tests and the view follow it
  // Ctrl+S: the changed gauge lines written into the panel file. Returns whether it saved.
  bool save_panel();
  // The panel file or its window's background changed on disk: read again, shown again.
  void reload_panel();
  // The window shown, in the panel file as it reads now: by its ident= where one chose it.
  const PanelWindow& panel_window(const PanelConfig& cfg) const {
    return select_window(cfg, options_.ident ? std::nullopt : std::optional(options_.window_number), options_.ident);
  }
  // The panel file as it reads now, with the window's gauge lines and their modules.
  void apply_panel(const PanelConfig& cfg, const PanelWindow& w);
  void arrange_down(int x, int y);
  void arrange_drag(int x, int y, bool shift, bool ctrl);
  void arrange_up();
  bool arrange_key(WPARAM key, bool ctrl, bool shift);
  std::string arrange_status() const;
  void paint_arrangement(HDC dc);
  void paint_stale(HDC dc);
  // The picture as shown: with the click map over it while the overlay is on.
  const Image& shown_picture();
  void paint_hover(HDC dc);
  // Ctrl+P: the picture as a PNG file, and the command line that draws it.
  void write_picture();
  std::pair<int, int> cut_to_{0, 0};  // the client size the screen held the window to, when it did
  // Marks the gauge's module out until its file changes; `after` ends the log's message.
  void fault(int gauge, const std::string& text, const std::string& after = "unloaded until its file changes");
  void layout();
  void paint(HDC dc, const RECT& area);
  int picture_width() const { return std::max(picture_.empty() ? 320 : picture_.width() * zoom_, 200); }
  int picture_height() const { return picture_.empty() ? 120 : picture_.height() * zoom_; }
  // Beside the picture; where the screen cuts the window off before the pane, at the right edge
  // of what is seen, over the picture, so that the pane stays in sight at any zoom.
  int pane_left() const {
    const int beside = picture_width() + kGap;
    return cut_to_.first > 0 && beside + kPaneWidth > cut_to_.first ? std::max(0, cut_to_.first - kPaneWidth) : beside;
  }
  // Where the picture is seen: left of the pane where the pane lies over it.
  int picture_seen_width() const { return std::min(picture_width(), pane_left() - 2); }
  bool on_picture(int x, int y) const { return x >= 0 && y >= 0 && x < picture_seen_width() && y < picture_height(); }
  int row_at(int x, int y) const;
  bool panel() const { return !options_.panel.empty(); }

  LiveOptions options_;
  HWND window_ = nullptr;
  int zoom_ = 1;
  std::vector<Module> modules_;
  std::string copies_;
  std::vector<std::string> made_files_, made_dirs_;
  unsigned generation_ = 0;
  std::vector<std::string> said_;  // what reading the event map said
  LiveState state_;

  std::unique_ptr<SceneProcess> scene_;
  std::vector<int> scene_modules_;  // indices into modules_ of the scene's modules
  bool ready_ = false;
  bool text_dirty_ = true;
  bool pane_dirty_ = false;
  bool values_dirty_ = false;  // only the value column of the pane (a sweep moving)
  RECT picture_due_{};
  DWORD last_file_check_ = 0;
  struct Loading {  // a gauge the scene told of, until it is ready
    int module = -1;
    PlacedGauge placed;
  };
  std::vector<Loading> loading_;
  std::vector<uint32_t> loading_tokens_;
  std::vector<LiveGauge> gauges_;  // the scene's gauges, once it is ready
  Image picture_;
  std::string fault_seen_;  // a fault line that came before the process ended

  std::string input_;
  std::string status_;
  std::deque<Said> messages_;
  // The messages wrapped to the window's width, kept until a message comes or the width changes
  // (measuring every line's text at every paint would cost the most of a paint).
  uint64_t messages_serial_ = 0;
  mutable std::vector<Said> wrapped_;
  mutable uint64_t wrapped_serial_ = ~uint64_t{0};
  mutable int wrapped_width_ = -1;
  int scroll_ = 0;  // message lines scrolled back from the newest
  int exit_status_ = zel::status(Exit::Ok);
  FILE* log_ = nullptr;

  bool arrange_ = false;
  Arrangement arrangement_;
  std::vector<int> sources_;  // of each of gauges_: its line's index in the window's list
  struct Drag {
    bool on = false;
    Handle handle = Handle::Move;
    int x = 0, y = 0;  // where it started, in client pixels
  } drag_;
  std::vector<Guide> guides_;

  struct Watched {  // the panel file, and its window's background
    std::string path;
    FileStamp loaded, seen;
  };
  std::vector<Watched> panel_files_;
  std::string stale_;          // why the layout on screen is no longer the file's
  bool disk_pending_ = false;  // the file changed while gauges stood arranged and not saved
  bool quit_asked_ = false;

  bool overlay_ = false;       // the click map shown over the picture
  Image overlaid_;             // the picture with the click map, while it is shown
  bool overlaid_due_ = true;   // the picture changed since it was drawn
  std::vector<OverlayLegendRow> legend_;  // what the numbered boxes of the click map name
  LivePoint hover_{};          // what the pointer is over
  int pictures_written_ = 0;

  HBITMAP buffer_ = nullptr;
  // Points into the memory of buffer_ and is gone with it; paint replaces both together.
  uint32_t* buffer_bits_ = nullptr;
  int buffer_w_ = 0, buffer_h_ = 0;
  int client_w_ = 0, client_h_ = 0;
};

// How the window names a gauge: a panel's by its line and module, a module's by its gauge name.
std::string label(const PlacedGauge& g) { return g.key.empty() ? g.name : g.key + " " + g.name; }

void LiveWindow::log_line(const std::string& s) {
  if (!log_) return;
  std::fprintf(log_, "live: %s\n", s.c_str());
  std::fflush(log_);
}

void LiveWindow::message(const std::string& text, bool fault) {
  // Standard output carries the messages alone, for a script to read; flushed line by line.
  std::printf("live: %s\n", text.c_str());
  std::fflush(stdout);
  log_line(text);
  messages_.push_back({text, fault});
  ++messages_serial_;
  if (messages_.size() > kKeptMessages) {
    auto old = std::find_if(messages_.begin(), messages_.end(), [](const Said& m) { return !m.fault; });
    messages_.erase(old == messages_.end() ? messages_.begin() : old);
  }
  refresh();
}

void LiveWindow::send_value(uint32_t token, double v) {
  if (scene_) scene_->send("set " + std::to_string(token) + " " + value_text(v));
}

std::string LiveWindow::sweep_line(uint32_t token, const LiveSweep& w) {
  return "sweep " + std::to_string(token) + " " + value_text(w.from) + " " + value_text(w.to) + " " +
         std::to_string(w.start_ms);
}

void LiveWindow::apply(const LiveChanges& changes, bool show) {
  // Every value of the batch in one write to the scene process.
  std::string lines;
  for (auto [t, v] : changes.values) lines += (lines.empty() ? "" : "\n") + ("set " + std::to_string(t) + " " + value_text(v));
  for (const auto& [t, w] : changes.sweeps) lines += (lines.empty() ? "" : "\n") + sweep_line(t, w);
  if (scene_ && !lines.empty()) scene_->send(lines);
  for (const std::string& m : changes.messages) message(m);
  if (changes.zoom) {
    zoom_ = *changes.zoom;
    layout();
  }
  if (show) refresh();
}

void LiveWindow::refresh() {
  text_dirty_ = true;
  if (window_) InvalidateRect(window_, nullptr, FALSE);
}

// The value column of the pane alone: what a sweep moves 4 times a second, without measuring
// and drawing every other text of the window again.
RECT LiveWindow::values_rect() const {
  const int rows = std::max<int>(static_cast<int>(state_.tokens().size()), 1);
  return {pane_left() + kValueColumn - 2, kRow + 4, std::max(client_w_, pane_left() + kPaneWidth), kRow + 4 + rows * kRow};
}

COLORREF LiveWindow::row_colour(size_t row) const {
  const std::vector<uint32_t>& tokens = state_.tokens();
  if (static_cast<int>(row) == state_.selected()) return RGB(52, 60, 84);
  if (row < tokens.size() && hover_.gauge &&
      std::binary_search(hover_.gauge->reads.begin(), hover_.gauge->reads.end(), tokens[row]))
    return RGB(40, 70, 48);
  return kPaneColour;
}

std::string LiveWindow::value_column(uint32_t token) const {
  std::string value = live_number(state_.value(token));
  if (const LiveSweep* s = state_.sweep(token)) value += "  (sweep " + live_number(s->from) + ":" + live_number(s->to) + ")";
  return value;
}

void LiveWindow::refresh_values() {
  values_dirty_ = true;
  if (!window_) return;
  const RECT r = values_rect();
  InvalidateRect(window_, &r, FALSE);
}

void LiveWindow::refresh_text() {
  pane_dirty_ = true;
  if (!window_) return;
  const RECT right{std::min(picture_.width() * zoom_, picture_seen_width()), 0, client_w_, client_h_};
  const RECT below{0, picture_.height() * zoom_, client_w_, client_h_};
  InvalidateRect(window_, &right, FALSE);
  InvalidateRect(window_, &below, FALSE);
}

void LiveWindow::picture_changed(const RECT& r) {
  overlaid_due_ = true;
  UnionRect(&picture_due_, &picture_due_, &r);
  InvalidateRect(window_, &r, FALSE);
}

void LiveWindow::start_scene() {
  scene_.reset();
  ready_ = false;
  loading_.clear();
  loading_tokens_.clear();
  gauges_.clear();
  hover_ = {};
  overlaid_due_ = true;
  sources_.clear();
  drag_.on = false;
  guides_.clear();
  state_.set_tokens({});
  fault_seen_.clear();
  scene_modules_.clear();
  // A fresh folder for each load, so that the copies keep the modules' own file names.
  const std::string dir = copies_ + "\\" + std::to_string(++generation_);
  CreateDirectoryA(dir.c_str(), nullptr);
  made_dirs_.push_back(dir);
  std::vector<std::string> args, left_out;
  for (size_t i = 0; i < modules_.size(); ++i) {
    Module& m = modules_[i];
    // In a panel, a gauge's source is its place in the window's list, whether it is loaded or not.
    if (panel()) scene_modules_.push_back(static_cast<int>(i));
    if (m.broken.empty()) {
      const std::string copy = dir + "\\" + file_name(m.path);
      m.loaded = m.seen = stamp_of(m.path);
      if (CopyFileA(m.path.c_str(), copy.c_str(), FALSE)) {
        made_files_.push_back(copy);
        m.copy = copy;
        if (!panel()) scene_modules_.push_back(static_cast<int>(i));
        if (!panel()) args.push_back(copy);
        continue;
      }
      m.broken = "cannot read '" + m.path + "'";
      m.mark = "cannot read";
      message(m.broken + "; waiting for the file", true);
      exit_status_ = zel::status(Exit::ModuleFault);
    }
    left_out.push_back(m.key);
  }
  if (panel()) {
    // The panel's modules are found in the folder of copies, before any other.
    args = {options_.panel, "--gauges", dir};
    args.insert(args.end(), options_.panel_args.begin(), options_.panel_args.end());
    for (const std::string& k : left_out) args.insert(args.end(), {"--leave-out", k});
  }
  if (args.empty()) {
    picture_ = {};
    layout();
    return;
  }
  try {
    scene_ = SceneProcess::start(args, options_.watchdog_ms, window_, kWake);
  } catch (const HostError& e) {
    message(e.what());
    exit_status_ = zel::status(Exit::ModuleFault);
    return;
  }
  for (auto& [t, v] : state_.values()) send_value(t, v);
  for (const auto& [t, w] : state_.sweeps()) scene_->send(sweep_line(t, w));
}

void LiveWindow::fault(int gauge, const std::string& text, const std::string& after) {
  const int m = gauge >= 0 && gauge < static_cast<int>(scene_modules_.size()) ? scene_modules_[gauge] : -1;
  const std::string who = m >= 0 ? file_name(modules_[m].path) : "a module";
  const std::string line = who + " " + text;
  if (m >= 0) {
    modules_[m].broken = line;
    modules_[m].mark = text.starts_with("did not return") ? "hung" : "crashed";
  }
  exit_status_ = zel::status(Exit::ModuleFault);
  message(line + "; " + after, true);
}

void LiveWindow::on_messages() {
  if (!scene_) return;
  using K = SceneMessage::Kind;
  bool ended = false;
  DWORD status = 0;
  std::string errors;
  for (SceneMessage& m : scene_->take()) {
    const int module = m.gauge >= 0 && m.gauge < static_cast<int>(scene_modules_.size()) ? scene_modules_[m.gauge] : -1;
    switch (m.kind) {
      case K::Gauge:
        loading_.push_back({module, std::move(m.placed)});
        break;
      case K::Mouse:
        for (Loading& g : loading_)
          if (g.module == module) g.placed.mouse_list.push_back(m.mouse);
        break;
      case K::Reads:
        for (Loading& g : loading_)
          if (g.module == module) g.placed.reads = m.placed.reads;
        break;
      case K::Token:
        loading_tokens_.push_back(m.number);
        break;
      case K::Broken:
        if (module >= 0) {
          modules_[module].broken = file_name(modules_[module].path) + " did not load: " + m.text;
          modules_[module].mark = "did not load";
          message(modules_[module].broken + "; waiting for the file to change", true);
        } else {
          message(m.text, true);
        }
        exit_status_ = zel::status(Exit::ModuleFault);
        break;
      case K::Ready: {
        ready_ = true;
        state_.set_tokens(std::move(loading_tokens_));
        loading_tokens_.clear();
        {
          std::string rows;
          for (uint32_t t : state_.tokens()) rows += " " + std::to_string(t);
          log_line("variables" + (rows.empty() ? std::string(": none") : ":" + rows));
        }
        for (const Loading& g : loading_) {
          const GaugeFrame& f = g.placed.frame;
          LiveGauge live{label(g.placed), f, std::nullopt, g.placed.reads};
          try {
            live.map = MouseMap::build(g.placed.mouse_list, f.own_width, f.own_height);
          } catch (const FormatError&) {
            // The scene reports the list as a broken contract; nothing there is clickable.
          }
          gauges_.push_back(std::move(live));
          sources_.push_back(g.placed.source);
          if (g.module >= 0) modules_[g.module].box = GaugeBox{f.x, f.y, f.width, f.height};
          log_line("gauge " + label(g.placed) + " at " + std::to_string(f.x) + " " + std::to_string(f.y) + " size " +
                   std::to_string(f.width) + " " + std::to_string(f.height));
        }
        loading_.clear();
        arrange_ready();
        // The pane lists the new rows at once, not at the next move of the pointer.
        layout();
        break;
      }
      case K::Violation: {
        const std::string text = (module >= 0 ? file_name(modules_[module].path) : std::string("module")) +
                                 " broke the host's contract: " + m.text;
        if (module >= 0) modules_[module].violated = true;
        if (std::none_of(messages_.begin(), messages_.end(), [&](const Said& s) { return s.text == text; }))
          message(text, true);
        refresh();
        exit_status_ = zel::status(Exit::ModuleFault);
        break;
      }
      case K::Picture:
        if (picture_.width() != m.picture.width() || picture_.height() != m.picture.height()) {
          picture_ = std::move(m.picture);
          layout();
        } else {
          // Only the picture is drawn again.
          picture_ = std::move(m.picture);
          picture_changed({0, 0, picture_.width() * zoom_, picture_.height() * zoom_});
        }
        break;
      case K::Patch: {
        // A part of the picture: only that part is drawn again.
        if (picture_.empty() || m.x + m.picture.width() > picture_.width() || m.y + m.picture.height() > picture_.height())
          break;
        for (int y = 0; y < m.picture.height(); ++y)
          std::copy(m.picture.row(y), m.picture.row(y) + m.picture.width(), picture_.row(m.y + y) + m.x);
        picture_changed({m.x * zoom_, m.y * zoom_, (m.x + m.picture.width()) * zoom_, (m.y + m.picture.height()) * zoom_});
        break;
      }
      case K::Fault:
        fault_seen_ = m.text;
        fault(m.gauge, m.routine == "host" ? "crashed in the host: " + m.text
                       : m.text.starts_with("did not return") ? "did not return from " + m.routine + m.text.substr(14)
                                                               : "crashed in " + m.routine + ": " + m.text);
        break;
      case K::GivenUp:
        // The scene goes on without it; its last picture stays, marked.
        fault(m.gauge, "did not return from " + m.routine + m.text.substr(14),
              "given up, the other gauges go on; out until its file changes");
        refresh();
        break;
      case K::Ended:
        ended = true;
        status = m.number;
        errors = m.text;
        break;
    }
  }
  if (!ended) return;
  if (fault_seen_.empty()) {
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) errors.pop_back();
    const size_t nl = errors.find_last_of('\n');
    const std::string last = nl == std::string::npos ? errors : errors.substr(nl + 1);
    for (int m : scene_modules_)
      if (modules_[m].broken.empty()) {
        modules_[m].broken = file_name(modules_[m].path) + " ended the scene process with status " + std::to_string(status) +
                             (last.empty() ? std::string() : " (" + last + ")");
        modules_[m].mark = "ended the scene";
      }
    for (int m : scene_modules_) message(modules_[m].broken + "; unloaded until its file changes", true);
    exit_status_ = zel::status(Exit::ModuleFault);
  }
  // The rest go on in a new scene process.
  start_scene();
}

void LiveWindow::check_files() {
  bool panel_changed = false;
  for (Watched& f : panel_files_) {
    const FileStamp now = stamp_of(f.path);
    if (now == f.seen && now != f.loaded) panel_changed = true;
    f.seen = now;
  }
  if (panel_changed) return reload_panel();
  bool changed = false;
  for (Module& m : modules_) {
    const FileStamp now = stamp_of(m.path);
    // Reload once the file has stood still between two looks: a build may still be writing.
    if (now.exists && now == m.seen && now != m.loaded) {
      changed = true;
      if (!m.broken.empty()) message(file_name(m.path) + " changed; loading it again");
      else message(file_name(m.path) + " changed; reloading it");
      m.broken.clear();
      m.mark.clear();
      m.violated = false;
    }
    m.seen = now;
  }
  if (changed) start_scene();
}

void LiveWindow::reload_panel() {
  for (Watched& f : panel_files_) f.loaded = f.seen;
  const std::string name = file_name(options_.panel);
  PanelConfig cfg;
  const PanelWindow* w = nullptr;
  try {
    cfg = read_panel_config(options_.panel);
    w = &panel_window(cfg);
    // A window whose section has a problem cannot be laid out: its problems, each FILE:LINE.
    if (w->broken) throw FormatError(cfg.problems_text(w->number));
  } catch (const FormatError& e) {
    stale_ = e.what();
    message(stale_ + "; the window keeps the last layout that read, marked stale, until the file reads again");
    return refresh();
  }
  if (!stale_.empty()) message(name + " reads again");
  stale_.clear();
  if (arrangement_.unsaved() && !disk_pending_) {
    disk_pending_ = true;
    message(name + " changed on disk while gauges stand arranged and not saved: Ctrl+S keeps the arrangement "
            "(saves it over the file), Ctrl+R takes the file's");
    return refresh();
  }
  if (arrangement_.unsaved()) return;  // still waiting for Ctrl+S or Ctrl+R
  message(name + " changed; showing it again");
  apply_panel(cfg, *w);
}

void LiveWindow::apply_panel(const PanelConfig& cfg, const PanelWindow& w) {
  disk_pending_ = false;
  options_.window_number = w.number;
  const std::string bg = window_background_path(cfg, w);
  if (panel_files_.size() < 2) panel_files_.push_back({bg, stamp_of(bg), stamp_of(bg)});
  else if (panel_files_[1].path != bg) panel_files_[1] = {bg, stamp_of(bg), stamp_of(bg)};
  std::vector<Module> modules;
  options_.lines = w.gauges;
  options_.keys.clear();
  for (const PanelGaugeLine& g : w.gauges) {
    Module m;
    m.path = find_gauge_module(cfg, g, options_.gauge_dirs);
    m.key = g.key;
    if (m.path.empty()) {
      m.path = g.module + ".gau";
      m.broken = panel_place(cfg, g.line) + g.key + " (" + g.module + "): no " + g.module + ".gau in " +
                 gauge_search_text(cfg, options_.gauge_dirs);
      m.mark = "not found";
      message(m.broken + "; waiting for the panel file to change", true);
      exit_status_ = zel::status(Exit::ModuleFault);
    }
    options_.keys.push_back(g.key);
    modules.push_back(std::move(m));
  }
  modules_ = std::move(modules);
  start_scene();
}

// The scene process sweeps its variables itself, frame by frame; the pane shows where they stand
// at every tick.
void LiveWindow::sweep() {
  state_.advance(GetTickCount());
  apply(state_.take(), false);
  if (state_.sweeping()) refresh_values();
}

void LiveWindow::on_tick() {
  const DWORD now = GetTickCount();
  if (now - last_file_check_ >= kFileCheckMs) {
    last_file_check_ = now;
    check_files();
  }
  sweep();
}

int LiveWindow::row_at(int x, int y) const {
  if (x < pane_left() || y < kRow + 4) return -1;
  const int row = (y - kRow - 4) / kRow;
  return row < static_cast<int>(state_.tokens().size()) ? row : -1;
}

void LiveWindow::hover(int x, int y) {
  if (arrange_) return;
  const LivePoint p = on_picture(x, y) ? live_point(gauges_, x / zoom_, y / zoom_) : LivePoint{};
  if (p.gauge != hover_.gauge || p.hit.child != hover_.hit.child) {
    if (p.gauge != hover_.gauge) refresh_text();  // the rows of what it reads
    hover_ = p;
    if (overlay_) refresh();  // the highlight moves over the picture
  }
  const std::string s = on_picture(x, y) ? state_.describe(live_point(gauges_, x / zoom_, y / zoom_)) : std::string();
  if (s != status_) {
    status_ = s;
    if (!s.empty()) log_line("under the pointer: " + s);
    refresh_text();
  }
}

// ---- arrange mode ----

void LiveWindow::arrange_ready() {
  if (!panel()) return;
  std::vector<ArrangedGauge> all;
  for (size_t i = 0; i < gauges_.size(); ++i) {
    const GaugeFrame& f = gauges_[i].frame;
    const int source = sources_[i];
    ArrangedGauge g;
    g.key = source >= 0 && source < static_cast<int>(options_.lines.size()) ? options_.lines[source].key : "";
    g.label = gauges_[i].label;
    g.own_width = f.own_width, g.own_height = f.own_height;
    if (source >= 0 && source < static_cast<int>(options_.lines.size())) {
      const PanelGaugeLine& l = options_.lines[source];
      g.form = l.height ? LineForm::WidthHeight : l.width ? LineForm::Width : LineForm::Place;
    }
    // A line saved from this window since has the form the save gave it.
    if (const ArrangedGauge* was = arrangement_.find(g.key)) g.form = std::max(g.form, was->form);
    g.box = g.saved = {f.x, f.y, f.width, f.height};
    all.push_back(std::move(g));
  }
  arrangement_.set_gauges(std::move(all));
  // What was arranged and not saved stays arranged in the new scene.
  placed();
}

void LiveWindow::placed() {
  const std::vector<ArrangedGauge>& all = arrangement_.gauges();
  for (size_t i = 0; i < all.size() && i < gauges_.size(); ++i) {
    GaugeFrame& f = gauges_[i].frame;
    const GaugeBox& b = all[i].box;
    if (f.x == b.x && f.y == b.y && f.width == b.width && f.height == b.height) continue;
    f.x = b.x, f.y = b.y, f.width = b.width, f.height = b.height;
    if (scene_)
      scene_->send("place " + std::to_string(sources_[i]) + " " + std::to_string(b.x) + " " + std::to_string(b.y) + " " +
                   std::to_string(b.width) + " " + std::to_string(b.height));
  }
  refresh();
}

std::string LiveWindow::arrange_status() const {
  const int i = arrangement_.selected();
  if (i < 0) return "arrange mode: click a gauge, or Tab, to select it";
  const ArrangedGauge& g = arrangement_.gauges()[i];
  return "arrange mode: " + g.label + "  x " + std::to_string(g.box.x) + "  y " + std::to_string(g.box.y) + "  width " +
         std::to_string(g.box.width) + "  height " + std::to_string(g.box.height) +
         (g.box == g.saved ? std::string() : "  (not saved)");
}

void LiveWindow::quit() {
  if (arrangement_.unsaved() && !quit_asked_) {
    std::string keys;
    for (const ArrangedGauge& g : arrangement_.gauges())
      if (g.box != g.saved) keys += (keys.empty() ? "" : ", ") + g.key;
    quit_asked_ = true;
    return message(keys + " arranged and not saved: Ctrl+S saves, Ctrl+Q again quits without saving");
  }
  // The window is left to the end of the process (see run_live).
  PostQuitMessage(0);
}

void LiveWindow::toggle_arrange() {
  if (!panel()) return message("arrange mode places the gauges of a panel window; this window shows one module");
  arrange_ = !arrange_;
  if (drag_.on) arrange_up();
  message(arrange_ ? "arrange mode: drag a gauge to move it, a corner to resize it; Ctrl+E goes back"
                   : "arrange mode ended; clicks reach the gauges again");
  status_ = arrange_ ? arrange_status() : std::string();
  refresh();
}

void LiveWindow::arrange_down(int x, int y) {
  // A corner handle of the selected gauge first, then the topmost gauge under the pointer.
  const int sel = arrangement_.selected();
  drag_ = {false, Handle::Move, x, y};
  if (sel >= 0) {
    const GaugeBox& b = arrangement_.gauges()[sel].box;
    const struct {
      Handle h;
      int cx, cy;
    } corners[] = {{Handle::TopLeft, b.x, b.y},
                   {Handle::TopRight, b.x + b.width, b.y},
                   {Handle::BottomLeft, b.x, b.y + b.height},
                   {Handle::BottomRight, b.x + b.width, b.y + b.height}};
    for (const auto& c : corners)
      if (std::abs(x - c.cx * zoom_) <= kHandle + 1 && std::abs(y - c.cy * zoom_) <= kHandle + 1) {
        drag_ = {true, c.h, x, y};
        break;
      }
  }
  if (!drag_.on) {
    arrangement_.select(arrangement_.at(x / zoom_, y / zoom_));
    drag_.on = arrangement_.selected() >= 0;
  }
  if (drag_.on) {
    arrangement_.begin();
    SetCapture(window_);
  }
  status_ = arrange_status();
  log_line(status_);
  refresh();
}

void LiveWindow::arrange_drag(int x, int y, bool shift, bool ctrl) {
  const int sel = arrangement_.selected();
  if (sel < 0 || !arrangement_.editing()) return;
  const ArrangedGauge& g = arrangement_.gauges()[sel];
  // Whole design units: at zoom 1 a unit per screen pixel.
  const int dx = (x - drag_.x) / zoom_, dy = (y - drag_.y) / zoom_;
  GaugeBox box = drag_box(arrangement_.start(), drag_.handle, dx, dy, shift, g.own_width, g.own_height);
  guides_.clear();
  if (!ctrl) {
    std::vector<GaugeBox> others;
    for (int i = 0; i < static_cast<int>(arrangement_.gauges().size()); ++i)
      if (i != sel) others.push_back(arrangement_.gauges()[i].box);
    Snapped s = snap_box(box, drag_.handle, others, picture_.width(), picture_.height(),
                         std::max(1, kSnapPixels / zoom_), shift, g.own_width, g.own_height);
    box = s.box;
    guides_ = std::move(s.guides);
  }
  if (box == g.box) return;
  arrangement_.place(box);
  placed();
  status_ = arrange_status();
  log_line(status_);
}

void LiveWindow::arrange_up() {
  drag_.on = false;
  guides_.clear();
  arrangement_.end();
  if (GetCapture() == window_) ReleaseCapture();
  status_ = arrange_status();
  log_line(status_);
  refresh();
}

bool LiveWindow::arrange_key(WPARAM key, bool ctrl, bool shift) {
  if (ctrl && key == 'E') {
    toggle_arrange();
  } else if (ctrl && key == 'S') {
    save_panel();
  } else if (ctrl && key == 'R' && disk_pending_) {
    // The file's arrangement taken: what stood arranged goes.
    arrangement_.set_gauges({});
    disk_pending_ = false;
    reload_panel();
  } else if (ctrl && (key == 'Z' || key == 'Y')) {
    if (!panel()) return true;
    if (drag_.on) arrange_up();
    if (!(key == 'Z' ? arrangement_.undo() : arrangement_.redo()))
      message(key == 'Z' ? "nothing to undo" : "nothing to redo");
    placed();
    if (arrange_) log_line(status_ = arrange_status());
  } else if (arrange_ && !ctrl && (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN)) {
    const int n = shift ? 10 : 1;
    if (drag_.on) return true;
    arrangement_.nudge(key == VK_LEFT ? -n : key == VK_RIGHT ? n : 0, key == VK_UP ? -n : key == VK_DOWN ? n : 0);
    placed();
    log_line(status_ = arrange_status());
  } else if (arrange_ && key == VK_TAB) {
    if (drag_.on) return true;
    arrangement_.select_next(shift ? -1 : 1);
    log_line(status_ = arrange_status());
    refresh();
  } else {
    return false;
  }
  return true;
}

// The file read whole, as bytes; none where it cannot be read.
std::optional<std::string> read_bytes(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(f, chunk, sizeof chunk, &got, nullptr)) && got) bytes.append(chunk, got);
  CloseHandle(f);
  return ok ? std::optional(bytes) : std::nullopt;
}

// Writes `bytes` to a new file beside `path` and renames it over `path`, so that a save cut
// short leaves the old file whole. Returns what went wrong, or nothing.
std::string replace_file(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".gaugehost-saving";
  HANDLE f = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "cannot write '" + temp + "'";
  DWORD done = 0;
  const bool written = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size() &&
                       FlushFileBuffers(f);
  CloseHandle(f);
  if (!written || !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(temp.c_str());
    return written ? "cannot rename '" + temp + "' over '" + path + "'" : "cannot write '" + temp + "' (is the disk full?)";
  }
  return {};
}

bool LiveWindow::save_panel() {
  if (!panel()) {
    message("Ctrl+S saves a panel window's arrangement into its panel file; this window shows one module");
    return false;
  }
  if (drag_.on) arrange_up();
  const std::string& path = options_.panel;
  std::vector<const ArrangedGauge*> changed;
  for (const ArrangedGauge& g : arrangement_.gauges())
    if (g.box != g.saved) changed.push_back(&g);
  if (changed.empty()) {
    message("nothing to save: every gauge stands where " + file_name(path) + " puts it");
    return false;
  }
  std::optional<std::string> bytes = read_bytes(path);
  if (!bytes) {
    message("cannot read '" + path + "'; nothing saved");
    return false;
  }
  std::string keys;
  try {
    for (const ArrangedGauge* g : changed) {
      *bytes = rewrite_gauge_line(*bytes, options_.window_number, g->key, g->box, form_for(*g, g->box), path);
      keys += (keys.empty() ? "" : ", ") + g->key;
    }
  } catch (const FormatError& e) {
    message(std::string(e.what()) + "; nothing saved");
    return false;
  }
  if (const std::string err = replace_file(path, *bytes); !err.empty()) {
    message(err + "; nothing saved");
    return false;
  }
  arrangement_.mark_saved();
  message("saved " + keys + " in " + path);
  if (arrange_) status_ = arrange_status();
  refresh();
  // The window's own save is no change on disk.
  if (!panel_files_.empty()) panel_files_[0].loaded = panel_files_[0].seen = stamp_of(path);
  // The file's other changes, where it changed on disk, are shown now with the arrangement in it.
  if (disk_pending_) reload_panel();
  return true;
}

std::optional<GaugeBox> LiveWindow::mark_box(size_t m) const {
  if (modules_[m].box) return modules_[m].box;
  // A panel gauge that never ran: its line's place, and its size where the line gives one.
  if (!panel() || m >= options_.lines.size()) return std::nullopt;
  const PanelGaugeLine& l = options_.lines[m];
  return GaugeBox{l.x, l.y, l.width.value_or(0), l.height.value_or(0)};
}

void LiveWindow::paint_faults(HDC dc) {
  for (size_t m = 0; m < modules_.size(); ++m) {
    const Module& mod = modules_[m];
    if (mod.mark.empty() && !mod.violated) continue;
    const std::optional<GaugeBox> b = mark_box(m);
    if (!b) continue;
    const int x0 = b->x * zoom_, y0 = b->y * zoom_, x1 = (b->x + b->width) * zoom_, y1 = (b->y + b->height) * zoom_;
    HBRUSH red = CreateSolidBrush(RGB(235, 40, 40));
    for (int i = 0; i < 2 && x1 > x0 && y1 > y0; ++i) {
      RECT r{x0 + i, y0 + i, x1 - i, y1 - i};
      FrameRect(dc, &r, red);
    }
    const std::string label = mod.mark.empty() ? "broke the contract" : mod.mark;
    SIZE size{};
    GetTextExtentPoint32A(dc, label.data(), static_cast<int>(label.size()), &size);
    RECT r{x0 + 2, y0 + 2, x0 + 2 + static_cast<int>(size.cx) + 6, y0 + 2 + static_cast<int>(size.cy) + 2};
    FillRect(dc, &r, red);
    DeleteObject(red);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, x0 + 5, y0 + 3, label.data(), static_cast<int>(label.size()));
  }
}

const Image& LiveWindow::shown_picture() {
  if (!overlay_) return picture_;
  if (overlaid_due_ || overlaid_.width() != picture_.width() || overlaid_.height() != picture_.height()) {
    // As panel --overlay and render --overlay draw it, within the picture's own pixels: where
    // that click map numbers boxes and grows a legend beside the picture, the window shows the
    // numbers and its message log the legend (overlay_legend).
    OverlayLayout layout;
    std::vector<OverlayGauge> all;
    for (size_t i = 0; i < gauges_.size(); ++i) {
      const LiveGauge& g = gauges_[i];
      if (!g.map) continue;
      if (!panel()) layout = lay_out_mouse_overlay(picture_, *g.map, 1);
      else if (sources_[i] >= 0 && sources_[i] < static_cast<int>(options_.lines.size()))
        all.push_back({&*g.map, g.frame, options_.lines[sources_[i]].module});
    }
    if (panel()) layout = lay_out_panel_overlay(picture_, all, 1);
    const Image full = layout.width > 0 ? draw_overlay(picture_, layout) : picture_;
    const int dx = layout.width > 0 ? layout.picture_x : 0, dy = layout.width > 0 ? layout.picture_y : 0;
    overlaid_ = Image(picture_.width(), picture_.height());
    for (int y = 0; y < picture_.height(); ++y)
      for (int x = 0; x < picture_.width(); ++x) overlaid_.set(x, y, full.at(x + dx, y + dy));
    legend_ = layout.legend;
    overlaid_due_ = false;
  }
  return overlaid_;
}

void LiveWindow::paint_hover(HDC dc) {
  // With the click map shown, the click area under the pointer outlined (otherwise the picture
  // stays exactly the scene's).
  if (!overlay_ || arrange_ || !hover_.gauge || !hover_.hit.child) return;
  const GaugeFrame& f = hover_.gauge->frame;
  const MouseBox& b = hover_.hit.child->box;
  if (f.own_width <= 0 || f.own_height <= 0) return;
  const auto wx = [&](int gx) { return (f.x + static_cast<int>(static_cast<long long>(gx) * f.width / f.own_width)) * zoom_; };
  const auto wy = [&](int gy) { return (f.y + static_cast<int>(static_cast<long long>(gy) * f.height / f.own_height)) * zoom_; };
  RECT r{wx(b.x), wy(b.y), std::max(wx(b.x + b.width), wx(b.x) + 1), std::max(wy(b.y + b.height), wy(b.y) + 1)};
  HBRUSH brush = CreateSolidBrush(RGB(120, 255, 120));
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

void LiveWindow::write_picture() {
  if (picture_.empty()) return message("no picture to write yet");
  char name[32];
  std::string path;
  do {
    std::snprintf(name, sizeof name, "live-%03d.png", ++pictures_written_);
    path = name;
  } while (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES && pictures_written_ < 999);
  if (!write_png(path, picture_)) return message("cannot write '" + path + "'");
  // The options that draw the same picture: every variable not at 0.
  std::string sets;
  for (auto& [t, v] : state_.values())
    if (v != 0) sets += " --set " + std::to_string(t) + "=" + value_text(v);
  std::string file = panel() ? options_.panel : modules_.empty() ? std::string() : modules_[0].path;
  if (panel()) {
    for (const std::string& a : options_.panel_args) file += " " + a;
    for (const std::string& d : options_.gauge_dirs) file += " --gauges " + d;
  }
  message("wrote " + path + " (" + std::to_string(picture_.width()) + " by " + std::to_string(picture_.height()) +
          "); the same picture: gaugehost " + (panel() ? "panel " : "render ") + file + sets + " -o " + path);
}

void LiveWindow::paint_stale(HDC dc) {
  // Lines over the top of the picture: the file's state, then every module that is out.
  std::vector<std::string> lines;
  if (!stale_.empty()) lines.push_back("STALE: " + stale_);
  else if (disk_pending_) lines.push_back("CHANGED ON DISK: Ctrl+S keeps the arrangement, Ctrl+R takes the file's");
  std::string out;
  for (const Module& m : modules_)
    if (!m.mark.empty()) out += (out.empty() ? "OUT: " : ",  ") + file_name(m.path) + " " + m.mark;
  if (!out.empty()) lines.push_back(out);
  int y = 0;
  for (const std::string& text : lines) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    RECT r{0, y, std::max(picture_width(), static_cast<int>(size.cx) + 8), y + static_cast<int>(size.cy) + 4};
    HBRUSH b = CreateSolidBrush(RGB(150, 30, 30));
    FillRect(dc, &r, b);
    DeleteObject(b);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, 4, y + 2, text.data(), static_cast<int>(text.size()));
    y = r.bottom;
  }
}

const std::vector<LiveWindow::Said>& LiveWindow::wrapped_messages(HDC dc, int width) const {
  if (wrapped_serial_ == messages_serial_ && wrapped_width_ == width) return wrapped_;
  wrapped_serial_ = messages_serial_, wrapped_width_ = width;
  std::vector<Said>& out = wrapped_;
  out.clear();
  for (const Said& m : messages_) {
    std::string_view rest = m.text;
    bool first = true;
    while (!rest.empty()) {
      const std::string indent = first ? "" : "    ";
      int fit = 0;
      SIZE size{};
      const std::string probe = indent + std::string(rest);
      GetTextExtentExPointA(dc, probe.data(), static_cast<int>(probe.size()), width, &fit, nullptr, &size);
      size_t take = std::max<int>(1, fit - static_cast<int>(indent.size()));
      if (take < rest.size()) {
        // At the last space that fits, where there is one.
        const size_t space = rest.substr(0, take + 1).find_last_of(' ');
        if (space != std::string_view::npos && space > 0) take = space + 1;
      } else {
        take = rest.size();
      }
      out.push_back({indent + std::string(rest.substr(0, take)), m.fault});
      rest.remove_prefix(take);
      first = false;
    }
  }
  return out;
}

void LiveWindow::paint_arrangement(HDC dc) {
  if (!arrange_) return;
  const auto rect = [&](int x0, int y0, int x1, int y1, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{x0, y0, x1, y1};
    FrameRect(dc, &r, b);
    DeleteObject(b);
  };
  const auto fill = [&](int x0, int y0, int x1, int y1, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{x0, y0, x1, y1};
    FillRect(dc, &r, b);
    DeleteObject(b);
  };
  const int w = picture_width(), h = picture_height();
  const std::vector<ArrangedGauge>& all = arrangement_.gauges();
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    const GaugeBox& b = all[i].box;
    const int x0 = b.x * zoom_, y0 = b.y * zoom_, x1 = (b.x + b.width) * zoom_, y1 = (b.y + b.height) * zoom_;
    if (i != arrangement_.selected()) {
      rect(x0, y0, std::max(x1, x0 + 1), std::max(y1, y0 + 1), RGB(150, 170, 220));
      continue;
    }
    rect(x0 - 1, y0 - 1, std::max(x1, x0 + 1) + 1, std::max(y1, y0 + 1) + 1, RGB(255, 210, 60));
    for (int cx : {x0, x1})
      for (int cy : {y0, y1}) {
        fill(cx - kHandle, cy - kHandle, cx + kHandle + 1, cy + kHandle + 1, RGB(255, 210, 60));
        rect(cx - kHandle, cy - kHandle, cx + kHandle + 1, cy + kHandle + 1, RGB(40, 40, 40));
      }
    const std::string tag = all[i].key + "  " + std::to_string(b.x) + ", " + std::to_string(b.y) + "  " +
                            std::to_string(b.width) + " x " + std::to_string(b.height);
    SIZE size{};
    GetTextExtentPoint32A(dc, tag.data(), static_cast<int>(tag.size()), &size);
    const int tw = static_cast<int>(size.cx), th = static_cast<int>(size.cy);
    const int ty = y0 - th - 3 >= 0 ? y0 - th - 3 : std::min(y1 + 3, h - th);
    const int tx = std::clamp(x0, 0, std::max(0, w - tw - 4));
    fill(tx, ty, tx + tw + 4, ty + th, RGB(30, 30, 30));
    SetTextColor(dc, RGB(255, 210, 60));
    TextOutA(dc, tx + 2, ty, tag.data(), static_cast<int>(tag.size()));
  }
  for (const Guide& g : guides_) {
    if (g.vertical) fill(g.at * zoom_, 0, g.at * zoom_ + 1, h, RGB(80, 220, 255));
    else fill(0, g.at * zoom_, w, g.at * zoom_ + 1, RGB(80, 220, 255));
  }
}

void LiveWindow::layout() {
  const int rows = std::max<int>(static_cast<int>(state_.tokens().size()), 1) + 1;
  const int top_h = std::max(picture_height(), rows * kRow + 8);
  client_w_ = pane_left() + kPaneWidth;
  client_h_ = top_h + kGap + (4 + static_cast<int>(kMessageLines)) * kRow + kGap;
  if (!window_) return;
  RECT r{0, 0, client_w_, client_h_};
  AdjustWindowRect(&r, GetWindowLongA(window_, GWL_STYLE), FALSE);
  SetWindowPos(window_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  // A window larger than the screen is held to it, and what does not fit is not seen.
  RECT got{};
  GetClientRect(window_, &got);
  const bool cut = got.right < client_w_ || got.bottom < client_h_;
  if (cut && (got.right != cut_to_.first || got.bottom != cut_to_.second))
    message("the window needs " + std::to_string(client_w_) + " by " + std::to_string(client_h_) +
            " pixels and the screen gives it " + std::to_string(got.right) + " by " + std::to_string(got.bottom) +
            ", so part of it is cut off" + (zoom_ > 1 ? " (a smaller zoom fits more)" : "") +
            "; under Wine, a Wine server started without DISPLAY keeps a small desktop of its own (end it with "
            "wineserver -k)");
  cut_to_ = cut ? std::pair{static_cast<int>(got.right), static_cast<int>(got.bottom)} : std::pair{0, 0};
  POINT p{0, 0};
  ClientToScreen(window_, &p);
  log_line("picture at screen " + std::to_string(p.x) + " " + std::to_string(p.y) + " zoom " + std::to_string(zoom_));
  refresh();
}

void LiveWindow::paint(HDC dc, const RECT& area) {
  if (!buffer_ || buffer_w_ != client_w_ || buffer_h_ != client_h_) {
    text_dirty_ = true;
    if (buffer_) DeleteObject(buffer_);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), client_w_, -client_h_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    buffer_ = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    buffer_bits_ = static_cast<uint32_t*>(bits);
    buffer_w_ = client_w_;
    buffer_h_ = client_h_;
  }
  if (!buffer_) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old_bitmap = SelectObject(mem, buffer_);
  GdiFlush();
  const bool everything = text_dirty_, texts = everything || pane_dirty_, values = !texts && values_dirty_;
  const RECT due = everything ? RECT{0, 0, buffer_w_, buffer_h_} : picture_due_;
  text_dirty_ = pane_dirty_ = values_dirty_ = false;
  picture_due_ = {};
  const int shown_w = std::min(picture_.width() * zoom_, picture_seen_width()), shown_h = picture_.height() * zoom_;
  if (everything) {
    std::fill(buffer_bits_, buffer_bits_ + static_cast<size_t>(buffer_w_) * buffer_h_, kBackground);
  } else if (texts) {
    // The pane and the lines below: all but the picture.
    for (int y = 0; y < buffer_h_; ++y) {
      uint32_t* row = buffer_bits_ + static_cast<size_t>(y) * buffer_w_;
      std::fill(row + (y < shown_h ? std::min(shown_w, buffer_w_) : 0), row + buffer_w_, kBackground);
    }
  }
  // The picture, each pixel repeated zoom by zoom times: exactly what render writes at 1x. Only
  // what the scene sent since the last paint is converted, unless everything is drawn again.
  const Image& source = shown_picture();
  const int y0 = std::max<int>(0, due.top / zoom_), x0 = std::max<int>(0, due.left / zoom_);
  const int y1 = std::min<int>(picture_.height(), (due.bottom + zoom_ - 1) / zoom_);
  const int x1 = std::min<int>({picture_.width(), (due.right + zoom_ - 1) / zoom_, shown_w / zoom_});
  const int xs = std::min(x1, (buffer_w_ + zoom_ - 1) / zoom_);
  for (int y = y0; y < y1 && y * zoom_ < buffer_h_; ++y) {
    const Rgb* from = source.row(y);
    uint32_t* first = buffer_bits_ + static_cast<size_t>(y * zoom_) * buffer_w_;
    for (int x = x0; x < xs; ++x) {
      const uint32_t px = (uint32_t(from[x].r) << 16) | (uint32_t(from[x].g) << 8) | from[x].b;
      const int left = x * zoom_, right = std::min(left + zoom_, buffer_w_);
      std::fill(first + left, first + right, px);
    }
    // The row's other zoom - 1 screen rows are copies of its first.
    for (int dy = 1; dy < zoom_ && y * zoom_ + dy < buffer_h_; ++dy)
      std::copy(first + x0 * zoom_, first + std::min(xs * zoom_, buffer_w_), first + static_cast<size_t>(dy) * buffer_w_ + x0 * zoom_);
  }
  SelectObject(mem, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(mem, TRANSPARENT);
  paint_hover(mem);
  paint_arrangement(mem);
  paint_faults(mem);
  paint_stale(mem);
  if (values) {
    const RECT r = values_rect();
    const std::vector<uint32_t>& tokens = state_.tokens();
    for (size_t i = 0; i < tokens.size(); ++i) {
      // The row's colour as far as a marked row's reaches, the pane's beyond; the text held to
      // the cell, as the whole pane would draw it.
      const int y = kRow + 4 + static_cast<int>(i) * kRow, marked_end = pane_left() + kPaneWidth - 6;
      const RECT cell{r.left, y, r.right, y + kRow};
      const RECT parts[] = {{r.left, y, marked_end, y + kRow}, {marked_end, y, r.right, y + kRow}};
      const COLORREF colours[] = {row_colour(i), kPaneColour};
      for (int k = 0; k < 2; ++k) {
        HBRUSH b = CreateSolidBrush(colours[k]);
        FillRect(mem, &parts[k], b);
        DeleteObject(b);
      }
      SetTextColor(mem, RGB(255, 255, 255));
      const std::string v = value_column(tokens[i]);
      ExtTextOutA(mem, pane_left() + kValueColumn, y, ETO_CLIPPED, &cell, v.data(), static_cast<UINT>(v.size()), nullptr);
    }
  }
  if (!texts) {
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, mem, area.left, area.top, SRCCOPY);
    SelectObject(mem, old_bitmap);
    DeleteDC(mem);
    return;
  }
  auto text = [&](int x, int y, const std::string& s, COLORREF colour) {
    SetTextColor(mem, colour);
    TextOutA(mem, x, y, s.data(), static_cast<int>(s.size()));
  };
  if (picture_.empty()) {
    const bool any_broken = std::any_of(modules_.begin(), modules_.end(), [](const Module& m) { return !m.broken.empty(); });
    text(8, 8, any_broken ? "no gauge loaded; see the messages below" : "loading...", RGB(230, 200, 120));
  }

  // The variables pane.
  const int px = pane_left();
  text(px, 2, "host variables (token, name, value)", RGB(160, 170, 190));
  const std::vector<uint32_t>& tokens = state_.tokens();
  if (tokens.empty()) text(px, kRow + 4, "none: the gauges read no variable", RGB(160, 170, 190));
  for (size_t i = 0; i < tokens.size(); ++i) {
    const int y = kRow + 4 + static_cast<int>(i) * kRow;
    const uint32_t t = tokens[i];
    // The selected row, and the rows of what the gauge under the pointer reads.
    if (row_colour(i) != kPaneColour) {
      RECT r{px - 2, y, px + kPaneWidth - 6, y + kRow};
      HBRUSH b = CreateSolidBrush(row_colour(i));
      FillRect(mem, &r, b);
      DeleteObject(b);
    }
    const char* name = token_name(t);
    text(px, y, std::to_string(t), RGB(230, 230, 230));
    text(px + 40, y, name ? name : "", RGB(190, 190, 190));
    text(px + kValueColumn, y, value_column(t), RGB(255, 255, 255));
  }

  // Status, input and messages under the picture and the pane.
  int y = std::max(picture_height(), (std::max<int>(static_cast<int>(tokens.size()), 1) + 1) * kRow + 8) + kGap;
  text(6, y, status_.empty() ? std::string("point at the gauge to see its help ids and click areas") : status_,
       RGB(140, 220, 255));
  y += kRow;
  text(6, y, "> " + input_ + "_", RGB(255, 255, 255));
  y += kRow;
  const std::vector<Said>& lines = wrapped_messages(mem, client_w_ - 12);
  const int shown = static_cast<int>(kMessageLines);
  scroll_ = std::clamp(scroll_, 0, std::max(0, static_cast<int>(lines.size()) - shown));
  const int first = std::max(0, static_cast<int>(lines.size()) - shown - scroll_);
  for (int i = first; i < first + shown && i < static_cast<int>(lines.size()); ++i) {
    text(6, y, lines[i].text, lines[i].fault ? RGB(255, 110, 100) : RGB(230, 200, 120));
    y += kRow;
  }
  if (scroll_ > 0) {
    const std::string where = "lines " + std::to_string(first + 1) + " to " + std::to_string(first + shown) + " of " +
                              std::to_string(lines.size()) + " (Page Down: newer)";
    text(client_w_ - 260, y - shown * kRow, where, RGB(140, 150, 170));
  }
  y = client_h_ - 2 * kRow - 2;
  text(6, y, arrange_ ? kArrangeKeys : kKeys, arrange_ ? RGB(255, 210, 60) : RGB(120, 128, 140));
  text(6, y + kRow, kLiveCommands, RGB(120, 128, 140));

  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, mem, area.left, area.top, SRCCOPY);
  SelectObject(mem, old_bitmap);
  DeleteDC(mem);
}

LRESULT LiveWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kWake:
      on_messages();
      return 0;
    case WM_TIMER:
      on_tick();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window_, &ps);
      paint(dc, ps.rcPaint);
      EndPaint(window_, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE:
      if (drag_.on) arrange_drag(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), wp & MK_SHIFT, wp & MK_CONTROL);
      else hover(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      return 0;
    case WM_LBUTTONUP:
      if (drag_.on) arrange_up();
      return 0;
    case WM_CAPTURECHANGED:
      if (drag_.on && reinterpret_cast<HWND>(lp) != window_) arrange_up();
      return 0;
    case WM_LBUTTONDOWN: {
      const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      SetFocus(window_);
      if (arrange_ && on_picture(x, y)) {
        // In arrange mode a click takes hold of a gauge; it reaches no gauge's mouse list.
        arrange_down(x, y);
      } else if (const int row = row_at(x, y); row >= 0) {
        state_.select(row);
        refresh();
      } else if (scene_ && ready_ && on_picture(x, y) && !picture_.empty()) {
        // Resolved here, through the gauges' mouse maps and the event map: the scene is sent
        // the new values alone.
        state_.click(live_point(gauges_, x / zoom_, y / zoom_).hit.event_id);
        apply(state_.take());
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // The selected row, wherever the pointer is: the row that moves is the one marked.
      const int row = state_.selected();
      const double shift = (GET_KEYSTATE_WPARAM(wp) & MK_SHIFT) ? 10 : 1;
      state_.step(row, shift * GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA);
      apply(state_.take());
      return 0;
    }
    case WM_KEYDOWN: {
      const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
      if (arrange_key(wp, ctrl, shift)) {
        // Arrange mode's, or Ctrl+E, Ctrl+S, Ctrl+Z, Ctrl+Y in either mode.
      } else if (ctrl && wp == 'Q') {
        quit();
      } else if (ctrl && wp == 'O') {
        overlay_ = !overlay_;
        overlaid_due_ = true;
        message(overlay_ ? "click map shown over the picture (Ctrl+O hides it)" : "click map hidden");
        if (overlay_) {
          shown_picture();
          for (const OverlayLegendRow& row : legend_) message("  box " + std::to_string(row.number) + ": " + row.text);
        }
      } else if (ctrl && wp == 'P') {
        write_picture();
      } else if (wp == VK_PRIOR || wp == VK_NEXT) {
        scroll_ += (wp == VK_PRIOR ? 1 : -1) * static_cast<int>(kMessageLines - 1);
        scroll_ = std::max(0, scroll_);
        refresh();
      } else if (ctrl && wp >= '1' && wp <= '4') {
        zoom_ = static_cast<int>(wp - '0');
        layout();
      } else if (wp == VK_UP || wp == VK_DOWN) {
        state_.select_next(wp == VK_UP ? -1 : 1);
        refresh();
      } else if (wp == VK_LEFT || wp == VK_RIGHT) {
        state_.step(state_.selected(), (wp == VK_LEFT ? -1 : 1) * (shift ? 10 : 1));
        apply(state_.take());
      }
      return 0;
    }
    case WM_CHAR: {
      if (GetKeyState(VK_CONTROL) < 0) return 0;
      const char c = static_cast<char>(wp);
      if (c == '\r') {
        const std::string in = input_;
        input_.clear();
        state_.execute(in, GetTickCount());
        apply(state_.take());
        on_tick();  // the pane shows a sweep typed in at once
      } else if (c == '\b') {
        if (!input_.empty()) input_.pop_back();
      } else if (c == 27) {
        input_.clear();
      } else if (c == ' ' && input_.empty()) {
        state_.toggle_sweep(GetTickCount());
        apply(state_.take());
        on_tick();
      } else if (static_cast<unsigned char>(c) >= 32 && input_.size() < 120) {
        input_ += c;
      }
      refresh();
      return 0;
    }
    case WM_CLOSE:
      quit();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window_, msg, wp, lp);
}

LRESULT CALLBACK LiveWindow::proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<LiveWindow*>(GetWindowLongPtrA(w, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    // Messages sent before WM_NCCREATE find no object and get the default handling. window_ is set
    // here because handle uses it for messages that arrive before CreateWindowA returns.
    self = static_cast<LiveWindow*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_ = w;
  }
  return self ? self->handle(msg, wp, lp) : DefWindowProcA(w, msg, wp, lp);
}

int LiveWindow::run() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "GaugehostLive";
  RegisterClassA(&wc);
  layout();
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r{0, 0, client_w_, client_h_};
  AdjustWindowRect(&r, style, FALSE);
  std::string title = "gaugehost live";
  if (panel()) title += " " + file_name(options_.panel);
  else
    for (const Module& m : modules_) title += " " + file_name(m.path);
  if (!CreateWindowA(wc.lpszClassName, title.c_str(), style, 0, 0, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                     wc.hInstance, this))
    throw CannotRunError("cannot open a window: under Wine, DISPLAY must name an X display, and a Wine server started without one keeps its desktop without (end it with wineserver -k)");
  ShowWindow(window_, SW_SHOW);
  layout();
  start_scene();
  SetTimer(window_, kTickTimer, kFileCheckMs, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return exit_status_;
}

}  // namespace

int run_live(const LiveOptions& options) {
  int status = 0;
  {
    LiveWindow w(options);
    status = w.run();
  }
  // Everything of the window's own is released. What the window system does at the end of a
  // process with a window still on screen takes seconds under Wine on an X display without a
  // window manager (it waits for one to withdraw the window), so the process ends here.
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  return status;
}

}  // namespace zel::host::live
