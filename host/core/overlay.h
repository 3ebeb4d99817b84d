// The click map drawn over a gauge or a panel window: every rectangle of the registered mouse
// lists outlined and labelled, click areas with their event id, parents with their help id, and
// each label set where it hides the least of the picture's own legends.
#pragma once

#include <span>
#include <string>

#include "image.h"
#include "mouse_map.h"
#include "panel_window.h"

namespace zel::host {

inline constexpr Rgb kClickAreaColour{255, 220, 0};
inline constexpr Rgb kHelpAreaColour{0, 220, 255};

// Draws on `image`, which shows the gauge `scale` times enlarged. Labels carry the name the set
// gives a number where the longer label hides no more than the bare id would.
void draw_mouse_overlay(Image& image, const MouseMap& map, int scale);

// One gauge of a panel window, `frame` in the pixels of the picture drawn on.
struct OverlayGauge {
  const MouseMap* map;
  GaugeFrame frame;
  std::string name;  // the module, named on the label of the gauge's own edge
};
// Draws every gauge's click map on `window`, the panel's picture `scale` times its design size.
// A gauge's labels stay off every other gauge's rectangle.
void draw_panel_overlay(Image& window, std::span<const OverlayGauge> gauges, double scale);

}  // namespace zel::host
