// The live window's arrange mode, apart from the window: where each gauge of a panel window
// stands and how big it is, the selected gauge, moving and resizing it with snapping to the
// other gauges' and the window's edges, undo and redo; and the save, which writes each changed
// gaugeNN= line back into the panel file's own bytes and leaves every other byte as it was.
//
// Places and sizes are in the window's design units (picture pixels at zoom 1).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::host {

struct GaugeBox {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const GaugeBox&, const GaugeBox&) = default;
};

// How a gauge line gives the size: `name, x, y`, `name, x, y, width` (the height follows from
// the aspect ratio), or `name, x, y, width, height`.
enum class LineForm { Place, Width, WidthHeight };

// A gauge as arrange mode knows it.
struct ArrangedGauge {
  std::string key;    // its line's key, "gauge05"
  std::string label;  // as the window names it
  int own_width = 0, own_height = 0;
  LineForm form = LineForm::Place;  // its line's form in the file
  GaugeBox box;                     // where it stands now
  GaugeBox saved;                   // where the file puts it
};

// The height a line of width alone gives a gauge of own size own_width by own_height.
int height_for_width(int width, int own_width, int own_height);
// The form a line takes to give `box` to `g`: its own form where that serves, the smallest
// that does where not (a line never loses a field it had).
LineForm form_for(const ArrangedGauge& g, const GaugeBox& box);

// What a drag takes hold of: the gauge itself (it moves), or a corner (the opposite one stays).
enum class Handle { Move, TopLeft, TopRight, BottomLeft, BottomRight };

// `start` dragged by (dx, dy) at `handle`. A resize keeps the size at least 1 by 1, and with
// `keep_aspect` the gauge's own aspect ratio (the height follows the width).
GaugeBox drag_box(const GaugeBox& start, Handle handle, int dx, int dy, bool keep_aspect, int own_width, int own_height);

// A guide line shown while a dragged edge lies on another: a vertical line at x = `at`, or a
// horizontal one at y = `at`.
struct Guide {
  bool vertical = true;
  int at = 0;
  friend bool operator==(const Guide&, const Guide&) = default;
};
struct Snapped {
  GaugeBox box;
  std::vector<Guide> guides;
};
// `box`, being dragged at `handle`, moved onto the nearest edge of `others` or of the window
// (0 and window_width, 0 and window_height) within `reach` units, in each direction on its own:
// a move snaps whichever of its two edges lies nearer, a resize only the edges it drags. With
// `keep_aspect`, a resize snaps the width alone.
Snapped snap_box(const GaugeBox& box, Handle handle, const std::vector<GaugeBox>& others, int window_width,
                 int window_height, int reach, bool keep_aspect, int own_width, int own_height);

class Arrangement {
 public:
  // The gauges, in line order. A gauge of a key arranged before keeps its arrangement when the
  // file still puts it where it did; the undo history goes where the gauges change.
  void set_gauges(std::vector<ArrangedGauge> gauges);
  const std::vector<ArrangedGauge>& gauges() const { return gauges_; }
  const ArrangedGauge* find(const std::string& key) const;

  // The selected gauge (-1: none).
  int selected() const { return selected_; }
  void select(int index);
  // The next gauge in line order after the selected one, round the list.
  void select_next(int step = 1);
  // The topmost gauge holding design point (x, y), the last in line order; -1 where none does.
  int at(int x, int y) const;

  // A change of the selected gauge in steps (a drag): begin, move it as often as it goes, end;
  // the whole drag is one step of undo, and none where the gauge ends where it began.
  void begin();
  void place(const GaugeBox& box);
  void end();
  bool editing() const { return editing_; }
  const GaugeBox& start() const { return start_; }
  // The selected gauge moved by (dx, dy) at once: one step of undo.
  void nudge(int dx, int dy);

  bool undo();
  bool redo();

  // Whether a gauge stands elsewhere than its line puts it.
  bool unsaved() const;
  // The file now puts every gauge where it stands.
  void mark_saved();

 private:
  struct Step {
    std::string key;
    GaugeBox before, after;
  };
  ArrangedGauge* by_key(const std::string& key);
  // Undo and redo: the newest step of `from` taken back (`to_box` the box it puts the gauge
  // in) and kept in `to`.
  bool replay(std::vector<Step>& from, std::vector<Step>& to, GaugeBox Step::*to_box);

  std::vector<ArrangedGauge> gauges_;
  int selected_ = -1;
  bool editing_ = false;
  GaugeBox start_;
  std::vector<Step> undo_, redo_;
};

// The panel file's bytes with the gauge line `key` of section [Window<window>] (both matched
// regardless of case, the number by its value) made to give `box` in `form`: only the x, y,
// width and height fields change, each keeping the spaces around it; the name, a sixth field,
// a trailing comment ("//", ";" or "#") and the line end stay byte for byte, and so does every
// other line. A field the form needs that the line lacks is added after the last one it has; an
// empty field is filled. Throws FormatError where the section or the line is not there or the
// line has no x and y fields.
std::string rewrite_gauge_line(std::string_view file, int window, std::string_view key, const GaugeBox& box,
                               LineForm form, const std::string& path);

}  // namespace zel::host
