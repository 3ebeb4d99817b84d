// The click map drawn over a gauge: every rectangle of the registered mouse list outlined and
// labelled, click areas with their event id, parents with their help id, each with the name the
// set gives it where the label fits.
#pragma once

#include <string>

#include "image.h"
#include "mouse_map.h"

namespace zel::host {

inline constexpr Rgb kClickAreaColour{255, 220, 0};
inline constexpr Rgb kHelpAreaColour{0, 220, 255};

// Draws on `image`, which shows the gauge `scale` times enlarged.
void draw_mouse_overlay(Image& image, const MouseMap& map, int scale);

// Small labels, in stb's built-in font, each pixel `size` pixels wide; (x, y) is the label's
// top-left corner.
void draw_label(Image& image, int x, int y, const std::string& text, Rgb colour, int size = 1);

}  // namespace zel::host
