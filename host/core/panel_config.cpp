#include "panel_config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "device_names.h"
#include "errors.h"

namespace zel::host {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// "window07" -> 7; "gauge12" -> 12; -1 when `s` is not `prefix` followed by digits.
int numbered(const std::string& s, std::string_view prefix) {
  if (s.size() <= prefix.size() || s.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string digits = s.substr(prefix.size());
  if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return -1;
  return std::stoi(digits);
}

struct Entry {
  int line;
  std::string key;  // as written
  std::string value;
};
struct Section {
  int line;
  std::string name;  // as written
  std::vector<Entry> entries;
};

class Reader {
 public:
  explicit Reader(const std::string& path) : path_(path) {}

  [[noreturn]] void fail(int line, const std::string& what) const {
    throw PanelError(path_, line, what);
  }

  std::vector<Section> sections(std::string_view text) const {
    std::vector<Section> out;
    int line = 0;
    for (size_t pos = 0; pos <= text.size();) {
      ++line;
      const size_t nl = text.find('\n', pos);
      std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
      if (const size_t c = raw.find("//"); c != std::string_view::npos) raw = raw.substr(0, c);
      const std::string_view l = trim(raw);
      if (l.empty()) continue;
      if (l.front() == '[') {
        if (l.back() != ']' || l.size() < 3)
          fail(line, "'" + std::string(l) + "' is not a section header; expected [NAME]");
        out.push_back({line, std::string(trim(l.substr(1, l.size() - 2))), {}});
        continue;
      }
      const size_t eq = l.find('=');
      if (eq == std::string_view::npos || trim(l.substr(0, eq)).empty())
        fail(line, "'" + std::string(l) + "' is neither a section header nor a KEY=VALUE line");
      if (out.empty()) fail(line, "'" + std::string(l) + "' stands before the first section; expected a [SECTION] first");
      out.back().entries.push_back({line, std::string(trim(l.substr(0, eq))), std::string(trim(l.substr(eq + 1)))});
    }
    return out;
  }

  int integer(std::string_view s, int line, const std::string& what) const {
    const std::string t(trim(s));
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (t.empty() || *end || errno || v < -1000000 || v > 1000000)
      fail(line, what + " '" + t + "' is not a whole number");
    return static_cast<int>(v);
  }

  std::vector<std::string_view> fields(std::string_view value) const {
    std::vector<std::string_view> out;
    for (;;) {
      const size_t comma = value.find(',');
      out.push_back(trim(value.substr(0, comma)));
      if (comma == std::string_view::npos) return out;
      value = value.substr(comma + 1);
    }
  }

  PanelGaugeLine gauge_line(const Entry& e) const {
    const auto f = fields(e.value);
    const std::string expected = "; expected NAME, x, y[, width[, height]]";
    if (f.size() < 3 || f.size() > 5)
      fail(e.line, e.key + " has " + std::to_string(f.size()) + " field" + (f.size() == 1 ? "" : "s") + expected);
    PanelGaugeLine g{e.line, lower(e.key), std::string(f[0]), std::nullopt, 0, 0, std::nullopt, std::nullopt};
    if (const size_t bang = g.module.find('!'); bang != std::string::npos) {
      g.gauge = std::string(trim(std::string_view(g.module).substr(bang + 1)));
      g.module = std::string(trim(std::string_view(g.module).substr(0, bang)));
      if (g.gauge->empty()) fail(e.line, e.key + " names no gauge after '!'" + expected);
    }
    if (g.module.empty()) fail(e.line, e.key + " names no module" + expected);
    if (lower(g.module).ends_with(".gau")) g.module.resize(g.module.size() - 4);
    g.x = integer(f[1], e.line, e.key + " x");
    g.y = integer(f[2], e.line, e.key + " y");
    if (f.size() > 3) {
      g.width = integer(f[3], e.line, e.key + " width");
      if (*g.width <= 0) fail(e.line, e.key + " width " + std::to_string(*g.width) + " is not positive" + expected);
    }
    if (f.size() > 4) {
      g.height = integer(f[4], e.line, e.key + " height");
      if (*g.height <= 0) fail(e.line, e.key + " height " + std::to_string(*g.height) + " is not positive" + expected);
    }
    return g;
  }

  void window(const Section& sec, PanelWindow& w, std::vector<PanelUnused>& unused) const {
    w.line = sec.line;
    std::map<int, PanelGaugeLine> gauges;
    std::map<std::string, int> seen;
    for (const Entry& e : sec.entries) {
      const std::string key = lower(e.key);
      if (auto [it, fresh] = seen.emplace(key, e.line); !fresh)
        fail(e.line, "[" + sec.name + "] gives " + e.key + " a second time (first on line " + std::to_string(it->second) + ")");
      if (key == "file") {
        if (e.value.empty()) fail(e.line, "file= is empty; expected the window's background bitmap");
        w.file = e.value;
        w.file_line = e.line;
      } else if (key == "size_mm") {
        const auto f = fields(e.value);
        if (f.size() != 2) fail(e.line, "size_mm '" + e.value + "' is not two numbers; expected size_mm=WIDTH,HEIGHT");
        w.design_width = integer(f[0], e.line, "size_mm width");
        w.design_height = integer(f[1], e.line, "size_mm height");
        if (*w.design_width <= 0 || *w.design_height <= 0)
          fail(e.line, "size_mm " + e.value + " is not a positive size; expected size_mm=WIDTH,HEIGHT");
      } else if (key == "position") {
        w.position = e.value;
      } else if (key == "visible") {
        w.visible = e.value;
      } else if (key == "ident") {
        w.ident = e.value;
      } else if (const int n = numbered(key, "gauge"); n >= 0) {
        gauges.emplace(n, gauge_line(e));
      } else {
        unused.push_back({e.line, sec.name, e.key, e.value});
      }
    }
    if (w.file.empty()) fail(sec.line, "[" + sec.name + "] has no file= line; expected file=BITMAP, the window's background");
    for (auto& [n, g] : gauges) w.gauges.push_back(std::move(g));
  }

 private:
  std::string path_;
};

}  // namespace

PanelConfig parse_panel_config(std::string_view text, const std::string& path) {
  const Reader r(path);
  const std::vector<Section> sections = r.sections(text);
  PanelConfig cfg{path, {}, {}};

  const Section* titles = nullptr;
  std::map<std::string, const Section*> by_name;
  for (const Section& s : sections) {
    const std::string name = lower(s.name);
    if (auto [it, fresh] = by_name.emplace(name, &s); !fresh)
      r.fail(s.line, "section [" + s.name + "] stands a second time (first on line " + std::to_string(it->second->line) + ")");
    if (name == "window titles") titles = &s;
  }
  if (!titles) r.fail(sections.empty() ? 1 : sections.front().line, "no [Window Titles] section; expected one naming Window00, Window01, ...");

  std::vector<const Section*> used{titles};
  for (const Entry& e : titles->entries) {
    const std::string key = lower(e.key);
    const int n = numbered(key, "window");
    if (n < 0) {
      cfg.unused.push_back({e.line, titles->name, e.key, e.value});
      continue;
    }
    for (const PanelWindow& other : cfg.windows)
      if (other.number == n) r.fail(e.line, e.key + " is named a second time (first on line " + std::to_string(other.title_line) + ")");
    auto it = by_name.find(key);
    if (it == by_name.end()) r.fail(e.line, e.key + " has no [" + e.key + "] section; expected one with its file= and gauges");
    PanelWindow w{};
    w.number = n;
    w.title = e.value;
    w.title_line = e.line;
    r.window(*it->second, w, cfg.unused);
    used.push_back(it->second);
    cfg.windows.push_back(std::move(w));
  }
  for (const Section& s : sections)
    if (std::find(used.begin(), used.end(), &s) == used.end()) cfg.unused.push_back({s.line, s.name, "", ""});
  std::sort(cfg.unused.begin(), cfg.unused.end(), [](const PanelUnused& a, const PanelUnused& b) { return a.line < b.line; });
  return cfg;
}

PanelConfig read_panel_config(const std::string& path) {
  if (const std::string why = device_refusal(path); !why.empty())
    throw FormatError("cannot open the panel file '" + path + "': " + why);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError("cannot open the panel file '" + path + "': no such file, or it cannot be read");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return parse_panel_config(text, path);
}

bool is_panel_config_path(const std::string& path) { return lower(path).ends_with(".cfg"); }

}  // namespace zel::host

