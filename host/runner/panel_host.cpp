#include "panel_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "errors.h"
#include "overlay.h"

namespace zel::host {
namespace {

std::string gauge_label(const PanelGaugeLine& g) { return g.key + " (" + g.module + ")"; }

}  // namespace

std::unique_ptr<PanelHost> PanelHost::open(const std::string& panel_path, const PanelOptions& options) {
  std::unique_ptr<PanelHost> p(new PanelHost);
  try {
    p->config_ = read_panel_config(panel_path);
    p->window_ = &select_window(p->config_, options.window, options.ident);
  } catch (const PanelError& e) {
    throw PanelLineError(e.what(), e.line);
  } catch (const FormatError& e) {
    throw HostError(e.what());
  }
  const PanelConfig& cfg = p->config_;
  const PanelWindow& w = *p->window_;

  Image bg;
  try {
    bg = read_bmp_file(window_background_path(cfg, w));
  } catch (const FormatError& e) {
    throw PanelLineError(panel_place(cfg, w.file_line) + "the window's background: " + e.what(), w.file_line);
  }
  const int design_w = w.design_width.value_or(bg.width()), design_h = w.design_height.value_or(bg.height());
  p->background_ = resample(bg, design_w, design_h);

  for (const PanelGaugeLine& g : w.gauges) {
    if (std::find(options.leave_out.begin(), options.leave_out.end(), g.key) != options.leave_out.end()) continue;
    const std::string place = panel_place(cfg, g.line);
    const std::string file = find_gauge_module(cfg, g, options.gauge_dirs);
    if (file.empty())
      throw PanelLineError(place + gauge_label(g) + ": no " + g.module + ".gau in " + gauge_search_text(cfg, options.gauge_dirs) +
                      " (--gauges DIR adds a folder to look in)", g.line);
    for (const PlacedGauge& other : p->gauges_)
      if (other.line->module == g.module)
        throw PanelLineError(place + g.key + " places " + g.module + " a second time (" + other.line->key + " on line " +
                                 std::to_string(other.line->line) +
                                 " places it first); a module's records exist once, so gaugehost places each module once",
                             g.line);
    std::unique_ptr<Session> s;
    try {
      SessionOptions so = options.session;
      so.label = place + g.key;  // a fault report names the line as well as the module
      s = Session::open(file, so);
    } catch (const HostError& e) {
      throw PanelLineError(place + gauge_label(g) + ": " + e.what(), g.line);
    }
    const char* name = s->header()->name;
    if (g.gauge && (!name || *g.gauge != name))
      throw PanelLineError(place + gauge_label(g) + ": the module holds the gauge '" + (name ? name : "") + "', not '" +
                      *g.gauge + "'", g.line);
    const Resource* r = s->file().resource(2, kBackgroundBitmap);
    Image own;
    try {
      if (!r) throw FormatError("it has no background bitmap " + hex(kBackgroundBitmap));
      own = decode_dib(s->file().resource_data(*r)).image;
    } catch (const FormatError& e) {
      throw PanelLineError(place + gauge_label(g) + ": " + e.what(), g.line);
    }
    p->gauges_.push_back({&g, file, place_gauge(g.x, g.y, own.width(), own.height(), g.width, g.height), std::move(s), {}});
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
    if (s.canvas().empty()) continue;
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
    const Image over_black = s.redraw_over(Image(f.own_width, f.own_height, {0, 0, 0}));
    const Image over_white = s.redraw_over(Image(f.own_width, f.own_height, {255, 255, 255}));
    std::vector<uint8_t> painted(static_cast<size_t>(f.own_width) * f.own_height);
    for (int y = 0; y < f.own_height; ++y)
      for (int x = 0; x < f.own_width; ++x)
        painted[static_cast<size_t>(y) * f.own_width + x] = over_black.at(x, y) == over_white.at(x, y);
    g.layer.lay(picture_, over_black, painted, f);
  }
}

void PanelHost::draw_overlay(Image& image, double scale) const {
  const auto at = [&](int v) { return static_cast<int>(std::lround(v * scale)); };
  std::vector<OverlayGauge> all;
  for (const PlacedGauge& g : gauges_) {
    GaugeFrame f = g.frame;
    f.x = at(f.x), f.y = at(f.y), f.width = std::max(1, at(f.width)), f.height = std::max(1, at(f.height));
    if (const MouseMap* m = g.session->mouse_map()) all.push_back({m, f, g.line->module});
  }
  draw_panel_overlay(image, all, scale);
}

PanelHit PanelHost::at(int x, int y) const {
  PanelHit hit;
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
    for (int y = std::max(0, f.y); y < std::min(picture_.height(), f.y + f.height); ++y)
      for (int x = std::max(0, f.x); x < std::min(picture_.width(), f.x + f.width); ++x)
        picture_.set(x, y, background_.at(x, y));
  }
  compose(&redo);
}

}  // namespace zel::host
