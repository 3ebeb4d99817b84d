// A panel window as the host draws it: the window's background stretched to its design size,
// and each gauge's picture laid over it at its place and size. Positions and sizes are in the
// window's design units, one unit to one pixel of the picture.
#pragma once

#include <optional>
#include <string>
#include <vector>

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
// width alone scales the gauge keeping its aspect ratio (the height rounded to the nearest unit,
// at least 1); neither, its own size.
GaugeFrame place_gauge(int x, int y, int own_width, int own_height, std::optional<int> width, std::optional<int> height);

// `src` resized to width by height by area averaging: each pixel of the result is the mean of
// the part of `src` it covers, each source pixel weighted by how much of it lies there. A size
// equal to the source's copies it pixel for pixel.
Image resample(const Image& src, int width, int height);

// Lays `gauge` (drawn at its own size) over `window` in `frame`, resized by area averaging.
// Only the pixels where `painted` is set (one per pixel of `gauge`; empty: all of them) count:
// each window pixel takes the painted share of what covers it, and shows the window for the rest.
// At the gauge's own size the painted pixels are so copied as they are, the others left alone.
void lay_gauge(Image& window, const Image& gauge, const std::vector<uint8_t>& painted, const GaugeFrame& frame);


// Reads a bitmap file (BITMAPFILEHEADER, then a DIB as decode_dib reads it); throws FormatError.
Image read_bmp_file(const std::string& path);

}  // namespace zel::host
