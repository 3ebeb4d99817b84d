// Named sets of host variable values for `gaugehost live`, kept in a small text file:
//
//   [both pumps on]
//   130 = 1
//   165 = 1
//
// A name in brackets starts a preset; each TOKEN = VALUE line under it is one variable. `#`
// starts a comment line. Saving a preset of a name the file holds replaces it in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel::host {

struct Preset {
  std::string name;
  std::vector<std::pair<uint32_t, double>> values;  // in the order written
};

// Throws FormatError naming `source` and the line for a line it cannot read.
std::vector<Preset> parse_presets(std::string_view text, const std::string& source);
// The text parse_presets reads back to the same presets; values keep every digit of a double.
std::string format_presets(const std::vector<Preset>& presets);

// The presets of a file; a file that does not exist holds none.
std::vector<Preset> read_presets(const std::string& path);
// Adds `preset` to the file, or replaces the one of its name. Throws FormatError where the file
// cannot be read or written.
void save_preset(const std::string& path, const Preset& preset);
std::optional<Preset> find_preset(const std::vector<Preset>& presets, const std::string& name);

}  // namespace zel::host
