// render: the frames as the gauge draws them, scaled, with the click map and the unpainted
// pixels shown as asked.
#include <cmath>
#include <optional>

#include "overlay.h"
#include "render.h"
#include "session.h"

namespace zel::cli {
namespace {

// Unpainted pixels are those that change with the backdrop: the gauge is drawn once more over
// the opposite backdrop, and the pixels that differ are marked.
host::Image unpainted_mask(host::Session& s, const host::Image& drawn, host::Rgb backdrop) {
  s.set_backdrop({static_cast<uint8_t>(255 - backdrop.r), static_cast<uint8_t>(255 - backdrop.g),
                  static_cast<uint8_t>(255 - backdrop.b)});
  s.draw();
  s.set_backdrop(backdrop);
  host::Image mask(drawn.width(), drawn.height());
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (s.canvas().at(x, y) != drawn.at(x, y)) mask.set(x, y, {255, 255, 255});
  return mask;
}

// One frame; the click map's layout is made for the first frame of a sweep and kept for the
// others, so that the labels stand still and every frame has one size.
host::Image frame(host::Session& s, const RenderRequest& r, host::Image& mask, std::optional<host::OverlayLayout>& layout) {
  s.update();
  s.generate();
  s.draw();
  host::Image im = s.take_canvas();
  if (r.unpainted != Unpainted::Backdrop) mask = unpainted_mask(s, im, r.backdrop);
  if (r.scale > 1) {
    im = host::scaled(im, r.scale);
    if (!mask.empty()) mask = host::scaled(mask, r.scale);
  }
  if (r.unpainted == Unpainted::Checkerboard)
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x)
        if (mask.at(x, y) != host::kPureBlack)
          im.set(x, y, host::checkerboard_at(x, y, 4 * r.scale));
  if (r.overlay && s.mouse_map()) {
    if (!layout) layout = host::lay_out_mouse_overlay(im, *s.mouse_map(), r.scale);
    host::Image with = host::draw_overlay(im, *layout);
    if (!mask.empty()) {  // the picture's unpainted pixels that the overlay left alone; the rest is opaque
      host::Image m(with.width(), with.height());
      for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
          if (mask.at(x, y) != host::kPureBlack && with.at(x + layout->picture_x, y + layout->picture_y) == im.at(x, y))
            m.set(x + layout->picture_x, y + layout->picture_y, mask.at(x, y));
      mask = std::move(m);
    }
    im = std::move(with);
  }
  return im;
}

}  // namespace

size_t Sweep::frames() const { return static_cast<size_t>(std::floor((to - from) / step + 1e-9)) + 1; }

std::vector<host::Image> draw_frames(host::Session& s, const RenderRequest& r, host::Image& transparent) {
  std::vector<host::Image> frames;
  std::optional<host::OverlayLayout> layout;
  if (!r.sweep) {
    frames.push_back(frame(s, r, transparent, layout));
    return frames;
  }
  for (size_t k = 0; k < r.sweep->frames(); ++k) {
    s.set_variable(r.sweep->token, r.sweep->from + r.sweep->step * static_cast<double>(k));
    frames.push_back(frame(s, r, transparent, layout));
  }
  return frames;
}

}  // namespace zel::cli
