#include "panel_host.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "errors.h"
#include "overlay.h"

namespace zel::host {

constexpr Rgb kBlack{0, 0, 0};

namespace {

std::string gauge_label(const PanelGaugeLine& g) { return g.key + " (" + g.module + (g.gauge ? "!" + *g.gauge : "") + ")"; }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether two paths name one file, as the loader takes them: their full paths, in any case.
bool same_file(const std::string& a, const std::string& b) {
  const auto full = [](const std::string& path) {
    char buf[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
    return lower(n == 0 || n >= sizeof buf ? path : std::string(buf, n));
  };
  return full(a) == full(b);
}

// The folder that holds every process's folder of module copies.
std::string copies_root() {
  char temp[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof temp, temp);
  std::string root = n == 0 || n > MAX_PATH ? std::string(".\\") : std::string(temp, n);
  if (root.back() != '\\' && root.back() != '/') root += '\\';
  return root + "gaugehost-copies";
}

bool process_runs(DWORD pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return false;
  DWORD code = 0;
  const bool runs = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return runs;
}

void remove_folder(const std::string& folder) {
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &d);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + d.cFileName).c_str());
    } while (FindNextFileA(h, &d));
    FindClose(h);
  }
  RemoveDirectoryA(folder.c_str());
}

// The folders of copies this process has made and not yet removed, and how many copies it
// made: each folder and each copy has a number of its own.
std::vector<std::string> g_live_folders;
unsigned g_copies_made = 0;

