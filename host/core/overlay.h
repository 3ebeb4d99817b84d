// The click map drawn over a gauge or a panel window: every rectangle of the registered mouse
// lists outlined and labelled, click areas with their event id, parents with their help id, each
// with the name the set gives the number. Labels are set in a font compiled into gaugehost, its
// capitals and digits at least 11 pixels tall at every scale, each against its box or joined to
// it by a leader line, never over another label or another gauge. Where the picture has no room
// for them, the boxes are numbered and a legend table beside the picture names each number; the
// picture then grows to hold the numbers and the table.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "image.h"
#include "mouse_map.h"
#include "panel_window.h"

namespace zel::host {

inline constexpr Rgb kClickAreaColour{255, 220, 0};
inline constexpr Rgb kHelpAreaColour{0, 220, 255};
inline constexpr Rgb kNoteColour{235, 235, 235};
// The opaque backing of every label, and what the picture grows by.
inline constexpr Rgb kLabelBacking{16, 16, 16};
inline constexpr Rgb kCanvasGrowth{40, 42, 46};

// The smallest capital height of a label, in pixels of the picture drawn on.
inline constexpr int kMinLabelCapHeight = 11;

// A rectangle of pixels, both corners included.
struct OverlayRect {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool meets(const OverlayRect& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
  bool holds(const OverlayRect& o) const { return x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1; }
  OverlayRect grown(int by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
  friend bool operator==(const OverlayRect&, const OverlayRect&) = default;
};

struct OverlayPoint {
  int x = 0, y = 0;
};

// One label: what it names and where it stands, in pixels of the overlay's picture.
struct OverlayLabel {
  OverlayRect box;     // the area it names
  bool outlined;       // the area's outline is drawn (not for a lone gauge's own edge)
  Rgb colour;
  size_t gauge;        // the gauge of the area: an index into OverlayLayout::gauges
  std::string text;    // the id and the set's name for it; or what a gauge without areas lacks
  std::vector<std::string> lines;  // as set: the text on one or two lines, or the area's number
  int number = 0;      // 1 and up where the boxes are numbered: the legend names it
  OverlayRect at;      // the label's backing, border included
  bool leader = false;  // a line joins the label (leader_from, on its edge) to its box (leader_to)
  OverlayPoint leader_from, leader_to;
};

// A row of the legend table: a number and the text of its label.
struct OverlayLegendRow {
  int number;
  std::string text;
  Rgb colour;
  OverlayRect at;
};

struct OverlayLayout {
  int width = 0, height = 0;        // of the picture with the overlay, which may be larger than the picture drawn on
  int picture_x = 0, picture_y = 0;  // where that picture lies in it
  int cap_height = 0;                // of the labels' capitals and digits
  std::vector<OverlayRect> gauges;   // each gauge's rectangle
  std::vector<OverlayLabel> labels;
  std::vector<OverlayLegendRow> legend;  // empty unless the boxes are numbered
};

// The overlay of a lone gauge's mouse map on `picture`, which shows the gauge `scale` times
// enlarged. Where the gauge has no click or help area, one label says so.
OverlayLayout lay_out_mouse_overlay(const Image& picture, const MouseMap& map, int scale);

// One gauge of a panel window, `frame` in the pixels of the picture drawn on.
struct OverlayGauge {
  const MouseMap* map;  // null: the gauge registered no mouse list
  GaugeFrame frame;
  std::string name;  // the module, named on the label of the gauge's own edge
};
// The overlay of every gauge's click map on `window`, the panel's picture `scale` times its
// design size.
OverlayLayout lay_out_panel_overlay(const Image& window, std::span<const OverlayGauge> gauges, double scale);

// The picture with the overlay: `picture` (the one the layout was made for) placed in the
// layout's size, outlines, leader lines, labels and legend drawn over it.
Image draw_overlay(const Image& picture, const OverlayLayout& layout);

// Both steps at once: `image` becomes the picture with the overlay.
void draw_mouse_overlay(Image& image, const MouseMap& map, int scale);
void draw_panel_overlay(Image& window, std::span<const OverlayGauge> gauges, double scale);

}  // namespace zel::host
