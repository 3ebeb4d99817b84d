/*
 * Turns preset text into named lists of token and value pairs and back, and keeps them in a file.
 * Reading goes from the file through the parser, which throws FormatError with source and line
 * number at the first bad line. Saving reads the whole file, changes one preset in memory and
 * rewrites everything, so a file that does not parse stops the save before anything is written,
 * and comment lines are not carried over.
 */
#include "presets.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "errors.h"

namespace zel::host {
namespace {

std::string trimmed(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

}  // namespace

std::vector<Preset> parse_presets(std::string_view text, const std::string& source) {
  std::vector<Preset> out;
  int number = 0;
  while (!text.empty()) {
    // Without a final newline the last line runs to the end of the text; the clamp below then
    // keeps remove_prefix within the view.
    const size_t nl = std::min(text.find('\n'), text.size());
    const std::string line = trimmed(text.substr(0, nl));
    text.remove_prefix(std::min(nl + 1, text.size()));
    ++number;
    const std::string where = source + ":" + std::to_string(number) + ": ";
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3) throw FormatError(where + "a preset name stands in brackets: [NAME]");
      out.push_back({trimmed(std::string_view(line).substr(1, line.size() - 2)), {}});
      continue;
    }
    if (out.empty()) throw FormatError(where + "a variable line before the first [NAME]");
    const size_t eq = line.find('=');
    if (eq == std::string::npos) throw FormatError(where + "expected TOKEN = VALUE, not '" + line + "'");
    const std::string t = trimmed(std::string_view(line).substr(0, eq));
    const std::string v = trimmed(std::string_view(line).substr(eq + 1));
    char* end = nullptr;
    errno = 0;
    const unsigned long token = std::strtoul(t.c_str(), &end, 0);
    // strtoul accepts a minus sign and wraps the number round, hence the test for '-'. Base 0 also
    // takes hex and octal: 0x10 is 16, 010 is 8.
    if (t.empty() || *end || errno || t[0] == '-' || token > 0xffffffffUL)
      throw FormatError(where + "token '" + t + "' is not a whole number");
    const double value = std::strtod(v.c_str(), &end);
    if (v.empty() || *end || !std::isfinite(value)) throw FormatError(where + "value '" + v + "' is not a number");
    out.back().values.push_back({static_cast<uint32_t>(token), value});
  }
  return out;
}

std::string format_presets(const std::vector<Preset>& presets) {
  std::string s = "# gaugehost live presets: [NAME], then TOKEN = VALUE lines\n";
  for (const Preset& p : presets) {
    s += "\n[" + p.name + "]\n";
    for (auto [token, value] : p.values) {
      char buf[64];
      // 17 significant digits bring back the same double when parsed: 0.1 is written as
      // 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%u = %.17g\n", token, value);
      s += buf;
    }
  }
  return s;
}

std::vector<Preset> read_presets(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened counts as no presets, which lets the first save create it.
  if (!in) return {};
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return parse_presets(text, path);
}

void save_preset(const std::string& path, const Preset& preset) {
  std::vector<Preset> all = read_presets(path);
  bool replaced = false;
  for (Preset& p : all)
    if (p.name == preset.name) p = preset, replaced = true;
  if (!replaced) all.push_back(preset);
  // Written beside the file and renamed over it, so that a save that fails or is stopped leaves
  // the presets saved before whole.
  const std::string temporary = path + ".gaugehost-tmp";
  {
    // The stream lives in its own block so that it is closed before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << format_presets(all);
    // Flushing here brings out write errors still held back by buffering, before the old file is
    // replaced.
    if (!out.flush()) {
      std::remove(temporary.c_str());
      throw FormatError("cannot write the presets file '" + path + "'");
    }
  }
  std::error_code failed;
  std::filesystem::rename(temporary, path, failed);
  if (failed) {
    std::remove(temporary.c_str());
    throw FormatError("cannot write the presets file '" + path + "': " + failed.message());
  }
}

// Where a name occurs twice the first one is returned, as a copy.
std::optional<Preset> find_preset(const std::vector<Preset>& presets, const std::string& name) {
  for (const Preset& p : presets)
    if (p.name == name) return p;
  return std::nullopt;
}

}  // namespace zel::host
