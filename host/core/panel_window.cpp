#include "panel_window.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "errors.h"

namespace zel::host {
namespace {

// The source pixels that output pixel o of `out` pixels covers, of `in` pixels, with the share
// of each that lies under it.
struct Tap {
  int index;
  double weight;
};
std::vector<std::vector<Tap>> taps(int in, int out) {
  std::vector<std::vector<Tap>> all(static_cast<size_t>(out));
  const double step = static_cast<double>(in) / out;
  for (int o = 0; o < out; ++o) {
    const double from = o * step, to = (o + 1) * step;
    for (int i = static_cast<int>(std::floor(from)); i < to && i < in; ++i) {
      const double w = std::min<double>(i + 1, to) - std::max<double>(i, from);
      if (w > 1e-12) all[static_cast<size_t>(o)].push_back({i, w});
    }
  }
  return all;
}

uint8_t channel(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

GaugeFrame place_gauge(int x, int y, int own_width, int own_height, std::optional<int> width, std::optional<int> height) {
  GaugeFrame f{x, y, own_width, own_height, own_width, own_height};
  if (width) {
    f.width = *width;
    f.height = height ? *height
                      : std::max(1, static_cast<int>(std::lround(static_cast<double>(*width) * own_height / std::max(own_width, 1))));
  }
  return f;
}

Image resample(const Image& src, int width, int height) {
  if (width == src.width() && height == src.height()) return src;
  Image out(width, height);
  if (src.empty() || width <= 0 || height <= 0) return out;
  const auto xs = taps(src.width(), width), ys = taps(src.height(), height);
  for (int oy = 0; oy < height; ++oy)
    for (int ox = 0; ox < width; ++ox) {
      double r = 0, g = 0, b = 0, total = 0;
      for (const Tap& ty : ys[static_cast<size_t>(oy)])
        for (const Tap& tx : xs[static_cast<size_t>(ox)]) {
          const double w = ty.weight * tx.weight;
          const Rgb p = src.at(tx.index, ty.index);
          r += w * p.r, g += w * p.g, b += w * p.b, total += w;
        }
      out.set(ox, oy, {channel(r / total), channel(g / total), channel(b / total)});
    }
  return out;
}

void lay_gauge(Image& window, const Image& gauge, const std::vector<uint8_t>& painted, const GaugeFrame& frame) {
  const auto is_painted = [&](int x, int y) {
    return painted.empty() || painted[static_cast<size_t>(y) * gauge.width() + x] != 0;
  };
  if (frame.width == gauge.width() && frame.height == gauge.height()) {
    for (int y = 0; y < gauge.height(); ++y)
      for (int x = 0; x < gauge.width(); ++x)
        if (is_painted(x, y)) window.set(frame.x + x, frame.y + y, gauge.at(x, y));
    return;
  }
  const auto xs = taps(gauge.width(), frame.width), ys = taps(gauge.height(), frame.height);
  for (int oy = 0; oy < frame.height; ++oy)
    for (int ox = 0; ox < frame.width; ++ox) {
      const int wx = frame.x + ox, wy = frame.y + oy;
      if (wx < 0 || wy < 0 || wx >= window.width() || wy >= window.height()) continue;
      double r = 0, g = 0, b = 0, cover = 0, total = 0;
      for (const Tap& ty : ys[static_cast<size_t>(oy)])
        for (const Tap& tx : xs[static_cast<size_t>(ox)]) {
          const double w = ty.weight * tx.weight;
          total += w;
          if (!is_painted(tx.index, ty.index)) continue;
          const Rgb p = gauge.at(tx.index, ty.index);
          r += w * p.r, g += w * p.g, b += w * p.b, cover += w;
        }
      if (cover <= 0) continue;
      const double rest = (total - cover) / total;
      const Rgb under = window.at(wx, wy);
      window.set(wx, wy, {channel(r / total + rest * under.r), channel(g / total + rest * under.g),
                          channel(b / total + rest * under.b)});
    }
}

Image read_bmp_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError("cannot open the bitmap '" + path + "': no such file, or it cannot be read");
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M')
    throw FormatError("'" + path + "' is not a bitmap file (it does not start with 'BM')");
  try {
    return decode_dib({bytes.data() + 14, bytes.size() - 14}).image;
  } catch (const FormatError& e) {
    throw FormatError("bitmap '" + path + "': " + e.what());
  }
}

}  // namespace zel::host
