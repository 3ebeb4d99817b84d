// What gaugehost knows of a gauge set beyond its records, read from the set's file (zel.set,
// which the build writes from each gauge's folder and installs beside gaugehost): its modules,
// readable names for the host numbers its gauges use (host variable tokens, command events and
// help ids) and the scales printed on their moving images' strips. The numbers are the
// simulator's; the names are what a panel builder reads beside them in gaugehost's output. With
// no set's file in use, no number has a name and no strip a printed scale.
//
// The file, one line each ('#' starts a comment line; numbers are decimal or 0x hexadecimal):
//   module FILE GAUGE_NAME DESCRIPTION...   a module; the lines after it are its gauge's
//   token NUMBER NAME...
//   event NUMBER NAME...
//   help NUMBER NAME...
//   strip BITMAP STRIP_WIDTH STRIP_HEIGHT WINDOW_WIDTH WINDOW_HEIGHT LOW HIGH INDEX
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel::host {

struct KnownNumber {
  uint32_t number;
  std::string name;
};

// A strip whose scale is printed on it, which no record states: taken while the strip and window
// pictures have the sizes it was measured on.
struct KnownStrip {
  uint32_t strip_bitmap;
  int strip_width, strip_height, window_width, window_height;
  double low_column, high_column, index_column;  // as in StripScale (moving_image.h)
};

struct SetModule {
  std::string file_name;   // "Zel.Pump_switches.gau"
  std::string gauge_name;  // the name its GaugeHeader gives
  std::string description;
  std::vector<KnownNumber> tokens, events, help_ids;
  std::vector<KnownStrip> strips;
};

struct SetFacts {
  std::vector<SetModule> modules;
};

// Throws FormatError naming `source` and the line for a line it cannot read.
SetFacts parse_set_facts(std::string_view text, const std::string& source);
// Also throws FormatError where the file cannot be read.
SetFacts read_set_facts(const std::string& path);

// The facts the lookups below answer from, until replaced; none at first.
void use_set_facts(SetFacts facts);
const SetFacts& set_facts();

// Every name of the set, sorted by number; where two gauges name one number, the first.
std::span<const KnownNumber> known_tokens();
std::span<const KnownNumber> known_events();
std::span<const KnownNumber> known_help_ids();

// The name of a number, or null where the set does not know it.
const char* token_name(uint32_t token);
const char* event_name(uint32_t event);
const char* help_name(uint32_t help_id);

// The printed scale of the strip `strip_bitmap` of the gauge named `gauge`, for pictures of these
// sizes; null where the set knows none.
const KnownStrip* known_strip(std::string_view gauge, uint32_t strip_bitmap, int strip_width, int strip_height,
                              int window_width, int window_height);

// "0x101bf (65983)", and " left fuel pump ON" after it where the number has a name.
std::string describe_event(uint32_t event);
std::string describe_help(uint32_t help_id);
// "130", and " (left fuel pump switch)" after it where the token has a name.
std::string describe_token(uint32_t token);

}  // namespace zel::host
