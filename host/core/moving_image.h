// How the host shows a moving image: where its strip stands behind the window for the element's
// two values, and how the window picture is laid over the strip.
//
// Along each axis the value becomes a fraction of the element's range, and the fraction a place
// on the strip's scale, which the window's index column (row) reads: the strip column under
// that index moves from the scale's low column to its high column as the value goes from the
// range's low end to its high end, so the strip moves left (up) as the value rises. The strip
// never leaves the window: its offset stays within its travel, the strip's extent less the
// window picture's.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image.h"

namespace zel::host {

// Where `value` stands in the range low..high: 0 at low, 1 at high, in proportion between
// them. A value beyond either end counts as that end. Not-a-number counts as the low end, and so
// does every value of a range whose ends are equal: such a range has no length to move along.
inline double range_fraction(double value, double low, double high) {
  if (low == high) return 0.0;
  const double f = (value - low) / (high - low);
  if (!(f >= 0.0)) return 0.0;  // below the low end, or not a number
  return std::min(f, 1.0);
}

// The scale of a strip along one axis: the strip columns (rows) that the range's two ends bring
// under the window's index column (row).
struct StripScale {
  double low_column;
  double high_column;
  double index_column;
};

// A strip with no scale of its own that the host knows: the range spread over the strip's travel,
// the low end showing the strip's first column at the window's first column and the high end
// its last at the window's last.
inline StripScale spread_over_travel(int strip_extent, int window_extent) {
  return {0.0, static_cast<double>(std::max(strip_extent - window_extent, 0)), 0.0};
}

// The strip column (row) that stands at the window's first column (row) for `fraction` of the
// range on `scale`: the nearest whole column, halves rounded up, kept within 0..travel.
inline int strip_offset(double fraction, const StripScale& scale, int strip_extent, int window_extent) {
  const double column = scale.low_column + fraction * (scale.high_column - scale.low_column);
  const double offset = std::floor(column - scale.index_column + 0.5);
  const int travel = std::max(strip_extent - window_extent, 0);
  if (!(offset >= 0.0)) return 0;
  return offset >= travel ? travel : static_cast<int>(offset);
}

// Draws the window with its top-left corner at (x, y) of `canvas`: the strip first, clipped to
// the window and standing with its column offset_x and row offset_y at the window's top-left
// pixel; then the window picture over it, each of its pixels making the canvas pixel the lighter,
// channel by channel, of itself and what lies there. The window picture's dark ground so lets the
// strip show, and its light marks (the compass's lubber line) lie over the strip.
// With `black_unpainted`, pure black is unpainted as in any picture: a pure black strip pixel
// leaves what is under it, and a pure black window pixel lies outside the window, where the
// strip is not drawn at all.
inline void draw_moving_image(Image& canvas, int x, int y, const Image& window, const Image& strip, int offset_x,
                              int offset_y, bool black_unpainted) {
  // Clipped once, to the canvas and, row by row, to the strip: a sweep draws it at every frame.
  const int wx0 = std::max(0, -x), wx1 = std::min(window.width(), canvas.width() - x);
  const int wy0 = std::max(0, -y), wy1 = std::min(window.height(), canvas.height() - y);
  const int sx0 = std::max(wx0, -offset_x), sx1 = std::min(wx1, strip.width() - offset_x);
  for (int wy = wy0; wy < wy1; ++wy) {
    const Rgb* from = window.row(wy);
    Rgb* to = canvas.row(y + wy);
    const int sy = wy + offset_y;
    const Rgb* card = sy >= 0 && sy < strip.height() ? strip.row(sy) : nullptr;
    for (int wx = wx0; wx < wx1; ++wx) {
      const Rgb w = from[wx];
      if (black_unpainted && w == kPureBlack) continue;
      Rgb under = to[x + wx];
      if (card && wx >= sx0 && wx < sx1) {
        const Rgb s = card[wx + offset_x];
        if (!(black_unpainted && s == kPureBlack)) under = s;
      }
      to[x + wx] = {std::max(w.r, under.r), std::max(w.g, under.g), std::max(w.b, under.b)};
    }
  }
}

}  // namespace zel::host
