// What `gaugehost live` holds and changes, apart from the window that shows it: the host
// variables' values, their sweeps and steps, the presets, the typed command language, and what
// lies under a point of the scene's picture (the gauge, its help id, the event a click there
// sends and what the event map makes of it). The window keeps the view (painting, input, layout)
// and sends the values that change to the scene process; a click is resolved here, through the
// mouse maps the window holds for every gauge, and only its new values go to the scene.
//
// Times are milliseconds of a clock that wraps at 2^32, as GetTickCount's does.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "event_map.h"
#include "mouse_map.h"
#include "panel_window.h"

namespace zel::host {

// A gauge of the scene, as the window places it and hit-tests it.
struct LiveGauge {
  std::string label;            // how the window names it: "gauge05 Zel.Pump_switches", or its gauge name
  GaugeFrame frame;             // its rectangle in the scene's picture, and its own size
  std::optional<MouseMap> map;  // none where it registered no list, or not a well-formed one
  std::vector<uint32_t> reads;  // the variables its records name, sorted
};

// A point of the scene's picture: the last gauge in the scene's order whose rectangle holds it
// (null: none), the gauge pixel there and what its mouse map gives for it.
struct LivePoint {
  const LiveGauge* gauge = nullptr;
  int x = 0, y = 0;
  MouseHit hit;
};
LivePoint live_point(const std::vector<LiveGauge>& gauges, int x, int y);

// A variable going from `from` to `to` and back, resting a little at each end.
struct LiveSweep {
  double from = 0, to = 1;
  uint32_t start_ms = 0;
  // Its value at `now_ms`: four seconds there and back, resting a tenth of each half at either end.
  double at(uint32_t now_ms) const;
};

// What came of the calls since the last take(): the variables to send to the scene, in the
// order they changed; the sweeps started, which the scene runs itself on the same clock (a value
// sent for a variable ends its sweep there, as here); the messages to show; a zoom the input
// asked for.
struct LiveChanges {
  std::vector<std::pair<uint32_t, double>> values;
  std::vector<std::pair<uint32_t, LiveSweep>> sweeps;
  std::vector<std::string> messages;
  std::optional<int> zoom;
};

class LiveState {
 public:
  // `events`: the event map, or none (events are shown, not applied); `presets`: the file that
  // `save NAME` and `load NAME` use.
  LiveState(std::optional<EventMap> events, std::string presets);

  // The variables the scene's gauges read, one row each in this order (sorted, no repeats). An
  // empty list (a scene starting again) keeps the selected row for the list that follows; a list
  // too short for it selects its last row.
  void set_tokens(std::vector<uint32_t> tokens);
  const std::vector<uint32_t>& tokens() const { return tokens_; }
  // The selected row; it may stand beyond an empty list.
  int selected() const { return selected_; }
  void select(int row);
  void select_next(int rows);  // on by `rows`, round the list either way

  double value(uint32_t token) const;
  const std::map<uint32_t, double>& values() const { return values_; }
  const LiveSweep* sweep(uint32_t token) const;
  const std::map<uint32_t, LiveSweep>& sweeps() const { return sweeps_; }
  bool sweeping() const { return !sweeps_.empty(); }
  const std::optional<EventMap>& events() const { return events_; }

  // Sets a variable (ending its sweep).
  void set(uint32_t token, double v);
  // The variable of `row` moved by `times` its step (1 unless `step N` gave it one).
  void step(int row, double times);
  // The selected variable's sweep, started between 0 and its value (0 and 1 from 0) or stopped.
  void toggle_sweep(uint32_t now_ms);
  // Every sweeping variable at `now_ms`, as the scene has it then: nothing is sent for it.
  void advance(uint32_t now_ms);
  // A click that sent `event` (0: none): the event map's actions applied, and said.
  void click(uint32_t event);
  // One line of typed input:
  //   TOKEN=VALUE  TOKEN=FROM:TO (a sweep)  VALUE or FROM:TO (the selected variable)
  //   step N  stop  zoom N  save NAME  load NAME
  void execute(const std::string& input, uint32_t now_ms);

  // What the pointer at `p` shows: the gauge, the gauge pixel, the help id and what a click sends.
  std::string describe(const LivePoint& p) const;

  LiveChanges take();

 private:
  void message(std::string text);
  void set_or_sweep(uint32_t token, const std::string& v, uint32_t now_ms);
  void start_sweep(uint32_t token, LiveSweep w);
  // A sweep ended where its variable stands now: that value is sent.
  void end_sweep(uint32_t token);
  std::string unread(uint32_t token) const;

  std::optional<EventMap> events_;
  std::string presets_;
  std::vector<uint32_t> tokens_;
  int selected_ = 0;
  std::map<uint32_t, double> values_;
  std::map<uint32_t, LiveSweep> sweeps_;
  std::map<uint32_t, double> steps_;
  LiveChanges changes_;
};

// The input line's hint, as the window shows it.
inline constexpr const char* kLiveCommands = "type: 130=1   83=0:355 (sweep)   step 5   stop   save NAME   load NAME";

// A value as the window shows it and writes it in messages (ten significant digits).
std::string live_number(double v);

}  // namespace zel::host
