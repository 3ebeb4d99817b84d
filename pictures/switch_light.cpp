#include "switch_light.h"

#include <algorithm>

namespace picgen {
namespace {

// Dark plastic, a touch cool, never pure black.
Rgb plastic(int level) {
  const int v = std::clamp(level, 8, 200);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v + 3)};
}

// Shade of the face body on row v (0 at the top of the face). The rocker is pressed in at the
// bottom: its upper half leans toward the light and is lighter, its lower half leans away.
int body_level(int v) {
  constexpr int top = 62, pivot_upper = 48, pivot_lower = 38, bottom = 26;
  const int mid = kRockerWindowTop + kSwitchLightHeight / 2;  // the pivot, behind the window
  if (v <= mid) return top + (pivot_upper - top) * v / mid;
  return pivot_lower + (bottom - pivot_lower) * (v - mid) / (kRockerFaceHeight - 1 - mid);
}

}  // namespace

Canvas switch_light(bool lit) {
  Canvas c(kSwitchLightWidth, kSwitchLightHeight, kSwitchLightGrey);
  if (lit)
    c.fill_rect(kSwitchLightBorder, kSwitchLightBorder, kSwitchLightWidth - 1 - kSwitchLightBorder,
                kSwitchLightHeight - 1 - kSwitchLightBorder, kSwitchLightGreen);
  return c;
}

void draw_rocker_face(Canvas& c, int x, int y) {
  constexpr int w = kRockerFaceWidth, h = kRockerFaceHeight;
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) {
      // A faint roundness across the face: the middle columns catch a little more light.
      const int across = (u > 4 && u < w - 5) ? 3 : 0;
      c.set(x + u, y + v, plastic(body_level(v) + across));
    }

  // The pivot line where the two halves meet, seen beside the window.
  const int pivot = kRockerWindowTop + kSwitchLightHeight / 2;
  c.hline(x + 1, x + kRockerWindowLeft - 2, y + pivot, plastic(20));
  c.hline(x + kRockerWindowLeft + kSwitchLightWidth + 1, x + w - 2, y + pivot, plastic(20));

  // Grip ridges on the lower half, each a lit edge over a shadow.
  for (int v = 40; v <= 49; v += 3) {
    c.hline(x + 5, x + w - 6, y + v, plastic(body_level(v) + 16));
    c.hline(x + 5, x + w - 6, y + v + 1, plastic(body_level(v) - 12));
  }

  // Bevel: lit from the upper left.
  c.hline(x, x + w - 1, y, plastic(98));
  c.vline(x, y, y + h - 1, plastic(78));
  c.vline(x + w - 1, y + 1, y + h - 1, plastic(18));
  c.hline(x + 1, x + w - 1, y + h - 1, plastic(12));
  c.hline(x + 1, x + w - 2, y + 1, plastic(80));

  // The light window, recessed: shadow along its upper and left rim, a lit lip below and right.
  const int wx0 = x + kRockerWindowLeft, wy0 = y + kRockerWindowTop;
  const int wx1 = wx0 + kSwitchLightWidth - 1, wy1 = wy0 + kSwitchLightHeight - 1;
  c.hline(wx0 - 1, wx1 + 1, wy0 - 1, plastic(12));
  c.vline(wx0 - 1, wy0 - 1, wy1 + 1, plastic(12));
  c.hline(wx0, wx1 + 1, wy1 + 1, plastic(84));
  c.vline(wx1 + 1, wy0, wy1 + 1, plastic(70));
  c.fill_rect(wx0, wy0, wx1, wy1, kSwitchLightGrey);
}

void draw_switch_position(Canvas& c, const SwitchPosition& p) {
  c.frame_rect(p.frame_x, p.frame_y, p.frame_x + kSwitchFrameWidth - 1,
               p.frame_y + kSwitchFrameHeight - 1, kSwitchFrameLine, kSwitchPanelMarking);
  draw_rocker_face(c, p.face_x, p.face_y);
}

}  // namespace picgen