// Removes the folders of copies (PID-N) that no running process holds: a process that was
// killed leaves its own, and a later process may be given the same id.
void remove_stale_copies(const std::string& root) {
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((root + "\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = d.cFileName, folder = root + "\\" + name;
    const size_t dash = name.find('-');
    if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || dash == 0 || dash == std::string::npos || dash > 10 ||
        !std::all_of(name.begin(), name.begin() + dash, [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const DWORD pid = static_cast<DWORD>(std::stoul(name.substr(0, dash)));
    const bool ours = pid == GetCurrentProcessId();
    if (ours ? std::find(g_live_folders.begin(), g_live_folders.end(), folder) == g_live_folders.end() : !process_runs(pid))
      remove_folder(folder);
  } while (FindNextFileA(h, &d));
  FindClose(h);
}

}  // namespace

ModuleCopies::~ModuleCopies() {
  for (const std::string& f : files_) DeleteFileA(f.c_str());
  if (folder_.empty()) return;
  RemoveDirectoryA(folder_.c_str());
  std::erase(g_live_folders, folder_);
}

void ModuleCopies::remove_stale() { remove_stale_copies(copies_root()); }

std::string ModuleCopies::copy(const std::string& file) {
  if (folder_.empty()) {
    const std::string root = copies_root();
    CreateDirectoryA(root.c_str(), nullptr);
    remove_stale();
    const std::string folder = root + "\\" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++g_copies_made);
    if (!CreateDirectoryA(folder.c_str(), nullptr))
      throw HostError("cannot make the folder '" + folder + "' for copies of modules placed more than once (error " +
                      std::to_string(GetLastError()) + ")");
    folder_ = folder;
    g_live_folders.push_back(folder_);
  }
  // NAME~2.gau, NAME~3.gau, ...: a base name no other module loaded has, so that the loader
  // takes it for another module.
  std::string base = file.substr(file.find_last_of("/\\") + 1);
  if (lower(base).ends_with(".gau")) base.resize(base.size() - 4);
  const std::string to = folder_ + "\\" + base + "~" + std::to_string(++g_copies_made) + ".gau";
  // A byte copy, not a link: the loader takes a link for the module it has loaded already.
  if (!CopyFileA(file.c_str(), to.c_str(), TRUE))
    throw HostError("cannot copy '" + file + "' to '" + to + "' (error " + std::to_string(GetLastError()) + ")");
  files_.push_back(to);
  return to;
}

std::unique_ptr<PanelHost> PanelHost::open(const std::string& panel_path, const PanelOptions& options) {
  std::unique_ptr<PanelHost> p(new PanelHost);
  try {
    p->config_ = read_panel_config(panel_path);
    p->window_ = &select_window(p->config_, options.window, options.ident, &p->window_note_);
  } catch (const FormatError& e) {
    throw HostError(e.what());
  }
  const PanelConfig& cfg = p->config_;
  const PanelWindow& w = *p->window_;
  p->copies_.remove_stale();
  if (w.broken) throw PanelLineError(cfg.problems_text(w.number), cfg.problems_of(w.number).front()->line);

  Image bg;
  if (!w.file.empty()) {
    try {
      bg = read_window_background(cfg, w);
    } catch (const FormatError& e) {
      throw PanelLineError(panel_place(cfg, w.file_line) + "the window's background: " + e.what(), w.file_line);
    }
  }
  try {
    const auto bg_size = bg.empty() ? std::nullopt : std::optional(std::pair{bg.width(), bg.height()});
    const auto [design_w, design_h] = window_design_size(cfg, w, bg_size);
    if (!within_picture_limit(design_w, design_h)) {
      const int line = w.size_line ? w.size_line : w.line;
      throw PanelError(cfg.path, line, "the window's design size (size_mm) is " + picture_limit_text(design_w, design_h));
    }
    p->background_ = bg.empty() ? Image(design_w, design_h, w.background_color.value_or(Rgb{})) : resample(bg, design_w, design_h);
  } catch (const PanelError& e) {
    throw PanelLineError(e.what(), e.line);
  }

  p->gauges_.reserve(w.gauges.size());
  for (const PanelGaugeLine& g : w.gauges) {
    if (std::find(options.leave_out.begin(), options.leave_out.end(), g.key) != options.leave_out.end()) continue;
    const std::string place = panel_place(cfg, g.line);
    const std::string file = find_gauge_module(cfg, g, options.gauge_dirs);
    if (file.empty())
      throw PanelLineError(place + gauge_label(g) + ": no " + g.module + ".gau in " + gauge_search_text(cfg, options.gauge_dirs) +
                      " (--gauges DIR adds a folder to look in)", g.line);
    SessionOptions so = options.session;
    so.gauge = g.gauge;
    so.label = place + g.key;  // a fault report names the line as well as the module
    // The module's records are its static data: a placement after the first loads a copy.
    const auto first = std::find_if(p->gauges_.begin(), p->gauges_.end(),
                                    [&](const PlacedGauge& o) { return same_file(o.file, file); });
    if (first != p->gauges_.end()) {
      if (first->session->file().relocations.empty())
        throw PanelLineError(place + gauge_label(g) + ": places " + g.module + " again (" + first->line->key + " on line " +
                                 std::to_string(first->line->line) + " places it first), but the module has no relocations, so "
                                 "it cannot be loaded a second time at another address",
                             g.line);
      try {
        so.load_from = p->copies_.copy(file);
      } catch (const HostError& e) {
        throw PanelLineError(place + gauge_label(g) + ": " + e.what(), g.line);
      }
    }
    std::unique_ptr<Session> s;
    try {
      s = Session::open(file, so);
    } catch (const HostError& e) {
      throw PanelLineError(place + gauge_label(g) + ": " + e.what(), g.line);
    }
    // Its canvas is drawn over black, so that a gauge laid at another size takes it as the
    // picture over black that compose() needs, without drawing it again.
    s->set_backdrop(kBlack);
    // The gauge's own size is its background picture's.
    const uint32_t bitmap = s->header()->elements && s->header()->elements[0] ? s->header()->elements[0]->bitmap_id : 0;
    const Resource* r = s->file().resource(2, bitmap);
    Image own;
    try {
      if (!r) throw FormatError("it has no background bitmap " + hex(bitmap));
      own = decode_dib(s->file().resource_data(*r)).image;
    } catch (const FormatError& e) {
      throw PanelLineError(place + gauge_label(g) + ": " + e.what(), g.line);
    }
    GaugeFrame frame;
    try {
      frame = place_gauge(g.x, g.y, own.width(), own.height(), g.width, g.height);
    } catch (const PictureTooLarge& e) {
      throw PanelLineError(place + gauge_label(g) + ": " + e.what(), g.line);
    }
    p->gauges_.push_back({&g, file, frame, std::move(s), {}});
  }
  p->picture_ = p->background_;
  return p;
}

void PanelHost::set_variable(uint32_t token, double value) {
  for (PlacedGauge& g : gauges_) g.session->set_variable(token, value);
}

void PanelHost::install() {
  for (PlacedGauge& g : gauges_) {
    g.session->install();
    g.session->initialize();
  }
}

void PanelHost::frame() {
  for (PlacedGauge& g : gauges_) {
    g.session->clear_calls();  // a window runs many frames a second; the record of calls is for tests
    g.session->update();
    g.session->generate();
    g.session->draw();
  }
  compose();
}

void PanelHost::kill() {
  for (PlacedGauge& g : gauges_) g.session->kill();
}

void PanelHost::compose(const std::vector<bool>* redo) {
  if (!redo) picture_ = background_;
  for (PlacedGauge& g : gauges_) {
    if (redo && !(*redo)[&g - gauges_.data()]) continue;
    const GaugeFrame& f = g.frame;
    const Session& s = *g.session;
    if (s.canvas().empty() || g.line->invisible()) continue;
    if (f.width == f.own_width && f.height == f.own_height) {
      // At its own size the gauge is drawn over what lies there, as over a backdrop.
      Image under(f.own_width, f.own_height);
      for (int y = 0; y < f.own_height; ++y)
        for (int x = 0; x < f.own_width; ++x) {
          const int wx = f.x + x, wy = f.y + y;
          if (wx >= 0 && wy >= 0 && wx < picture_.width() && wy < picture_.height()) under.set(x, y, picture_.at(wx, wy));
        }
      lay_gauge(picture_, s.redraw_over(under), {}, f);
      continue;
    }
    // Resized, the gauge's painted pixels are those that come out the same over black and over
    // white; the rest let the window show through in proportion.
    Image drawn;
    const Image* black = &s.canvas();
    if (black->width() != f.own_width || black->height() != f.own_height)
      black = &(drawn = s.redraw_over(Image(f.own_width, f.own_height, kBlack)));
    const Image& over_black = *black;
    const Image over_white = s.redraw_over(Image(f.own_width, f.own_height, {255, 255, 255}));
    std::vector<uint8_t> painted(static_cast<size_t>(f.own_width) * f.own_height);
    for (int y = 0; y < f.own_height; ++y) {
      const Rgb *black_row = over_black.row(y), *white_row = over_white.row(y);
      uint8_t* mask = painted.data() + static_cast<size_t>(y) * f.own_width;
      for (int x = 0; x < f.own_width; ++x) mask[x] = black_row[x] == white_row[x];
    }
    g.layer.lay(picture_, over_black, painted, f);
  }
}

OverlayLayout PanelHost::overlay_layout(const Image& image, double scale) const {
  const auto at = [&](int v) { return static_cast<int>(std::lround(v * scale)); };
  std::vector<OverlayGauge> all;
  for (const PlacedGauge& g : gauges_) {
    if (g.line->invisible()) continue;
    GaugeFrame f = g.frame;
    f.x = at(f.x), f.y = at(f.y), f.width = std::max(1, at(f.width)), f.height = std::max(1, at(f.height));
    all.push_back({g.session->mouse_map(), f, g.line->module});
  }
  return lay_out_panel_overlay(image, all, scale);
}

void PanelHost::draw_overlay(Image& image, double scale) const { image = zel::host::draw_overlay(image, overlay_layout(image, scale)); }

PanelHit PanelHost::at(int x, int y) const {
  PanelHit hit;
  // Backward, since later gauges are laid on top. The first frame that holds the point ends the
  // search, even if that gauge has no mouse map, so clicks do not fall through to a gauge beneath.
  for (auto it = gauges_.rbegin(); it != gauges_.rend(); ++it) {
    if (!it->frame.holds(x, y)) continue;
    hit.gauge = &*it;
    hit.gauge_x = it->frame.gauge_x(x);
    hit.gauge_y = it->frame.gauge_y(y);
    hit.help_id = it->session->help_at(hit.gauge_x, hit.gauge_y);
    if (const MouseMap* m = it->session->mouse_map()) hit.event_id = m->at(hit.gauge_x, hit.gauge_y).event_id;
    break;
  }
  return hit;
}

PanelHit PanelHost::click(int x, int y) {
  PanelHit hit = at(x, y);
  // The session's answer to the click replaces the event that at() looked up; the help id stays as
  // found before the click.
  if (hit.gauge) hit.event_id = hit.gauge->session->click(hit.gauge_x, hit.gauge_y);
  return hit;
}

std::vector<std::string> PanelHost::violations() const {
  std::vector<std::string> out;
  for (const PlacedGauge& g : gauges_)
    for (const std::string& v : g.session->violations())
      out.push_back(panel_place(config_, g.line->line) + g.line->module + ": " + v);
  return out;
}

// ---- for gaugehost live ----

void PanelHost::compose_changed(const std::vector<bool>& changed) {
  // A gauge laid again is laid over the background, so every gauge that overlaps one laid again
  // is laid again too, in list order.
  std::vector<bool> redo = changed;
  redo.resize(gauges_.size());
  const auto overlap = [](const GaugeFrame& a, const GaugeFrame& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  };
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i < gauges_.size(); ++i)
      for (size_t j = 0; j < gauges_.size(); ++j)
        if (redo[i] && !redo[j] && overlap(gauges_[i].frame, gauges_[j].frame)) redo[j] = grew = true;
  }
  for (size_t i = 0; i < gauges_.size(); ++i) {
    if (!redo[i]) continue;
    const GaugeFrame& f = gauges_[i].frame;
    const int x0 = std::max(0, f.x), x1 = std::min(picture_.width(), f.x + f.width);
    for (int y = std::max(0, f.y); y < std::min(picture_.height(), f.y + f.height) && x0 < x1; ++y)
      std::copy(background_.row(y) + x0, background_.row(y) + x1, picture_.row(y) + x0);
  }
  compose(&redo);
}

}  // namespace zel::host
