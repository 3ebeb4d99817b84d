// The scene of a panel window: a PanelHost, whose gauges the scene drives one routine at a time
// (so that a fault names the gauge and the routine), composed as `gaugehost panel` composes them.
#include <algorithm>
#include <cstring>

#include "errors.h"
#include "scene.h"

namespace zel::host::live {
namespace {

class PanelScene final : public Scene {
 public:
  PanelScene(std::unique_ptr<PanelHost> host, std::vector<int> sources)
      : host_(std::move(host)), sources_(std::move(sources)) {}

  void start() {
    std::vector<host::PlacedGauge>& placed = host_->gauges();
    for (size_t i = 0; i < placed.size(); ++i) {
      Session& s = *placed[i].session;
      install_gauge(s, sources_[i]);
      PlacedGauge g;
      g.source = sources_[i];
      g.module = placed[i].file;
      g.name = placed[i].line->module;
      g.key = placed[i].line->key;
      g.frame = placed[i].frame;
      g.mouse_list = registered_mouse_list(s);
      s.clear_calls();
      gauges_.push_back(std::move(g));
      for (uint32_t t : s.tokens_read())
        if (t) tokens_.push_back(t), gauges_.back().reads.push_back(t);
      std::sort(gauges_.back().reads.begin(), gauges_.back().reads.end());
    }
    std::sort(tokens_.begin(), tokens_.end());
    tokens_.erase(std::unique(tokens_.begin(), tokens_.end()), tokens_.end());
    canvases_.resize(placed.size());
    draws_.assign(placed.size(), ~uint64_t{0});
    reported_.resize(placed.size());
  }

  const std::vector<PlacedGauge>& gauges() const override { return gauges_; }
  std::vector<uint32_t> tokens() const override { return tokens_; }
  void set_variable(uint32_t token, double value) override { host_->set_variable(token, value); }

  void place(int source, int x, int y, int width, int height) override {
    std::vector<host::PlacedGauge>& placed = host_->gauges();
    for (size_t i = 0; i < placed.size(); ++i) {
      if (sources_[i] != source || width < 0 || height < 0) continue;
      GaugeFrame& f = placed[i].frame;
      f.x = x, f.y = y, f.width = width, f.height = height;
      gauges_[i].frame = f;
      moved_ = true;
    }
  }

  void frame() override {
    std::vector<host::PlacedGauge>& placed = host_->gauges();
    changed_.clear();
    std::vector<Box> rects;  // of the gauges whose pictures changed, within the window
    bool any = first_;
    std::vector<bool> changed(placed.size(), first_);
    for (size_t i = 0; i < placed.size(); ++i) {
      frame_gauge(*placed[i].session, sources_[i]);
      // A canvas not drawn again is as it was; one drawn again may still show the same. A gauge
      // given up during its frame may have drawn half of it: its last whole picture stays.
      if (placed[i].session->given_up() || placed[i].session->draws() == draws_[i]) continue;
      draws_[i] = placed[i].session->draws();
      if (placed[i].session->canvas() == canvases_[i]) continue;
      canvases_[i] = placed[i].session->canvas();
      changed[i] = true;
      // Only the gauge's own rectangle of the window changes.
      const GaugeFrame& f = placed[i].frame;
      const int ax = std::max(0, f.x), ay = std::max(0, f.y);
      const int bx = std::min(host_->width(), f.x + f.width), by = std::min(host_->height(), f.y + f.height);
      if (ax >= bx || ay >= by) continue;
      rects.push_back({ax, ay, bx - ax, by - ay});
      any = true;
    }
    if (moved_) {
      // A gauge moved: the whole window composed again, and sent whole.
      moved_ = false;
      host_->recompose();
      shown_ = host_->picture();
      changed_ = {{0, 0, host_->width(), host_->height()}};
      first_ = false;
      return;
    }
    // Only the gauges whose pictures changed are laid again; a window whose gauges all show what
    // they showed is not composed at all.
    if (!any) return;
    host_->compose_changed(changed);
    if (first_) {
      changed_ = {{0, 0, host_->width(), host_->height()}};
      shown_ = host_->picture();
      first_ = false;
      return;
    }
    // Of each gauge's rectangle, only a box around the pixels that came out otherwise than the
    // frame before (a compass card turns in a fixed bezel): gauges far apart that change at once
    // send two small boxes, not one that spans the window.
    const Image& picture = host_->picture();
    for (const Box& r : rects) {
      const int x0 = r.x, x1 = r.x + r.width;
      int cx0 = x1, cy0 = r.y + r.height, cx1 = x0, cy1 = r.y;
      for (int y = r.y; y < r.y + r.height; ++y) {
        const Rgb* now = picture.row(y);
        Rgb* was = shown_.row(y);
        if (std::memcmp(now + x0, was + x0, static_cast<size_t>(x1 - x0) * sizeof(Rgb)) == 0) continue;
        int a = x0, b = x1;
        while (now[a] == was[a]) ++a;
        while (now[b - 1] == was[b - 1]) --b;
        std::memcpy(was + a, now + a, static_cast<size_t>(b - a) * sizeof(Rgb));
        cx0 = std::min(cx0, a), cx1 = std::max(cx1, b), cy0 = std::min(cy0, y), cy1 = y + 1;
      }
      if (cx0 < cx1) changed_.push_back({cx0, cy0, cx1 - cx0, cy1 - cy0});
    }
  }

