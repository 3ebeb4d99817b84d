// A panel window as the host draws it: the window's background stretched to its design size,
// and each gauge's picture laid over it at its place and size. Positions and sizes are in the
// window's design units, one unit to one pixel of the picture.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bmp.h"
#include "image.h"
#include "mouse_map.h"

namespace zel::host {

// Where a gauge stands in its window, and how the window's units map onto the gauge's own pixels.
struct GaugeFrame {
  int x = 0, y = 0;           // top-left corner, in window units
  int width = 0, height = 0;  // placed size, in window units
  int own_width = 0, own_height = 0;  // the gauge's background picture

  bool holds(int wx, int wy) const { return wx >= x && wy >= y && wx < x + width && wy < y + height; }
  // The gauge pixel under window point (wx, wy), which `holds`.
  int gauge_x(int wx) const { return static_cast<int>((static_cast<long long>(wx - x) * own_width) / width); }
  int gauge_y(int wy) const { return static_cast<int>((static_cast<long long>(wy - y) * own_height) / height); }
};

// The placed size of a gauge of own size own_width by own_height: width and height as given;
// width (or height) alone scales the gauge keeping its aspect ratio (the other rounded to the
// nearest unit, at least 1); neither, its own size. A width or height of 0 places it unseen.
// Throws PictureTooLarge for a placed size beyond the picture limit (bmp.h).
GaugeFrame place_gauge(int x, int y, int own_width, int own_height, std::optional<int> width, std::optional<int> height);

// How area averaging maps a picture of one size onto another: for each column and row of the
// result, the source columns and rows it covers, each with the share of it that lies there.
// Worked out once for a pair of sizes, it serves every picture of those sizes (GaugeLayer keeps
// one for a gauge laid at every frame).
class AreaAverage {
 public:
  AreaAverage() = default;
  AreaAverage(int from_width, int from_height, int width, int height);
  // Whether this is the mapping of from_width by from_height onto width by height.
  bool maps(int from_width, int from_height, int width, int height) const {
    return from_width == from_w_ && from_height == from_h_ && width == w_ && height == h_;
  }

  struct Tap {
    int index;  // the source column or row
    uint32_t weight;  // the share of it under the result's column or row, in 1/result-size units
  };
  // The source columns under result column x, and the source rows under result row y.
  std::span<const Tap> columns(int x) const { return x_.of(x); }
  std::span<const Tap> rows(int y) const { return y_.of(y); }

 private:
  struct Axis {
    std::vector<Tap> taps;
    std::vector<size_t> first;  // result pixel o's taps are taps[first[o]] to taps[first[o + 1]]
    std::span<const Tap> of(int o) const { return {taps.data() + first[o], taps.data() + first[o + 1]}; }
  };
  static Axis axis(int in, int out);
  int from_w_ = -1, from_h_ = -1, w_ = -1, h_ = -1;
  Axis x_, y_;
};

// `src` resized to width by height by area averaging: each pixel of the result is the mean of
// the part of `src` it covers, each source pixel weighted by how much of it lies there. A size
// equal to the source's copies it pixel for pixel. Throws PictureTooLarge for a size beyond the
// picture limit (bmp.h).
Image resample(const Image& src, int width, int height);

// Lays `gauge` (drawn at its own size) over `window` in `frame`, resized by area averaging.
// Only the pixels where `painted` is set (one per pixel of `gauge`; empty: all of them) count:
// each window pixel takes the painted share of what covers it, and shows the window for the rest.
// At the gauge's own size the painted pixels are so copied as they are, the others left alone.
void lay_gauge(Image& window, const Image& gauge, const std::vector<uint8_t>& painted, const GaugeFrame& frame);

// A gauge laid over a window again and again, frame after frame: lays what lay_gauge lays. It
// keeps the mapping of the gauge's size onto its placed size while the sizes stay, and what it
// laid the last time, so that a window pixel whose gauge pixels, painted mask and window pixel
// under it are all as they were then is not averaged again.
class GaugeLayer {
 public:
  void lay(Image& window, const Image& gauge, const std::vector<uint8_t>& painted, const GaugeFrame& frame);

 private:
  AreaAverage layout_;
  bool kept_ = false;  // the rest holds the last lay
  GaugeFrame frame_;
  int window_w_ = 0, window_h_ = 0;
  Image gauge_;
  std::vector<uint8_t> painted_;
  std::vector<Rgb> under_, laid_;  // the frame's window pixels (clipped) before and after it
};

}  // namespace zel::host
