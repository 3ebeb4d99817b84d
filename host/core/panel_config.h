// The aircraft's panel configuration file, as the panel system reads it: a [Window Titles]
// section naming Window00, Window01, ..., and for each a [WindowNN] section with the window's
// background bitmap (file=), its design size (size_mm=), position=, visible=, ident=, and its
// gauges, one gaugeNN= line each: NAME, x, y[, width[, height]].
//
// Keys and section names are case-insensitive; "//" starts a comment that runs to the end of the
// line. What the host does not use is kept, so that inspect can report it. A file that cannot be
// read as a panel gives a PanelError whose message begins "FILE:LINE: " and says what was
// expected there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"

namespace zel::host {

// A line of a panel file that cannot be read as a panel: the message is "PATH:LINE: detail".
struct PanelError : FormatError {
  PanelError(const std::string& path, int line, const std::string& detail)
      : FormatError(path + ":" + std::to_string(line) + ": " + detail), line(line), detail(detail) {}
  int line;
  std::string detail;  // what is wrong there, and what was expected
};

// An entry the host reads but does not use: a key it has no use for, or a whole section.
struct PanelUnused {
  int line;
  std::string section;  // as written, without brackets
  std::string key;      // empty for a whole section
  std::string value;
};

struct PanelGaugeLine {
  int line;
  std::string key;                  // "gauge00"
  std::string module;               // the module's file name without ".gau"
  std::optional<std::string> gauge; // the gauge name, where written as MODULE!GAUGE
  int x, y;                         // in the window's design units
  std::optional<int> width, height;
};

struct PanelWindow {
  int number;         // NN of WindowNN
  std::string title;  // the value in [Window Titles]
  int title_line;
  int line;           // of the section's header
  std::string file;   // the background bitmap, as written
  int file_line = 0;
  std::optional<int> design_width, design_height;  // size_mm=
  std::string position, visible, ident;            // as written; empty where absent
  std::vector<PanelGaugeLine> gauges;              // in the order of their numbers
};

struct PanelConfig {
  std::string path;
  std::vector<PanelWindow> windows;  // in the order of [Window Titles]
  std::vector<PanelUnused> unused;
};

// Throws PanelError ("PATH:LINE: what; expected ...").
PanelConfig parse_panel_config(std::string_view text, const std::string& path);
// Reads the file; throws FormatError also when it cannot be read.
PanelConfig read_panel_config(const std::string& path);

// Whether `path` names a panel configuration file rather than a module: it ends in ".cfg" (any case).
bool is_panel_config_path(const std::string& path);

}  // namespace zel::host

namespace zel::host {

// The window a command works on: number `number` (WindowNN), or the one whose ident= is `ident`,
// or, given neither, the first. Throws FormatError naming what is there to choose from.
const PanelWindow& select_window(const PanelConfig& cfg, std::optional<int> number, const std::optional<std::string>& ident);

// The module file a gauge line names: NAME.gau in each of `dirs` in turn, then beside the
// panel file. Empty when there is none.
std::string find_gauge_module(const PanelConfig& cfg, const PanelGaugeLine& g, const std::vector<std::string>& dirs);
// The folders find_gauge_module looks in, for messages.
std::string gauge_search_text(const PanelConfig& cfg, const std::vector<std::string>& dirs);
// The window's background bitmap: its file= beside the panel file.
std::string window_background_path(const PanelConfig& cfg, const PanelWindow& w);

// "PATH:LINE: " for messages about a line of the panel file.
std::string panel_place(const PanelConfig& cfg, int line);

}  // namespace zel::host
