#include "live_window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "errors.h"
#include "event_map.h"
#include "exit_status.h"
#include "known_names.h"
#include "mouse_map.h"
#include "presets.h"
#include "scene_process.h"
#include "session.h"

namespace zel::host::live {
namespace {

constexpr UINT kWake = WM_APP + 1;
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameMs = 55;         // about 18 frames a second, the simulator's rate
constexpr DWORD kFileCheckMs = 250;   // how often module files are looked at
constexpr DWORD kSweepPeriodMs = 4000;  // there and back
constexpr int kRow = 16;
constexpr int kPaneWidth = 360;
constexpr int kGap = 8;
constexpr size_t kMessageLines = 5;
constexpr const char* kKeys =
    "Up/Down select   Left/Right, wheel: step (Shift x10)   Space: sweep   Ctrl+1..4: zoom   Ctrl+Q: quit";
constexpr const char* kCommands = "type: 130=1   83=0:355 (sweep)   step 5   stop   save NAME   load NAME";

// Stdout carries what the window shows, for scripts that drive it; flushed line by line.
void log_line(const std::string& s) {
  std::printf("live: %s\n", s.c_str());
  std::fflush(stdout);
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::optional<double> parse_number(const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<uint32_t> parse_token(const std::string& s) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str(), &end, 0);
  if (s.empty() || *end || s[0] == '-' || v > 0xffffffffUL) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::string file_name(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
};

struct Sweep {
  double from = 0, to = 1;
  DWORD start = 0;
};

class LiveWindow {
 public:
  explicit LiveWindow(const LiveOptions& o) : options_(o), zoom_(o.zoom) {
    for (size_t i = 0; i < o.modules.size(); ++i) modules_.push_back({o.modules[i], i < o.keys.size() ? o.keys[i] : "", {}, {}, {}, {}});
    for (auto [t, v] : o.sets) set_value(t, v);
    if (!o.events.empty()) {
      try {
        events_ = EventMap::read(o.events);
      } catch (const FormatError& e) {
        message(std::string(e.what()) + "; events are shown, not applied");
      }
    } else {
      message("no event map: events are shown, not applied");
    }
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    copies_ = std::string(temp) + "gaugehost-live-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(copies_.c_str(), nullptr);
  }

  ~LiveWindow() {
    scene_.reset();
    for (const std::string& f : made_files_) DeleteFileA(f.c_str());
    for (auto it = made_dirs_.rbegin(); it != made_dirs_.rend(); ++it) RemoveDirectoryA(it->c_str());
    RemoveDirectoryA(copies_.c_str());
    if (buffer_) DeleteObject(buffer_);
  }

  int run();

 private:
  static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);

  void start_scene();
  void on_messages();
  void on_tick();
  void check_files();
  void sweep();
  void apply_event(uint32_t event);
  void execute(const std::string& input);
  // `show`: draw the pane again now (a sweep shows its values a few times a second).
  void set_value(uint32_t token, double v, bool show = true);
  // Everything is drawn again at the next paint; otherwise a paint draws the picture alone.
  void refresh();
  void step_row(int row, double times);
  void hover(int x, int y);
  void message(const std::string& text);
  std::pair<int, int> cut_to_{0, 0};  // the client size the screen held the window to, when it did
  void fault(int gauge, const std::string& text);
  void layout();
  void paint(HDC dc, const RECT& area);
  int picture_width() const { return std::max(picture_.empty() ? 320 : picture_.width() * zoom_, 200); }
  int picture_height() const { return picture_.empty() ? 120 : picture_.height() * zoom_; }
  int pane_left() const { return picture_width() + kGap; }
  int row_at(int x, int y) const;
  bool panel() const { return !options_.panel.empty(); }

  LiveOptions options_;
  HWND window_ = nullptr;
  int zoom_ = 1;
  std::vector<Module> modules_;
  std::string copies_;
  std::vector<std::string> made_files_, made_dirs_;
  unsigned generation_ = 0;
  std::optional<EventMap> events_;

  std::unique_ptr<SceneProcess> scene_;
  std::vector<int> scene_modules_;  // indices into modules_ of the scene's modules
  bool ready_ = false;
  UINT timer_ms_ = 0;
  DWORD pane_shown_ = 0;
  bool text_dirty_ = true;
  DWORD last_file_check_ = 0;
  struct Shown {
    int module = -1;
    PlacedGauge placed;
    std::optional<MouseMap> map;
  };
  std::vector<Shown> gauges_;
  std::vector<uint32_t> tokens_;
  Image picture_;
  std::string fault_seen_;  // a fault line that came before the process ended

  std::map<uint32_t, double> values_;
  std::map<uint32_t, Sweep> sweeps_;
  std::map<uint32_t, double> steps_;
  int selected_ = 0;
  std::string input_;
  std::string status_;
  std::deque<std::string> messages_;
  int exit_status_ = zel::status(Exit::Ok);

  HBITMAP buffer_ = nullptr;
  uint32_t* buffer_bits_ = nullptr;
  int buffer_w_ = 0, buffer_h_ = 0;
  int client_w_ = 0, client_h_ = 0;
};

// How the window names a gauge: a panel's by its line and module, a module's by its gauge name.
std::string label(const PlacedGauge& g) { return g.key.empty() ? g.name : g.key + " " + g.name; }

void LiveWindow::message(const std::string& text) {
  log_line(text);
  messages_.push_back(text);
  while (messages_.size() > kMessageLines) messages_.pop_front();
  refresh();
}

void LiveWindow::set_value(uint32_t token, double v, bool show) {
  values_[token] = v;
  if (scene_) scene_->send("set " + std::to_string(token) + " " + number_text(v));
  if (show) refresh();
}

void LiveWindow::refresh() {
  text_dirty_ = true;
  if (window_) InvalidateRect(window_, nullptr, FALSE);
}

void LiveWindow::start_scene() {
  scene_.reset();
  ready_ = false;
  gauges_.clear();
  tokens_.clear();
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
      message(m.broken + "; waiting for the file");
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
  for (auto& [t, v] : values_) scene_->send("set " + std::to_string(t) + " " + number_text(v));
}

void LiveWindow::fault(int gauge, const std::string& text) {
  const int m = gauge >= 0 && gauge < static_cast<int>(scene_modules_.size()) ? scene_modules_[gauge] : -1;
  const std::string who = m >= 0 ? file_name(modules_[m].path) : "a module";
  const std::string line = who + " " + text;
  if (m >= 0) modules_[m].broken = line;
  exit_status_ = zel::status(Exit::ModuleFault);
  message(line + "; unloaded until its file changes");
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
        gauges_.push_back({module, std::move(m.placed), std::nullopt});
        break;
      case K::Mouse:
        for (Shown& g : gauges_)
          if (g.module == module) g.placed.mouse_list.push_back(m.mouse);
        break;
      case K::Token:
        tokens_.push_back(m.number);
        break;
      case K::Broken:
        if (module >= 0) {
          modules_[module].broken = file_name(modules_[module].path) + " did not load: " + m.text;
          message(modules_[module].broken + "; waiting for the file to change");
        } else {
          message(m.text);
        }
        exit_status_ = zel::status(Exit::ModuleFault);
        break;
      case K::Ready: {
        ready_ = true;
        std::sort(tokens_.begin(), tokens_.end());
        tokens_.erase(std::unique(tokens_.begin(), tokens_.end()), tokens_.end());
        for (Shown& g : gauges_) {
          const GaugeFrame& f = g.placed.frame;
          try {
            g.map = MouseMap::build(g.placed.mouse_list, f.own_width, f.own_height);
          } catch (const FormatError&) {
            g.map.reset();  // the scene reports the list as a broken contract
          }
          log_line("gauge " + label(g.placed) + " at " + std::to_string(f.x) + " " + std::to_string(f.y) + " size " +
                   std::to_string(f.width) + " " + std::to_string(f.height));
        }
        selected_ = std::min(selected_, std::max(0, static_cast<int>(tokens_.size()) - 1));
        break;
      }
      case K::Violation: {
        const std::string text = (module >= 0 ? file_name(modules_[module].path) : std::string("module")) +
                                 " broke the host's contract: " + m.text;
        if (std::find(messages_.begin(), messages_.end(), text) == messages_.end()) message(text);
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
          RECT r{0, 0, picture_.width() * zoom_, picture_.height() * zoom_};
          InvalidateRect(window_, &r, FALSE);
        }
        break;
      case K::Patch: {
        // A part of the picture: only that part is drawn again.
        if (picture_.empty()) break;
        for (int y = 0; y < m.picture.height(); ++y)
          for (int x = 0; x < m.picture.width(); ++x) picture_.set(m.x + x, m.y + y, m.picture.at(x, y));
        RECT r{m.x * zoom_, m.y * zoom_, (m.x + m.picture.width()) * zoom_, (m.y + m.picture.height()) * zoom_};
        InvalidateRect(window_, &r, FALSE);
        break;
      }
      case K::Event:
        apply_event(m.number);
        break;
      case K::Fault:
        fault_seen_ = m.text;
        fault(m.gauge, m.routine == "host" ? "crashed in the host: " + m.text
                       : m.text.starts_with("did not return") ? "did not return from " + m.routine + m.text.substr(14)
                                                               : "crashed in " + m.routine + ": " + m.text);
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
      if (modules_[m].broken.empty())
        modules_[m].broken = file_name(modules_[m].path) + " ended the scene process with status " + std::to_string(status) +
                             (last.empty() ? std::string() : " (" + last + ")");
    for (int m : scene_modules_) message(modules_[m].broken + "; unloaded until its file changes");
    exit_status_ = zel::status(Exit::ModuleFault);
  }
  // The rest go on in a new scene process.
  start_scene();
}

void LiveWindow::apply_event(uint32_t event) {
  if (event == 0) {
    message("the click sends no event");
    return;
  }
  std::vector<const EventAction*> actions;
  if (events_) actions = events_->actions_for(event);
  if (actions.empty()) {
    message("event " + describe_event(event) + ": not in the event map, not applied");
    return;
  }
  std::string done;
  for (const EventAction* a : actions) {
    auto it = values_.find(a->token);
    const double now = it == values_.end() ? 0.0 : it->second;
    sweeps_.erase(a->token);
    set_value(a->token, a->apply(now));
    const char* known = event_name(event);
    done += (done.empty() ? "" : "; ") + (known && a->name == known ? std::string() : a->name + ": ") +
            describe_token(a->token) + " = " + number_text(values_[a->token]);
  }
  message("event " + describe_event(event) + ": " + done);
}

void LiveWindow::execute(const std::string& raw) {
  std::string in = raw;
  while (!in.empty() && in.back() == ' ') in.pop_back();
  while (!in.empty() && in.front() == ' ') in.erase(0, 1);
  if (in.empty()) return;
  const bool have_row = selected_ >= 0 && selected_ < static_cast<int>(tokens_.size());
  auto unread = [&](uint32_t token) {
    return std::find(tokens_.begin(), tokens_.end(), token) == tokens_.end() ? std::string(" (no gauge reads it)")
                                                                            : std::string();
  };
  auto set_or_sweep = [&](uint32_t token, const std::string& v) {
    const size_t colon = v.find(':');
    if (colon != std::string::npos) {
      auto a = parse_number(v.substr(0, colon)), b = parse_number(v.substr(colon + 1));
      if (!a || !b) return message("a sweep is FROM:TO, two numbers, not '" + v + "'");
      sweeps_[token] = {*a, *b, GetTickCount()};
      on_tick();
      return message("sweeping " + describe_token(token) + " from " + number_text(*a) + " to " + number_text(*b) +
                     " and back" + unread(token));
    }
    auto n = parse_number(v);
    if (!n) return message("'" + v + "' is not a number");
    sweeps_.erase(token);
    set_value(token, *n);
    message(describe_token(token) + " = " + number_text(*n) + unread(token));
  };
  if (in.starts_with("save ") || in.starts_with("load ")) {
    std::string name = in.substr(5);
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    try {
      if (in[0] == 's') {
        Preset p{name, {}};
        for (auto& [t, v] : values_) p.values.push_back({t, v});
        save_preset(options_.presets, p);
        message("saved preset '" + name + "' (" + std::to_string(p.values.size()) + " variables) in " + options_.presets);
      } else if (auto p = find_preset(read_presets(options_.presets), name)) {
        for (auto [t, v] : p->values) {
          sweeps_.erase(t);
          set_value(t, v);
        }
        message("loaded preset '" + name + "' from " + options_.presets);
      } else {
        message("no preset '" + name + "' in " + options_.presets);
      }
    } catch (const FormatError& e) {
      message(e.what());
    }
  } else if (in == "stop") {
    sweeps_.clear();
    message("every sweep stopped");
  } else if (in.starts_with("step ")) {
    auto n = parse_number(in.substr(5));
    if (!n || *n <= 0 || !have_row) return message("step takes a number above 0, for the selected variable");
    steps_[tokens_[selected_]] = *n;
    message("step of " + describe_token(tokens_[selected_]) + ": " + number_text(*n));
  } else if (in.starts_with("zoom ")) {
    auto n = parse_number(in.substr(5));
    if (!n || *n < 1 || *n > 4 || *n != std::floor(*n)) return message("zoom takes 1, 2, 3 or 4");
    zoom_ = static_cast<int>(*n);
    layout();
  } else if (const size_t eq = in.find('='); eq != std::string::npos) {
    auto token = parse_token(in.substr(0, eq));
    if (!token) return message("'" + in.substr(0, eq) + "' is not a token");
    set_or_sweep(*token, in.substr(eq + 1));
  } else if (have_row) {
    set_or_sweep(tokens_[selected_], in);
  } else {
    message(std::string("unknown input '") + in + "'; " + kCommands);
  }
}

void LiveWindow::step_row(int row, double times) {
  if (row < 0 || row >= static_cast<int>(tokens_.size())) return;
  const uint32_t t = tokens_[row];
  auto s = steps_.find(t);
  sweeps_.erase(t);
  set_value(t, values_[t] + times * (s == steps_.end() ? 1.0 : s->second));
}

void LiveWindow::check_files() {
  bool changed = false;
  for (Module& m : modules_) {
    const FileStamp now = stamp_of(m.path);
    // Reload once the file has stood still between two looks: a build may still be writing.
    if (now.exists && now == m.seen && now != m.loaded) {
      changed = true;
      if (!m.broken.empty()) message(file_name(m.path) + " changed; loading it again");
      else message(file_name(m.path) + " changed; reloading it");
      m.broken.clear();
    }
    m.seen = now;
  }
  if (changed) start_scene();
}

void LiveWindow::sweep() {
  const DWORD now = GetTickCount();
  for (auto& [t, w] : sweeps_) {
    // There and back, resting a little at each end, so that a switch's two pictures both show.
    const double phase = static_cast<double>((now - w.start) % kSweepPeriodMs) / kSweepPeriodMs;  // 0..1
    const double f = std::clamp((phase < 0.5 ? phase * 2 : 2 - phase * 2) * 1.25 - 0.125, 0.0, 1.0);
    set_value(t, w.from + (w.to - w.from) * f, false);
  }
  if (!sweeps_.empty() && now - pane_shown_ >= kFileCheckMs) {
    pane_shown_ = now;
    refresh();
  }
}

void LiveWindow::on_tick() {
  const DWORD now = GetTickCount();
  if (now - last_file_check_ >= kFileCheckMs) {
    last_file_check_ = now;
    check_files();
  }
  sweep();
  // The frames are the scene process's; the window needs the frame rate only while it sweeps.
  const UINT interval = sweeps_.empty() ? kFileCheckMs : kFrameMs;
  if (interval != timer_ms_) SetTimer(window_, kFrameTimer, timer_ms_ = interval, nullptr);
}

int LiveWindow::row_at(int x, int y) const {
  if (x < pane_left() || y < kRow + 4) return -1;
  const int row = (y - kRow - 4) / kRow;
  return row < static_cast<int>(tokens_.size()) ? row : -1;
}

void LiveWindow::hover(int x, int y) {
  std::string s;
  // The last gauge in the scene's order whose rectangle holds the point, as for a click.
  for (const Shown& g : gauges_) {
    const GaugeFrame& f = g.placed.frame;
    const int px = x / zoom_, py = y / zoom_;
    if (x >= picture_width() || !f.holds(px, py)) continue;
    const int gx = f.gauge_x(px), gy = f.gauge_y(py);
    s = label(g.placed) + " (" + std::to_string(gx) + ", " + std::to_string(gy) + "): ";
    const MouseHit hit = g.map ? g.map->at(gx, gy) : MouseHit{};
    s += hit.help_id ? "help " + describe_help(hit.help_id) : std::string("no help id");
    if (hit.event_id) {
      s += "; click sends " + describe_event(hit.event_id);
      const auto actions = events_ ? events_->actions_for(hit.event_id) : std::vector<const EventAction*>{};
      if (actions.empty()) s += ", not in the event map";
      for (const EventAction* a : actions) s += ", " + a->describe();
    } else {
      s += "; a click sends nothing";
    }
  }
  if (s != status_) {
    status_ = s;
    if (!s.empty()) log_line("under the pointer: " + s);
    refresh();
  }
}

void LiveWindow::layout() {
  const int rows = std::max<int>(static_cast<int>(tokens_.size()), 1) + 1;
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
  const bool everything = text_dirty_;
  text_dirty_ = false;
  if (everything) std::fill(buffer_bits_, buffer_bits_ + static_cast<size_t>(buffer_w_) * buffer_h_, 0x00202226u);
  // The picture, each pixel repeated zoom by zoom times: exactly what render writes at 1x. A paint
  // of a part of the window converts that part alone.
  const int y0 = everything ? 0 : std::max<int>(0, area.top / zoom_), x0 = everything ? 0 : std::max<int>(0, area.left / zoom_);
  const int y1 = everything ? picture_.height() : std::min<int>(picture_.height(), (area.bottom + zoom_ - 1) / zoom_);
  const int x1 = everything ? picture_.width() : std::min<int>(picture_.width(), (area.right + zoom_ - 1) / zoom_);
  for (int y = y0; y < y1 && y * zoom_ < buffer_h_; ++y)
    for (int x = x0; x < x1 && x * zoom_ < buffer_w_; ++x) {
      const Rgb c = picture_.at(x, y);
      const uint32_t px = (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
      for (int dy = 0; dy < zoom_; ++dy) {
        uint32_t* row = buffer_bits_ + static_cast<size_t>(y * zoom_ + dy) * buffer_w_ + x * zoom_;
        std::fill(row, row + zoom_, px);
      }
    }
  if (!everything) {
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, mem, area.left, area.top, SRCCOPY);
    SelectObject(mem, old_bitmap);
    DeleteDC(mem);
    return;
  }
  SelectObject(mem, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(mem, TRANSPARENT);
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
  if (tokens_.empty()) text(px, kRow + 4, "none: the gauges read no variable", RGB(160, 170, 190));
  for (size_t i = 0; i < tokens_.size(); ++i) {
    const int y = kRow + 4 + static_cast<int>(i) * kRow;
    const uint32_t t = tokens_[i];
    if (static_cast<int>(i) == selected_) {
      RECT r{px - 2, y, px + kPaneWidth - 6, y + kRow};
      HBRUSH b = CreateSolidBrush(RGB(52, 60, 84));
      FillRect(mem, &r, b);
      DeleteObject(b);
    }
    const char* name = token_name(t);
    text(px, y, std::to_string(t), RGB(230, 230, 230));
    text(px + 40, y, name ? name : "", RGB(190, 190, 190));
    auto v = values_.find(t);
    std::string value = number_text(v == values_.end() ? 0.0 : v->second);
    if (auto s = sweeps_.find(t); s != sweeps_.end())
      value += "  (sweep " + number_text(s->second.from) + ":" + number_text(s->second.to) + ")";
    text(px + 210, y, value, RGB(255, 255, 255));
  }

  // Status, input and messages under the picture and the pane.
  int y = std::max(picture_height(), (std::max<int>(static_cast<int>(tokens_.size()), 1) + 1) * kRow + 8) + kGap;
  text(6, y, status_.empty() ? std::string("point at the gauge to see its help ids and click areas") : status_,
       RGB(140, 220, 255));
  y += kRow;
  text(6, y, "> " + input_ + "_", RGB(255, 255, 255));
  y += kRow;
  for (const std::string& m : messages_) {
    text(6, y, m, RGB(230, 200, 120));
    y += kRow;
  }
  y = client_h_ - 2 * kRow - 2;
  text(6, y, kKeys, RGB(120, 128, 140));
  text(6, y + kRow, kCommands, RGB(120, 128, 140));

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
      hover(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      return 0;
    case WM_LBUTTONDOWN: {
      const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      SetFocus(window_);
      if (const int row = row_at(x, y); row >= 0) {
        selected_ = row;
        refresh();
      } else if (scene_ && ready_ && x < picture_width() && y < picture_height() && !picture_.empty()) {
        scene_->send("click " + std::to_string(x / zoom_) + " " + std::to_string(y / zoom_));
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(window_, &p);
      const int row = row_at(p.x, p.y) >= 0 ? row_at(p.x, p.y) : selected_;
      const double shift = (GET_KEYSTATE_WPARAM(wp) & MK_SHIFT) ? 10 : 1;
      step_row(row, shift * GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA);
      return 0;
    }
    case WM_KEYDOWN: {
      const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
      if (ctrl && wp == 'Q') {
        DestroyWindow(window_);
      } else if (ctrl && wp >= '1' && wp <= '4') {
        zoom_ = static_cast<int>(wp - '0');
        layout();
      } else if (wp == VK_UP || wp == VK_DOWN) {
        const int n = static_cast<int>(tokens_.size());
        if (n) selected_ = (selected_ + (wp == VK_UP ? n - 1 : 1)) % n;
        refresh();
      } else if (wp == VK_LEFT || wp == VK_RIGHT) {
        step_row(selected_, (wp == VK_LEFT ? -1 : 1) * (shift ? 10 : 1));
      }
      return 0;
    }
    case WM_CHAR: {
      if (GetKeyState(VK_CONTROL) < 0) return 0;
      const char c = static_cast<char>(wp);
      if (c == '\r') {
        const std::string in = input_;
        input_.clear();
        execute(in);
      } else if (c == '\b') {
        if (!input_.empty()) input_.pop_back();
      } else if (c == 27) {
        input_.clear();
      } else if (c == ' ' && input_.empty()) {
        if (selected_ < static_cast<int>(tokens_.size())) {
          const uint32_t t = tokens_[selected_];
          if (sweeps_.erase(t)) {
            message("sweep of " + describe_token(t) + " stopped");
          } else {
            // Between 0 and the value now, or 0 and 1 from 0.
            const double v = values_[t];
            sweeps_[t] = {0.0, v == 0 ? 1.0 : v, GetTickCount()};
            on_tick();
            message("sweeping " + describe_token(t) + " from 0 to " + number_text(sweeps_[t].to) + " and back");
          }
        }
      } else if (static_cast<unsigned char>(c) >= 32 && input_.size() < 120) {
        input_ += c;
      }
      refresh();
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window_, msg, wp, lp);
}

LRESULT CALLBACK LiveWindow::proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<LiveWindow*>(GetWindowLongPtrA(w, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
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
  SetTimer(window_, kFrameTimer, timer_ms_ = kFileCheckMs, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return exit_status_;
}

}  // namespace

int run_live(const LiveOptions& options) {
  LiveWindow w(options);
  return w.run();
}

}  // namespace zel::host::live
