#include "panel_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "errors.h"

namespace zel::host {
namespace {

using Tap = AreaAverage::Tap;

// The source pixels that output pixel o of `out` pixels covers, of `in` pixels, with the share
// of each that lies under it. (Kept apart, as it always was: its arithmetic gives the weights
// every laid picture is made of.)
[[gnu::noinline]] std::vector<std::vector<Tap>> taps(int in, int out) {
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

// `v` rounded to a double, as storing it to memory rounds it.
double stored(long double v) {
  volatile double d = static_cast<double>(v);
  return d;
}

// The channel value nearest `v`, halves away from zero, held to 0..255: clamp(lround(v), 0, 255),
// where an lround out of the range of long (past 2^31, infinite, not a number) gives 0. Worked
// out from the bits of `v`, without the x87 control-word changes lround makes at every call.
uint8_t channel(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int top = static_cast<int>(bits >> 52);  // sign and biased exponent
  if (top < 1022) return 0;                      // 0 <= v < 0.5
  if (top > 1030) return top < 2047 && v < 2147483647.5 ? 255 : 0;  // v >= 256, or negative, or neither
  // 0.5 <= v < 256: v is mantissa * 2^-shift, with 45 <= shift <= 53; adding half of 2^shift
  // rounds a half up, which for positive v is away from zero.
  const int shift = 1075 - top;
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const uint64_t n = (mantissa + (uint64_t{1} << (shift - 1))) >> shift;
  return static_cast<uint8_t>(std::min<uint64_t>(n, 255));
}

// The averaging itself, window pixel by window pixel of `frame` (clipped to `window`). The sums
// are kept in x87 extended precision; the red channel is mixed from them, the green and blue
// channels and the window's share from them rounded to double. Every picture laid so far came
// out of exactly this arithmetic, so each keeps its bytes.
void average_into(Image& window, const Image& gauge, const std::vector<uint8_t>& painted, const GaugeFrame& frame,
                  const AreaAverage& layout) {
  const size_t stride = static_cast<size_t>(gauge.width());
  for (int oy = 0; oy < frame.height; ++oy) {
    const int wy = frame.y + oy;
    if (wy < 0 || wy >= window.height()) continue;
    const std::span<const Tap> rows = layout.rows(oy);
    Rgb* out = window.row(wy);
    for (int ox = 0; ox < frame.width; ++ox) {
      const int wx = frame.x + ox;
      if (wx < 0 || wx >= window.width()) continue;
      const std::span<const Tap> columns = layout.columns(ox);
      long double r = 0, g = 0, b = 0, cover = 0, total = 0;
      for (const Tap& ty : rows) {
        const Rgb* src = gauge.row(ty.index);
        const uint8_t* mask = painted.empty() ? nullptr : painted.data() + static_cast<size_t>(ty.index) * stride;
        for (const Tap& tx : columns) {
          const long double w = static_cast<long double>(ty.weight) * tx.weight;
          total += w;
          if (mask && !mask[tx.index]) continue;
          const Rgb p = src[tx.index];
          r += w * p.r, g += w * p.g, b += w * p.b, cover += w;
        }
      }
      if (cover <= 0) continue;
      const long double rest = (total - cover) / total;
      const long double rest_d = stored(rest), total_d = stored(total);
      Rgb& under = out[wx];
      under = {channel(stored(r / total + rest * under.r)), channel(stored(stored(g) / total_d + rest_d * under.g)),
               channel(stored(stored(b) / total_d + rest_d * under.b))};
    }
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
  // Every source pixel painted, so that nothing of the (black) result shows through.
  average_into(out, src, {}, {0, 0, width, height, src.width(), src.height()},
               AreaAverage(src.width(), src.height(), width, height));
  return out;
}

void lay_gauge(Image& window, const Image& gauge, const std::vector<uint8_t>& painted, const GaugeFrame& frame) {
  AreaAverage layout;
  lay_gauge(window, gauge, painted, frame, layout);
}

void lay_gauge(Image& window, const Image& gauge, const std::vector<uint8_t>& painted, const GaugeFrame& frame,
               AreaAverage& layout) {
  const auto is_painted = [&](int x, int y) {
    return painted.empty() || painted[static_cast<size_t>(y) * gauge.width() + x] != 0;
  };
  if (frame.width == gauge.width() && frame.height == gauge.height()) {
    for (int y = 0; y < gauge.height(); ++y)
      for (int x = 0; x < gauge.width(); ++x)
        if (is_painted(x, y)) window.set(frame.x + x, frame.y + y, gauge.at(x, y));
    return;
  }
  if (!layout.maps(gauge.width(), gauge.height(), frame.width, frame.height))
    layout = AreaAverage(gauge.width(), gauge.height(), frame.width, frame.height);
  average_into(window, gauge, painted, frame, layout);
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
