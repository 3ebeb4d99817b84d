// The aircraft's panel configuration file, as the panel system reads it: a [Window Titles]
// section naming Window00, Window01, ..., and for each a [WindowNN] section with the window's
// background bitmap (file=) or colour (Background_color=), its design size (size_mm=), ident=
// and its gauges, one gaugeNN= line each: NAME, x, y[, width[, height[, PARAMETER]]].
// [VCockpitNN] sections place gauges on the virtual cockpit's textures; they make no window.
//
// Keys and section names are case-insensitive; ";" and "//" start a comment that runs to the
// end of the line, and so does "#" at the start of one. The text is UTF-8 where it starts with
// a byte-order mark or is valid UTF-8, Windows-1252 otherwise; everything here is kept in UTF-8.
//
// The reader goes on after a line it cannot use: every problem is kept, with its line, and one
// in a window's section stops that window alone. What the host does not use is kept too, so
// that inspect can report it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors.h"
#include "image.h"

namespace zel::host {

// A line of a panel file that stops a window being laid out: "PATH:LINE: detail".
struct PanelError : FormatError {
  PanelError(const std::string& path, int line, const std::string& detail)
      : FormatError(path + ":" + std::to_string(line) + ": " + detail), line(line), detail(detail) {}
  int line;
  std::string detail;  // what is wrong there, and what was expected
};

// The file holds no panel: no [Window Titles], [WindowNN] or [VCockpitNN] section.
struct NotAPanelFile : FormatError {
  NotAPanelFile(const std::string& path, const std::string& detail) : FormatError(path + ": " + detail), detail(detail) {}
  std::string detail;
};

// The largest number of windows the panel system creates: Window00 to Window63.
inline constexpr int kMaxPanelWindows = 64;

// Something in the file the reader reports: an error, a line the panel system skips, or a note.
// `id` is the check's: "panel.syntax" and "panel.window-size" (errors), "panel.skipped" (a
// warning), "panel.given-twice" and "panel.gauge-gap" (notes).
struct PanelProblem {
  int line;
  std::string id;
  std::string detail;
  int window = -1;  // the window (its NN) that the problem stops being laid out; -1: none
};

// An entry the host reads but does not use: a key it has no use for, a whole section, or a line
// before the first section (section empty, key the line as written).
struct PanelUnused {
  int line;
  std::string section;  // as written, without brackets
  std::string key;      // empty for a whole section
  std::string value;
};

struct PanelGaugeLine {
  int line = 0;
  std::string key;                   // "gauge00", in lower case
  std::string module;                // the module's file name without ".gau"
  std::optional<std::string> gauge;  // the gauge name, where written as MODULE!GAUGE
  int x = 0, y = 0;                  // in the window's design units; 0 where not given
  std::optional<int> width, height;  // absent where not written or written empty
  std::optional<std::string> parameter;  // the sixth field, handed to the gauge by the panel system

  // A width or height of 0: a gauge placed only to run, drawn nowhere and never clicked.
  bool invisible() const { return (width && *width == 0) || (height && *height == 0); }
};

struct PanelWindow {
  int number;         // NN of WindowNN
  std::string title;  // the value in [Window Titles]
  int title_line;
  int line;           // of the section's header
  std::string file;   // the background bitmap, as written; empty: none
  int file_line = 0;
  std::optional<Rgb> background_color;             // Background_color=R,G,B
  std::optional<int> design_width, design_height;  // size_mm=; the height may be absent alone
  int size_line = 0;
  std::string ident;                               // as written; empty where absent
  int ident_line = 0;
  std::vector<PanelGaugeLine> gauges;              // in the order of their numbers
  bool broken = false;  // a problem in its section stops it being laid out (see PanelConfig::problems)
};

// A [VCockpitNN] section: gauges drawn onto a texture of the virtual cockpit, no window.
struct PanelCockpit {
  int line;
  std::string name;  // as written
  std::vector<PanelGaugeLine> gauges;
};

struct PanelConfig {
  std::string path;
  std::vector<PanelWindow> windows;   // the windows the panel system creates, Window00 on
  std::vector<PanelCockpit> cockpits;
  std::vector<PanelUnused> unused;    // by line
  std::vector<PanelProblem> problems; // by line

  // The problems that stop window `number`, by line.
  std::vector<const PanelProblem*> problems_of(int number) const;
  // Those problems as messages, one "PATH:LINE: detail" a line; empty where there are none.
  std::string problems_text(int number) const;
};

// Never throws for what the file holds, except NotAPanelFile where it holds no panel at all.
PanelConfig parse_panel_config(std::string_view text, const std::string& path);
// Reads the file; throws FormatError also when it cannot be read.
PanelConfig read_panel_config(const std::string& path);

// Whether `path` names a panel configuration file rather than a module: it ends in ".cfg" (any case).
bool is_panel_config_path(const std::string& path);

// The bytes of a panel file as UTF-8 text: without its byte-order mark, and from Windows-1252
// where they are not valid UTF-8.
std::string panel_text_utf8(std::string_view bytes);

}  // namespace zel::host

namespace zel::host {

// "Window07".
std::string window_name(int number);

// The window a command works on: number `number` (WindowNN), or the first whose ident= is
// `ident` (any case), or, given neither, the first. Throws FormatError naming what there is to
// choose from. Where two windows share the ident, `note` (if given) says which was taken.
const PanelWindow& select_window(const PanelConfig& cfg, std::optional<int> number, const std::optional<std::string>& ident,
                                 std::string* note = nullptr);

// The module file a gauge line names: NAME.gau in each of `dirs` in turn, then beside the
// panel file. Empty when there is none.
std::string find_gauge_module(const PanelConfig& cfg, const PanelGaugeLine& g, const std::vector<std::string>& dirs);
// The folders find_gauge_module looks in, for messages.
std::string gauge_search_text(const PanelConfig& cfg, const std::vector<std::string>& dirs);
// The window's background bitmap: its file= beside the panel file.
std::string window_background_path(const PanelConfig& cfg, const PanelWindow& w);
// The window's background picture, read from its file=; throws FormatError. The window must
// have a file=.
Image read_window_background(const PanelConfig& cfg, const PanelWindow& w);

// The window's design size: size_mm= (a height not given follows the background's aspect
// ratio), else the background's own pixels. `background` is the bitmap's size, absent where the
// window has none or it cannot be read. Throws PanelError where the size cannot be known.
std::pair<int, int> window_design_size(const PanelConfig& cfg, const PanelWindow& w,
                                       std::optional<std::pair<int, int>> background);

// "PATH:LINE: " for messages about a line of the panel file.
std::string panel_place(const PanelConfig& cfg, int line);

}  // namespace zel::host
