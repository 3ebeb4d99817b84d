/*
 * Draws shapes into a canvas's array of pixels, stored row by row. The shape methods work out
 * which pixels they cover and paint them through set or blend, which ignore coordinates outside
 * the canvas, so shapes may overhang its edges. Lines, rings and polygons are tested at pixel
 * centres, half a pixel in from the integer coordinates, while rectangles take whole pixels with
 * both corners included.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "picgen.h"

namespace picgen {

// Moves each channel from a (t = 0) to b (t = 1), rounded to nearest: 10 towards 20 at 0.25 is
// 12.5, stored as 13. t must stay within 0 to 1 or a channel can leave the byte range; blend
// clamps it first.
Rgb mix(Rgb a, Rgb b, double t) {
  auto m = [t](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(std::lround(x + (static_cast<double>(y) - x) * t));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

Canvas::Canvas(int width, int height, Rgb fill) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("canvas size must be positive");
  px_.assign(static_cast<size_t>(width) * height, fill);
}

void Canvas::set(int x, int y, Rgb c) {
  if (contains(x, y)) px_[static_cast<size_t>(y) * width_ + x] = c;
}

void Canvas::blend(int x, int y, Rgb c, double alpha) {
  if (!contains(x, y)) return;
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha <= 0) return;
  set(x, y, alpha >= 1 ? c : mix(at(x, y), c, alpha));
}

void Canvas::fill_rect(int x0, int y0, int x1, int y1, Rgb c) {
  for (int y = std::max(y0, 0); y <= std::min(y1, height_ - 1); ++y)
    for (int x = std::max(x0, 0); x <= std::min(x1, width_ - 1); ++x) set(x, y, c);
}

// The border grows inwards from the given corners: with t = 2 and y0 = 0, the top bar covers rows
// 0 and 1.
void Canvas::frame_rect(int x0, int y0, int x1, int y1, int t, Rgb c) {
  fill_rect(x0, y0, x1, y0 + t - 1, c);
  fill_rect(x0, y1 - t + 1, x1, y1, c);
  fill_rect(x0, y0, x0 + t - 1, y1, c);
  fill_rect(x1 - t + 1, y0, x1, y1, c);
}

void Canvas::line(double x0, double y0, double x1, double y1, double thickness, Rgb c) {
  // Paints pixel centres within thickness/2 of the segment.
  const double half = thickness / 2;
  const int xa = static_cast<int>(std::floor(std::min(x0, x1) - half)) - 1;
  const int xb = static_cast<int>(std::ceil(std::max(x0, x1) + half)) + 1;
  const int ya = static_cast<int>(std::floor(std::min(y0, y1) - half)) - 1;
  const int yb = static_cast<int>(std::ceil(std::max(y0, y1) + half)) + 1;
  const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  for (int y = ya; y <= yb; ++y)
    for (int x = xa; x <= xb; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // t is the place along the segment nearest the pixel centre. Clamping it to the ends gives
      // round caps, and a segment of no length becomes a dot instead of dividing by zero.
      double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
      // The small allowance keeps centres lying exactly on the edge from being lost to rounding.
      if (ex * ex + ey * ey <= half * half + 1e-9) set(x, y, c);
    }
}

namespace {
// Coverage of pixel (x, y) by the annulus r_in..r_out, by 4x4 supersampling.
double annulus_coverage(double cx, double cy, double r_in, double r_out, int x, int y) {
  int hits = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel each way; 8 hits of 16 give a
      // coverage of 0.5.
      const double px = x + (sx + 0.5) / 4 - cx, py = y + (sy + 0.5) / 4 - cy;
      const double d2 = px * px + py * py;
      if (d2 <= r_out * r_out && d2 >= r_in * r_in) ++hits;
    }
  return hits / 16.0;
}
}  // namespace

void Canvas::ring(double cx, double cy, double r_in, double r_out, Rgb c, bool aa) {
  const int x0 = static_cast<int>(std::floor(cx - r_out)) - 1, x1 = static_cast<int>(std::ceil(cx + r_out)) + 1;
  const int y0 = static_cast<int>(std::floor(cy - r_out)) - 1, y1 = static_cast<int>(std::ceil(cy + r_out)) + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (aa) {
        blend(x, y, c, annulus_coverage(cx, cy, r_in, r_out, x, y));
      } else {
        const double px = x + 0.5 - cx, py = y + 0.5 - cy, d2 = px * px + py * py;
        if (d2 <= r_out * r_out && d2 >= r_in * r_in) set(x, y, c);
      }
    }
}

void Canvas::disc(double cx, double cy, double r, Rgb c, bool aa) { ring(cx, cy, 0, r, c, aa); }

void Canvas::polygon(const std::vector<std::pair<double, double>>& pts, Rgb c) {
  if (pts.size() < 3) return;
  double ymin = pts[0].second, ymax = ymin;
  for (auto& p : pts) ymin = std::min(ymin, p.second), ymax = std::max(ymax, p.second);
  for (int y = static_cast<int>(std::floor(ymin)); y <= static_cast<int>(std::ceil(ymax)); ++y) {
    const double py = y + 0.5;
    std::vector<double> xs;
    for (size_t i = 0; i < pts.size(); ++i) {
      auto [ax, ay] = pts[i];
      auto [bx, by] = pts[(i + 1) % pts.size()];
      // Counting only one end as inclusive makes a vertex on the scan line count once where the
      // outline passes through it, and skips horizontal edges, so by - ay is never zero here.
      if ((ay <= py) != (by <= py)) xs.push_back(ax + (py - ay) * (bx - ax) / (by - ay));
    }
    std::sort(xs.begin(), xs.end());
    // Sorted crossings are taken in pairs, the even-odd rule. Crossings at 2.2 and 5.5 paint x = 2
    // to 5, whose centres run from 2.5 to 5.5.
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      for (int x = static_cast<int>(std::ceil(xs[i] - 0.5)); x + 0.5 <= xs[i + 1]; ++x) set(x, y, c);
  }
}

void Canvas::blit(const Canvas& src, int x, int y) {
  for (int sy = 0; sy < src.height(); ++sy)
    for (int sx = 0; sx < src.width(); ++sx) set(x + sx, y + sy, src.at(sx, sy));
}

void Canvas::map(const std::function<Rgb(int, int, Rgb)>& f) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) px_[static_cast<size_t>(y) * width_ + x] = f(x, y, at(x, y));
}

// The same position and seed give the same value, by unsigned arithmetic that wraps. The top 24
// bits of the hash are divided by 2^24, so the result is at least 0 and below 1.
double noise(int x, int y, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^
               static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return (h >> 8) / 16777216.0;
}

}  // namespace picgen