namespace zel::host {
namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool file_exists(const std::string& path) {
  return device_named(path).empty() && std::ifstream(path, std::ios::binary).good();
}

}  // namespace

std::string panel_place(const PanelConfig& cfg, int line) { return cfg.path + ":" + std::to_string(line) + ": "; }

const PanelWindow& select_window(const PanelConfig& cfg, std::optional<int> number, const std::optional<std::string>& ident) {
  std::string there;
  for (const PanelWindow& w : cfg.windows) {
    if (number && w.number == *number) return w;
    if (ident && lower(w.ident) == lower(*ident)) return w;
    char name[16];
    std::snprintf(name, sizeof name, "Window%02d", w.number);
    there += std::string(there.empty() ? "" : ", ") + name + (w.ident.empty() ? "" : " (ident " + w.ident + ")");
  }
  if (!number && !ident) {
    if (!cfg.windows.empty()) return cfg.windows.front();
    throw FormatError(cfg.path + ": [Window Titles] names no window; expected Window00=TITLE");
  }
  const std::string wanted = number ? "window " + std::to_string(*number) : "a window with ident " + *ident;
  throw FormatError(cfg.path + ": there is no " + wanted + "; the panel has " + (there.empty() ? "none" : there));
}

std::string find_gauge_module(const PanelConfig& cfg, const PanelGaugeLine& g, const std::vector<std::string>& dirs) {
  std::vector<std::string> all = dirs;
  all.push_back(folder_of(cfg.path));
  for (const std::string& d : all) {
    const std::string path = d + "/" + g.module + ".gau";
    if (file_exists(path)) return path;
  }
  return "";
}

std::string gauge_search_text(const PanelConfig& cfg, const std::vector<std::string>& dirs) {
  std::string out;
  for (const std::string& d : dirs) out += d + ", ";
  return out + folder_of(cfg.path);
}

std::string window_background_path(const PanelConfig& cfg, const PanelWindow& w) {
  return folder_of(cfg.path) + "/" + w.file;
}

}  // namespace zel::host