  const Image& picture() const override { return host_->picture(); }
  std::vector<Box> changed() const override { return changed_; }

  std::vector<std::pair<int, std::string>> take_violations() override {
    std::vector<std::pair<int, std::string>> out;
    const std::vector<host::PlacedGauge>& placed = host_->gauges();
    for (size_t i = 0; i < placed.size(); ++i)
      for (const std::vector<std::string>& v = placed[i].session->violations(); reported_[i] < v.size(); ++reported_[i])
        out.push_back({static_cast<int>(i), v[reported_[i]]});
    return out;
  }

 private:
  std::unique_ptr<PanelHost> host_;
  std::vector<int> sources_;  // of each placed gauge: its index in the window's list of gauge lines
  std::vector<PlacedGauge> gauges_;
  std::vector<uint32_t> tokens_;
  std::vector<Image> canvases_;  // each gauge's canvas at the frame before
  std::vector<uint64_t> draws_;  // and its session's count of draws then
  Image shown_;                  // the picture as the frames so far changed it
  std::vector<size_t> reported_;
  std::vector<Box> changed_;
  bool first_ = true;
  bool moved_ = false;
};

}  // namespace

std::unique_ptr<Scene> open_panel_scene(const std::string& panel, PanelOptions options, const BrokenGauge& broken) {
  PanelConfig cfg;
  const PanelWindow* window = nullptr;
  try {
    cfg = read_panel_config(panel);
    window = &select_window(cfg, options.window, options.ident);
  } catch (const FormatError& e) {
    throw HostError(e.what());
  }
  for (;;) {
    try {
      std::unique_ptr<PanelHost> host;
      {
        const Running r(-1);  // of one of the window's modules: its session names it
        host = PanelHost::open(panel, options);
      }
      std::vector<int> sources;
      for (const host::PlacedGauge& g : host->gauges())
        sources.push_back(static_cast<int>(g.line - host->window().gauges.data()));
      auto scene = std::make_unique<PanelScene>(std::move(host), std::move(sources));
      scene->start();
      return scene;
    } catch (const PanelLineError& e) {
      // A gauge that does not load names its line; the window goes on without it.
      const std::string why = e.what();
      int failed = -1;
      for (size_t i = 0; i < window->gauges.size() && failed < 0; ++i)
        if (window->gauges[i].line == e.line) failed = static_cast<int>(i);
      if (failed < 0 || std::count(options.leave_out.begin(), options.leave_out.end(), window->gauges[failed].key)) throw;
      broken(failed, why);
      options.leave_out.push_back(window->gauges[failed].key);
    }
  }
}

}  // namespace zel::host::live
