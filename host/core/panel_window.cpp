#include "panel_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "device_names.h"
#include "errors.h"

namespace zel::host {
namespace {

using Tap = AreaAverage::Tap;

// The source pixels that output pixel o of `out` pixels covers, of `in` pixels, with the share
// of each that lies under it. Shares are counted in units of 1/out of a source pixel, so that
// each is a whole number: a source pixel is `out` units wide, an output pixel `in` units.
std::vector<std::vector<Tap>> taps(int in, int out) {
  std::vector<std::vector<Tap>> all(static_cast<size_t>(out));
  for (int o = 0; o < out; ++o) {
    const int64_t from = int64_t{o} * in, to = from + in;
    for (int64_t i = from / out; i < in && i * out < to; ++i) {
      const int64_t w = std::min((i + 1) * out, to) - std::max(i * out, from);
      if (w > 0) all[static_cast<size_t>(o)].push_back({static_cast<int>(i), static_cast<uint32_t>(w)});
    }
  }
  return all;
}

// The averaging itself, for window pixel `out`, pixel (ox, oy) of the gauge's placed frame: the
// gauge's painted pixels under it, each weighted by its share, mixed with what the window shows
// for the unpainted share. Every share and sum is a whole number (at most 2^28 units in all, times
// 255), so the mean is exact and rounded once, a half up, the same on every machine.
inline void average_pixel(Rgb& out, const Image& gauge, const std::vector<uint8_t>& painted, const AreaAverage& layout,
                          int ox, int oy) {
  uint64_t r = 0, g = 0, b = 0, cover = 0, total = 0;
  const std::span<const Tap> columns = layout.columns(ox);
  for (const Tap& ty : layout.rows(oy)) {
    const Rgb* src = gauge.row(ty.index);
    const uint8_t* mask =
        painted.empty() ? nullptr : painted.data() + static_cast<size_t>(ty.index) * static_cast<size_t>(gauge.width());
    for (const Tap& tx : columns) {
      const uint64_t w = uint64_t{ty.weight} * tx.weight;
      total += w;
      if (mask && !mask[tx.index]) continue;
      const Rgb p = src[tx.index];
      r += w * p.r, g += w * p.g, b += w * p.b, cover += w;
    }
  }
  if (cover == 0) return;
  const uint64_t rest = total - cover;
  const auto mix = [&](uint64_t sum, uint8_t under) {
    return static_cast<uint8_t>((2 * (sum + rest * under) + total) / (2 * total));
  };
  out = {mix(r, out.r), mix(g, out.g), mix(b, out.b)};
}

// The part of `frame` inside `window`, in the frame's own pixels: columns x0 to x1, rows y0 to y1
// (none: x0 == x1 or y0 == y1).
struct Clip {
  int x0, y0, x1, y1;
};
Clip clip(const Image& window, const GaugeFrame& f) {
  Clip c{std::max(0, -f.x), std::max(0, -f.y), std::min(f.width, window.width() - f.x),
         std::min(f.height, window.height() - f.y)};
  c.x1 = std::max(c.x0, c.x1), c.y1 = std::max(c.y0, c.y1);
  return c;
}

// Every window pixel of `frame` (clipped to `window`) averaged.
void average_into(Image& window, const Image& gauge, const std::vector<uint8_t>& painted, const GaugeFrame& frame,
                  const AreaAverage& layout) {
  const Clip c = clip(window, frame);
  for (int oy = c.y0; oy < c.y1; ++oy) {
    Rgb* out = window.row(frame.y + oy) + (frame.x + c.x0);
    for (int ox = c.x0; ox < c.x1; ++ox) average_pixel(out[ox - c.x0], gauge, painted, layout, ox, oy);
  }
}

}  // namespace

AreaAverage::Axis AreaAverage::axis(int in, int out) {
  Axis a;
  a.first.push_back(0);
  for (const std::vector<Tap>& o : taps(in, out)) {
    a.taps.insert(a.taps.end(), o.begin(), o.end());
    a.first.push_back(a.taps.size());
  }
  return a;
}

AreaAverage::AreaAverage(int from_width, int from_height, int width, int height)
    : from_w_(from_width), from_h_(from_height), w_(width), h_(height),
      x_(axis(from_width, std::max(width, 0))), y_(axis(from_height, std::max(height, 0))) {}

GaugeFrame place_gauge(int x, int y, int own_width, int own_height, std::optional<int> width, std::optional<int> height) {
  GaugeFrame f{x, y, own_width, own_height, own_width, own_height};
  // The side not given, from the one given and the gauge's aspect ratio, held to the picture
  // limit before it becomes an int, so that it cannot overflow.
  const auto other_side = [](int given, int own_given, int own_other) {
    const double v = std::max(1.0, std::round(static_cast<double>(given) * own_other / std::max(own_given, 1)));
    return static_cast<int64_t>(std::min(v, static_cast<double>(kMaxPicturePixels) + 1));
  };
  int64_t w = own_width, h = own_height;
  if (width && height) {
    w = *width, h = *height;
  } else if (width) {
    w = *width, h = other_side(*width, own_width, own_height);
  } else if (height) {
    h = *height, w = other_side(*height, own_height, own_width);
  }
  require_picture_size(w, h, "the placed gauge");
  f.width = static_cast<int>(w);
  f.height = static_cast<int>(h);
  return f;
}

Image resample(const Image& src, int width, int height) {
  if (width == src.width() && height == src.height()) return src;
  require_picture_size(width, height, "the resized picture");
  Image out(width, height);
  if (src.empty() || width <= 0 || height <= 0) return out;
  // Every source pixel painted, so that nothing of the (black) result shows through.
  average_into(out, src, {}, {0, 0, width, height, src.width(), src.height()},
               AreaAverage(src.width(), src.height(), width, height));
  return out;
}

void lay_gauge(Image& window, const Image& gauge, const std::vector<uint8_t>& painted, const GaugeFrame& frame) {
  if (frame.width == gauge.width() && frame.height == gauge.height()) {
    for (int y = 0; y < gauge.height(); ++y)
      for (int x = 0; x < gauge.width(); ++x)
        if (painted.empty() || painted[static_cast<size_t>(y) * gauge.width() + x] != 0)
          window.set(frame.x + x, frame.y + y, gauge.at(x, y));
    return;
  }
  average_into(window, gauge, painted, frame, AreaAverage(gauge.width(), gauge.height(), frame.width, frame.height));
}

void GaugeLayer::lay(Image& window, const Image& gauge, const std::vector<uint8_t>& painted, const GaugeFrame& frame) {
  if (frame.width == gauge.width() && frame.height == gauge.height()) {
    lay_gauge(window, gauge, painted, frame);
    kept_ = false;
    return;
  }
  if (!layout_.maps(gauge.width(), gauge.height(), frame.width, frame.height)) {
    layout_ = AreaAverage(gauge.width(), gauge.height(), frame.width, frame.height);
    kept_ = false;
  }
  const Clip c = clip(window, frame);
  // What lies under the frame now, and (below) what the frame shows once laid: kept for the next
  // time, as window pixels of the frame row by row.
  const auto take = [&](std::vector<Rgb>& into) {
    into.clear();
    for (int oy = c.y0; oy < c.y1; ++oy) {
      const Rgb* row = window.row(frame.y + oy) + (frame.x + c.x0);
      into.insert(into.end(), row, row + (c.x1 - c.x0));
    }
  };
  const bool again = kept_ && frame.x == frame_.x && frame.y == frame_.y && window.width() == window_w_ &&
                     window.height() == window_h_ && painted.size() == painted_.size();
  if (!again) {
    take(under_);
    average_into(window, gauge, painted, frame, layout_);
  } else {
    // The gauge pixels (or their painted mask) that differ from the last time, as a box; the
    // window pixels whose columns and rows take from it are averaged again.
    int gx0 = gauge.width(), gx1 = -1, gy0 = gauge.height(), gy1 = -1;
    const size_t w = static_cast<size_t>(gauge.width());
    for (int y = 0; y < gauge.height(); ++y) {
      const Rgb* now = gauge.row(y);
      const Rgb* was = gauge_.row(y);
      const uint8_t* mask_now = painted.empty() ? nullptr : painted.data() + y * w;
      const uint8_t* mask_was = painted.empty() ? nullptr : painted_.data() + y * w;
      if (std::memcmp(now, was, w * sizeof(Rgb)) == 0 && (!mask_now || std::memcmp(mask_now, mask_was, w) == 0)) continue;
      for (int x = 0; x < gauge.width(); ++x)
        if (!(now[x] == was[x]) || (mask_now && mask_now[x] != mask_was[x])) gx0 = std::min(gx0, x), gx1 = std::max(gx1, x);
      gy0 = std::min(gy0, y), gy1 = std::max(gy1, y);
    }
    const auto touches = [](std::span<const AreaAverage::Tap> taps, int lo, int hi) {
      return !taps.empty() && taps.front().index <= hi && taps.back().index >= lo;
    };
    std::vector<uint8_t> column_changed(static_cast<size_t>(frame.width));
    for (int ox = c.x0; ox < c.x1; ++ox) column_changed[ox] = touches(layout_.columns(ox), gx0, gx1);
    size_t i = 0;
    for (int oy = c.y0; oy < c.y1; ++oy) {
      const bool row_changed = touches(layout_.rows(oy), gy0, gy1);
      Rgb* out = window.row(frame.y + oy) + (frame.x + c.x0);
      for (int ox = c.x0; ox < c.x1; ++ox, ++i, ++out) {
        const Rgb under = *out;
        if ((row_changed && column_changed[ox]) || !(under == under_[i]))
          average_pixel(*out, gauge, painted, layout_, ox, oy);
        else
          *out = laid_[i];
        under_[i] = under;
      }
    }
  }
  take(laid_);
  gauge_ = gauge;
  painted_ = painted;
  frame_ = frame;
  window_w_ = window.width(), window_h_ = window.height();
  kept_ = true;
}

}  // namespace zel::host
