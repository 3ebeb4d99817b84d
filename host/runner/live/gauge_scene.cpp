// The scene of one gauge: a Session, drawn at (0, 0) of the picture.
#include <algorithm>
#include <cstring>

#include "panel_services.h"
#include "scene.h"
#include "session.h"

namespace zel::host::live {

void install_gauge(Session& s, int source) {
  const Running r(source);
  s.install();
  s.initialize();
}

void frame_gauge(Session& s, int source) {
  if (s.given_up()) return;  // its last picture stays
  s.clear_calls();  // a long run would otherwise keep every call
  const Running r(source);
  s.update();
  s.generate();
  s.draw();
}

// Reads the session's record of calls, so it has to run before clear_calls empties it. A gauge
// that installs two lists gets both, one after the other.
std::vector<stored::MouseRect> registered_mouse_list(const Session& s) {
  std::vector<stored::MouseRect> out;
  if (!s.mouse_map()) return out;
  // The list the gauge handed to mouse_rects_install, read up to its end-of-list entry.
  for (const ServiceCall& c : s.calls())
    if (c.slot == kMouseRectsInstall && !c.args.empty()) {
      auto* m = reinterpret_cast<const stored::MouseRect*>(static_cast<uintptr_t>(c.args[0]));
      // The end entry is copied too; a list without one is cut at 4096 entries.
      for (size_t i = 0; i < 4096; ++i) {
        out.push_back(m[i]);
        if (m[i].kind == kMouseEndOfList) break;
      }
    }
  return out;
}

namespace {

class GaugeScene final : public Scene {
 public:
  explicit GaugeScene(std::unique_ptr<Session> s) : s_(std::move(s)), gauges_(1) {}

  void start(const std::string& module) {
    PlacedGauge& g = gauges_.front();
    g.module = module;
    install_gauge(*s_, 0);
    const char* name = s_->header()->name;
    g.name = name ? std::string(name, strnlen(name, 256)) : std::string();
    if (s_->host_picture()) {
      const auto [w, h] = s_->background_size();
      g.frame = place_gauge(0, 0, w, h, {}, {});
    }
    g.mouse_list = registered_mouse_list(*s_);
    g.reads = tokens();
    std::sort(g.reads.begin(), g.reads.end());
    s_->clear_calls();
  }

  const std::vector<PlacedGauge>& gauges() const override { return gauges_; }

  std::vector<uint32_t> tokens() const override {
    std::vector<uint32_t> out = s_->tokens_read();
    out.erase(std::remove(out.begin(), out.end(), 0u), out.end());
    return out;
  }

  void set_variable(uint32_t token, double value) override { s_->set_variable(token, value); }

  void frame() override {
    frame_gauge(*s_, 0);
    // A canvas not drawn again is as it was; one drawn again may still show the same. A gauge
    // given up during its frame may have drawn half of it: the last whole picture stays.
    changed_ = !s_->given_up() && s_->draws() != draws_ && !(s_->canvas() == last_);
    draws_ = s_->draws();
    if (changed_) last_ = s_->canvas();
  }

  const Image& picture() const override { return last_; }
  std::vector<Box> changed() const override {
    if (!changed_) return {};
    return {Box{0, 0, last_.width(), last_.height()}};
  }

  std::vector<std::pair<int, std::string>> take_violations() override {
    std::vector<std::pair<int, std::string>> out;
    // reported_ stays between calls, so each violation is handed over once: with three recorded
    // and reported_ at 1, the second and third go out.
    for (; reported_ < s_->violations().size(); ++reported_) out.push_back({0, s_->violations()[reported_]});
    return out;
  }

 private:
  std::unique_ptr<Session> s_;
  std::vector<PlacedGauge> gauges_;
  size_t reported_ = 0;
  Image last_;  // the canvas at the frame before
  uint64_t draws_ = ~uint64_t{0};  // the session's count of draws then
  bool changed_ = false;
};

}  // namespace

std::unique_ptr<Scene> open_gauge_scene(const std::string& module) {
  std::unique_ptr<Session> s;
  {
    const Running r(0);
    s = Session::open(module);
  }
  auto scene = std::make_unique<GaugeScene>(std::move(s));
  scene->start(module);
  return scene;
}

}  // namespace zel::host::live
