/*
 * Turns the bytes of a panel file into a PanelConfig and answers questions about it: which window
 * to work on, where its modules and background lie, how big it is. The bytes are first made UTF-8;
 * a Reader then splits them into merged sections, sorts out titles, windows and cockpits, and
 * fills the config it holds by reference. Lines it cannot use become problems rather than
 * exceptions, and after the windows are made, each problem that carries the number of one of them
 * marks it broken. The helpers at the end take a finished config and look for files from the panel
 * file's own folder.
 */
#include "panel_config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "device_names.h"
#include "errors.h"
#include "panel_window.h"

namespace zel::host {
namespace {

// Works byte by byte, so in the C locale the bytes of a multi-byte UTF-8 letter stay as they are
// and accented capitals do not match their small letters. The cast to unsigned char is needed:
// tolower is undefined for a negative char other than EOF.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result points into the caller's text and owns nothing, so that text must outlive it. Text of
// spaces alone gives an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// "window07" -> 7; "gauge12" -> 12; -1 when `s` is not `prefix` followed by digits.
int numbered(const std::string& s, std::string_view prefix) {
  // The prefix is compared exactly, so callers pass `s` through lower() first. The bare prefix
  // without a digit is refused as well.
  if (s.size() <= prefix.size() || s.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string digits = s.substr(prefix.size());
  // Four digits at most keep stoi from overflowing and throwing. Leading zeros count: "gauge0012"
  // is 12, "gauge00012" is refused.
  if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return -1;
  // "gauge5" and "gauge05" both give 5, so keys that differ as text can share a number; code that
  // needs one line per number has to compare the numbers.
  return std::stoi(digits);
}

// Decides whether panel_text_utf8 keeps the bytes or converts them from Windows-1252, so one bad
// sequence anywhere changes how the whole file is read. Plain ASCII passes.
bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int more;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      more = 1, cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      more = 2, cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      more = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // The sequence's last byte is at i + more and must lie inside the text; one cut off by the end
    // is refused before its bytes are read.
    if (i + more >= s.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      // Each continuation byte adds its low six bits: e2 82 ac starts at 2, becomes 2 * 64 + 2 =
      // 130, then 130 * 64 + 44 = 8364, which is 0x20ac.
      cp = cp << 6 | (d & 0x3f);
    }
    // Overlong forms, surrogates and what lies beyond Unicode are not UTF-8.
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by the number of continuation bytes: c0 80 decodes to 0, below kLeast[1] =
    // 0x80, and is refused.
    if (cp < kLeast[more] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return false;
    i += more + 1;
  }
  return true;
}

// Writes up to three bytes, which covers code points to 0xffff. The caller passes single bytes and
// entries of kCp1252High, the largest of which is 0x2122; a code point from 0x10000 on would need
// a fourth byte.
void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    // 0x20ac gives e2 (0xe0 | 2), 82 (0x80 | 2) and ac (0x80 | 0x2c).
    out += static_cast<char>(0xe0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// Windows-1252's 0x80 to 0x9f; the five bytes it leaves undefined stand for the C1 controls
// of the same number, as Windows converts them.
constexpr uint16_t kCp1252High[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
    0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
};

// One KEY=VALUE line, key and value trimmed and without the comment. It owns its strings, because
// the views it is cut from end with the text.
struct Entry {
  int line;
  std::string key;  // as written
  std::string value;
};
// `line` is that of the first header. A replaced entry keeps its old position but takes the later
// line number, so `entries` is not necessarily in line order.
struct Section {
  int line;
  std::string name;  // as written, the first time
  std::vector<Entry> entries;  // a key given again replaces its entry
};

// Serves one parse: read() is the entry point and runs the other methods in turn, all of them
// writing to the one config, which must outlive the Reader.
class Reader {
 public:
  explicit Reader(PanelConfig& cfg) : cfg_(cfg) {}

  // Passing a window number has a consequence beyond the message: read() later marks that window
  // broken. Notes and skipped lines leave it at -1 and so stop nothing.
  void problem(int line, const char* id, std::string detail, int window = -1) {
    cfg_.problems.push_back({line, id, std::move(detail), window});
  }

  // The file's sections, merged where one is given twice; lines before the first section and
  // lines the panel system skips are reported on the way.
  std::vector<Section> sections(std::string_view text) {
    std::vector<Section> out;
    // Holds positions in `out`, not pointers, since a push_back may move the sections.
    std::map<std::string, size_t> by_name;
    Section* current = nullptr;
    int line = 0;
    // `<=` gives even an empty text one empty line. When the last line ends at the end of the
    // text, pos becomes size + 1 and the loop stops; a line end there costs one more empty line,
    // which is passed over.
    for (size_t pos = 0; pos <= text.size();) {
      ++line;
      size_t end = text.find_first_of("\r\n", pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view raw = text.substr(pos, end - pos);
      // CR LF is stepped over as one line end; a lone CR or a lone LF also ends a line. Counting
      // CR LF as two would put every later line number out.
      pos = end + (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
      // A NUL would cut the value short wherever it is handed on as a C string: the line is
      // refused where it stands, never read cut.
      if (const size_t nul = raw.find('\0'); nul != std::string_view::npos) {
        // It stops the window whose section it stands in, as any bad line there does.
        problem(line, "panel.syntax", "holds a NUL byte at column " + std::to_string(nul + 1) + "; a panel file is text, so the line is not read",
                current ? numbered(lower(current->name), "window") : -1);
        continue;
      }
      // This test comes before the cut below, as '#' starts a comment at the head of a line alone;
      // further in, it is part of the value.
      if (!trim(raw).empty() && trim(raw).front() == '#') continue;
      // npos is the largest size_t, so min gives whichever mark comes first, or npos with neither.
      // The cut is made before the line is split, so a ";" or "//" inside a value ends the value
      // too.
      if (const size_t c = std::min(raw.find(';'), raw.find("//")); c != std::string_view::npos) raw = raw.substr(0, c);
      const std::string_view l = trim(raw);
      if (l.empty()) continue;
      if (l.front() == '[') {
        const size_t close = l.find(']');
        // Without a ']' the name runs to the end of the line; with one, what follows it is
        // ignored.
        const std::string name(trim(l.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
        if (name.empty()) {
          problem(line, "panel.skipped", "'" + std::string(l) + "' names no section; its lines are read with the section before");
          continue;
        }
        if (close == std::string_view::npos)
          problem(line, "panel.skipped", "'" + std::string(l) + "' has no closing ']'; read as [" + name + "]");
        const std::string key = lower(name);
        if (auto it = by_name.find(key); it != by_name.end()) {
          problem(line, "panel.given-twice",
                  "[" + name + "] stands a second time (first on line " + std::to_string(out[it->second].line) +
                      "); its keys are read as one section, a key given again taking the later value");
          current = &out[it->second];
        } else {
          by_name.emplace(key, out.size());
          out.push_back({line, name, {}});
          // The push_back may have moved the sections, so `current` is set afresh right after it;
          // no other line adds a section.
          current = &out.back();
        }
        continue;
      }
      const size_t eq = l.find('=');
      if (!current) {
        cfg_.unused.push_back({line, "", std::string(l), ""});
        continue;
      }
      if (eq == std::string_view::npos || trim(l.substr(0, eq)).empty()) {
        problem(line, "panel.skipped", "'" + std::string(l) + "' is neither a [SECTION] header nor a KEY=VALUE line; skipped");
        continue;
      }
      Entry e{line, std::string(trim(l.substr(0, eq))), std::string(trim(l.substr(eq + 1)))};
      const std::string key = lower(e.key);
      // Keys are compared as text here, so "gauge5" and "gauge05" remain two entries; gauges()
      // settles those by number.
      auto same = std::find_if(current->entries.begin(), current->entries.end(), [&](const Entry& o) { return lower(o.key) == key; });
      if (same != current->entries.end()) {
        // Reported at the earlier line, the one that loses its effect, and before the move below
        // overwrites it.
        problem(same->line, "panel.given-twice",
                "[" + current->name + "] " + same->key + "= is given again on line " + std::to_string(line) + ", which is used");
        *same = std::move(e);
      } else {
        current->entries.push_back(std::move(e));
      }
    }
    return out;
  }

  // Splits at commas into trimmed views of `value`, which must outlive them. There is at least one
  // field, even for an empty value, so f[0] exists for the callers.
  static std::vector<std::string_view> fields(std::string_view value, size_t most = 64) {
    std::vector<std::string_view> out;
    for (;;) {
      // The last field permitted takes the rest, commas included: with `most` 6, "m,1,2,3,4,a,b"
      // ends in the field "a,b", so a gauge's parameter may hold commas.
      const size_t comma = out.size() + 1 < most ? value.find(',') : std::string_view::npos;
      out.push_back(trim(value.substr(0, comma)));
      if (comma == std::string_view::npos) return out;
      value = value.substr(comma + 1);
    }
  }

  // A whole number, or why it is not one.
  static std::optional<int> integer(std::string_view s) {
    const std::string t(trim(s));
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    // `*end` refuses trailing text, so "12px" and "1.5" fail rather than being read as 12 and 1.
    // The limit of a million either way leaves room for sums of such values in an int.
    if (t.empty() || *end || errno || v < -1000000 || v > 1000000) return std::nullopt;
    return static_cast<int>(v);
  }

  // A gauge line, or nothing where it cannot be read (the problem is reported).
  std::optional<PanelGaugeLine> gauge_line(const Entry& e, int window) {
    const auto f = fields(e.value, 6);
    const std::string expected = "; expected NAME, x, y[, width[, height[, PARAMETER]]]";
    // Reports at the entry's line under this window's number, so an unreadable gauge line breaks
    // its window; for a cockpit the number is -1 and the gauge is merely left out.
    const auto fail = [&](const std::string& what) {
      problem(e.line, "panel.syntax", e.key + " " + what + expected, window);
      return std::nullopt;
    };
    PanelGaugeLine g;
    g.line = e.line;
    g.key = lower(e.key);
    g.module = std::string(f[0]);
    if (const size_t bang = g.module.find('!'); bang != std::string::npos) {
      // The gauge name is taken first, since the next line cuts it off `module`. "Fuel.gau!Main"
      // ends as module "Fuel" and gauge "Main".
      g.gauge = std::string(trim(std::string_view(g.module).substr(bang + 1)));
      g.module = std::string(trim(std::string_view(g.module).substr(0, bang)));
      if (g.gauge->empty()) return fail("names no gauge after '!'");
    }
    if (g.module.empty()) return fail("names no module");
    if (lower(g.module).ends_with(".gau")) g.module.resize(g.module.size() - 4);
    // An x or y not given is 0, as the panel system places it.
    const char* names[] = {"", "x", "y", "width", "height"};
    std::optional<int> v[5];
    for (size_t i = 1; i < 5 && i < f.size(); ++i) {
      // Skipped rather than read as 0: a width left empty stays absent, whereas a width of 0 makes
      // the gauge invisible.
      if (f[i].empty()) continue;  // an empty field is one not given
      v[i] = integer(f[i]);
      if (!v[i]) return fail(std::string(names[i]) + " '" + std::string(f[i]) + "' is not a whole number");
      // Negative x and y are accepted, so a gauge may start left of or above the window; a
      // negative size is refused.
      if (i >= 3 && *v[i] < 0) return fail(std::string(names[i]) + " " + std::string(f[i]) + " is negative");
    }
    g.x = v[1].value_or(0), g.y = v[2].value_or(0), g.width = v[3], g.height = v[4];
    if (f.size() > 5 && !f[5].empty()) g.parameter = std::string(f[5]);
    return g;
  }

  // The gauges of a window or cockpit section, in the order of their numbers; the others
  // are left in `rest`.
  std::vector<PanelGaugeLine> gauges(const Section& sec, int window, std::vector<const Entry*>& rest) {
    // The map puts the gauges in number order, whatever order their lines have.
    std::map<int, PanelGaugeLine> by_number;
    std::map<int, int> line_of;
    for (const Entry& e : sec.entries) {
      const int n = numbered(lower(e.key), "gauge");
      if (n < 0) {
        rest.push_back(&e);
        continue;
      }
      if (auto it = line_of.find(n); it != line_of.end())
        problem(std::min(it->second, e.line), "panel.given-twice",
                "[" + sec.name + "] gauge number " + std::to_string(n) + " is given on lines " +
                    std::to_string(std::min(it->second, e.line)) + " and " + std::to_string(std::max(it->second, e.line)) +
                    "; the later is used");
      if (line_of.count(n) && line_of[n] > e.line) continue;
      line_of[n] = e.line;
      // The earlier gauge goes before the later line is read: if that line turns out bad, the
      // number has no gauge rather than an outdated one.
      by_number.erase(n);
      if (auto g = gauge_line(e, window)) by_number.emplace(n, std::move(*g));
    }
    std::vector<PanelGaugeLine> out;
    int before = -1;
    for (auto& [n, g] : by_number) {
      // `before` starts at -1, so a list that does not begin at gauge00 counts as a gap too. After
      // gauge01, gauge04 reports "gauge02 to gauge03", while gauge03 reports gauge02 alone.
      if (n != before + 1) {
        char missing[32];
        std::snprintf(missing, sizeof missing, n == before + 2 ? "gauge%02d" : "gauge%02d to gauge%02d", before + 1, n - 1);
        problem(g.line, "panel.gauge-gap",
                g.key + " follows " + (out.empty() ? "no other gauge" : out.back().key) + ", and no " + missing +
                    " stands between: the numbers may have gaps");
      }
      before = n;
      out.push_back(std::move(g));
    }
    return out;
  }

  // Expects w.number to be set already, as each error found here is filed under it. An unusable
  // value leaves its field unset and the remaining keys are still read.
  void window(const Section& sec, PanelWindow& w) {
    w.line = sec.line;
    const int n = w.number;
    std::vector<const Entry*> rest;
    w.gauges = gauges(sec, n, rest);
    bool size_given = false;
    for (const Entry* e : rest) {
      const std::string key = lower(e->key);
      if (key == "file") {
        w.file = e->value;
        w.file_line = e->line;
      } else if (key == "size_mm") {
        // Set before the value is checked, so that a bad size_mm= gets its own message and not
        // also the one about a missing size below.
        size_given = true;
        w.size_line = e->line;
        const auto f = fields(e->value);
        const auto width = f.size() <= 2 ? integer(f[0]) : std::nullopt;
        // 0 stands for a height not given: "640" and "640," both mean the width alone. A written
        // 0, as in "640,0", is refused by the next test.
        const auto height = f.size() == 2 && !f[1].empty() ? integer(f[1]) : std::optional<int>(0);
        if (!width || !height || *width <= 0 || (f.size() == 2 && !f[1].empty() && *height <= 0)) {
          problem(e->line, "panel.syntax",
                  "size_mm '" + e->value + "' is not a positive size; expected size_mm=WIDTH,HEIGHT or size_mm=WIDTH", n);
          continue;
        }
        w.design_width = width;
        if (*height > 0) w.design_height = height;
      } else if (key == "background_color") {
        const auto f = fields(e->value);
        int c[3];
        // Turns false at the first bad component, which ends the loop; `c` is read only when all
        // three have been stored.
        bool ok = f.size() == 3;
        for (size_t i = 0; ok && i < 3; ++i) {
          const auto v = integer(f[i]);
          ok = v && *v >= 0 && *v <= 255;
          if (ok) c[i] = *v;
        }
        if (!ok) {
          problem(e->line, "panel.syntax", "Background_color '" + e->value + "' is not a colour; expected Background_color=R,G,B, each 0 to 255", n);
          continue;
        }
        w.background_color = Rgb{static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])};
      } else if (key == "ident") {
        w.ident = e->value;
        w.ident_line = e->line;
      } else {
        cfg_.unused.push_back({e->line, sec.name, e->key, e->value});
      }
    }
    if (w.file.empty() && !size_given)
      problem(sec.line, "panel.window-size", "[" + sec.name + "] has neither file= nor size_mm=; expected a background bitmap, or size_mm=WIDTH,HEIGHT for a window of one colour", n);
    else if (w.file.empty() && w.design_width && !w.design_height)
      problem(w.size_line, "panel.window-size",
              "size_mm gives the width alone, and [" + sec.name + "] has no file= to take the height from; expected size_mm=WIDTH,HEIGHT", n);
  }

  // Order matters: sections first, then titles and windows, then the checks that need the finished
  // list of windows, and the sorting last. The pointers to sections and entries point into `secs`,
  // which therefore must not change.
  void read(std::string_view text) {
    const std::vector<Section> secs = sections(text);
    const Section* titles = nullptr;
    std::map<int, const Section*> window_sections;
    for (const Section& s : secs) {
      // emplace keeps the first section of a number: with both [Window1] and [Window01], the later
      // one is not drawn from and ends up among the unused.
      const std::string name = lower(s.name);
      if (name == "window titles") titles = &s;
      else if (const int n = numbered(name, "window"); n >= 0) window_sections.emplace(n, &s);
      else if (const int c = numbered(name, "vcockpit"); c >= 0) {
        std::vector<const Entry*> rest;
        cfg_.cockpits.push_back({s.line, s.name, gauges(s, -1, rest)});
      }
    }
    // One section of the three kinds is enough, so a file with cockpits alone is accepted and
    // simply yields no windows.
    if (!titles && window_sections.empty() && cfg_.cockpits.empty())
      throw NotAPanelFile(cfg_.path, "not a panel file: it has no [Window Titles], [WindowNN] or [VCockpitNN] section");

    std::map<int, const Entry*> title_of;
    if (titles)
      for (const Entry& e : titles->entries) {
        const int n = numbered(lower(e.key), "window");
        if (n < 0) {
          cfg_.unused.push_back({e.line, titles->name, e.key, e.value});
          continue;
        }
        if (auto it = title_of.find(n); it != title_of.end()) {
          problem(it->second->line, "panel.given-twice",
                  it->second->key + " names window " + std::to_string(n) + " again on line " + std::to_string(e.line) + ", which is used");
        }
        title_of[n] = &e;
      }

    // Windows are made from Window00 on, one number after another, until a number has no title
    // or no section.
    int stop = 0;
    std::string why;
    // Stopping at the first gap keeps windows[i].number equal to i, which the marking of broken
    // windows below relies on. With Window00, Window01 and Window03 complete, two windows are made
    // and Window03 is reported as skipped.
    for (; stop < kMaxPanelWindows; ++stop) {
      const auto t = title_of.find(stop);
      const auto s = window_sections.find(stop);
      if (t == title_of.end() || s == window_sections.end()) {
        why = window_name(stop) + (t == title_of.end() ? " has no title in [Window Titles]" : " has no [" + window_name(stop) + "] section");
        break;
      }
      PanelWindow w{};
      w.number = stop;
      w.title = t->second->value;
      w.title_line = t->second->line;
      window(*s->second, w);
      cfg_.windows.push_back(std::move(w));
    }
    if (stop == kMaxPanelWindows) why = "the panel system makes at most " + std::to_string(kMaxPanelWindows) + " windows";
    const auto skipped = [&](int n, int line) {
      problem(line, "panel.skipped",
              window_name(n) + " is not made: windows are made from Window00 on, in order, and " + why);
    };
    // One report for each number not made, placed at its title or its section header, whichever
    // comes first in the file.
    std::map<int, int> first_line;
    for (auto [n, e] : title_of)
      if (n >= stop) first_line[n] = e->line;
    for (auto [n, s] : window_sections)
      if (n >= stop && (!first_line.count(n) || s->line < first_line[n])) first_line[n] = s->line;
    for (auto [n, line] : first_line) skipped(n, line);

    for (const Section& s : secs) {
      // A header line belongs to one section, so equal line numbers identify the section a window
      // was made from.
      const bool used = &s == titles || std::any_of(cfg_.windows.begin(), cfg_.windows.end(), [&](const PanelWindow& w) { return w.line == s.line; });
      const int n = numbered(lower(s.name), "window");
      // Window sections from `stop` on were reported as skipped above and are not listed again.
      // Other names give n = -1 and are listed, cockpit sections included.
      if (!used && !(n >= stop)) cfg_.unused.push_back({s.line, s.name, "", ""});
    }
    for (size_t i = 0; i < cfg_.windows.size(); ++i)
      for (size_t j = 0; j < i; ++j) {
        const PanelWindow &a = cfg_.windows[j], &b = cfg_.windows[i];
        // Empty idents are not compared, so windows without one do not clash. The break leaves one
        // note per window, naming the lowest-numbered window with the same ident, the one
        // select_window takes.
        if (!b.ident.empty() && lower(a.ident) == lower(b.ident)) {
          problem(b.ident_line, "panel.given-twice",
                  window_name(b.number) + " has the ident " + b.ident + " of " + window_name(a.number) + "; --ident " + b.ident +
                      " takes " + window_name(a.number));
          break;
        }
      }
    // Done once all windows exist, since a NUL byte's problem is filed while the sections are
    // still being split. The upper bound passes over problems of windows that were not made.
    for (const PanelProblem& p : cfg_.problems)
      if (p.window >= 0 && p.window < static_cast<int>(cfg_.windows.size())) cfg_.windows[p.window].broken = true;
    const auto by_line = [](const auto& a, const auto& b) { return a.line < b.line; };
    // Findings come in the order of the checks, not of the file; the stable sort keeps that order
    // among those on one line.
    std::stable_sort(cfg_.unused.begin(), cfg_.unused.end(), by_line);
    std::stable_sort(cfg_.problems.begin(), cfg_.problems.end(), by_line);
  }

 private:
  PanelConfig& cfg_;
};

}  // namespace

// After a byte-order mark the rest is taken as it is, without the validity check. No step here
// changes a line end, so line numbers still match the file.
std::string panel_text_utf8(std::string_view bytes) {
  if (bytes.starts_with("\xef\xbb\xbf")) return std::string(bytes.substr(3));
  if (valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // From 0xa0 up a Windows-1252 byte equals its code point, so 0xe9 goes through unchanged,
    // while 0x80 becomes 0x20ac through the table.
    put_utf8(out, c >= 0x80 && c < 0xa0 ? kCp1252High[c - 0x80] : c);
  }
  return out;
}

// The pointers lead into `problems` and hold until that vector changes or the config goes.
std::vector<const PanelProblem*> PanelConfig::problems_of(int number) const {
  std::vector<const PanelProblem*> out;
  for (const PanelProblem& p : problems)
    if (p.window == number) out.push_back(&p);
  return out;
}

std::string PanelConfig::problems_text(int number) const {
  std::string out;
  for (const PanelProblem* p : problems_of(number))
    out.append(out.empty() ? "" : "\n").append(path).append(":").append(std::to_string(p->line)).append(": ").append(p->detail);
  return out;
}

PanelConfig parse_panel_config(std::string_view text, const std::string& path) {
  PanelConfig cfg;
  cfg.path = path;
  // A module (or any program) given where a panel file is wanted: said to be one, not read as lines.
  if (text.starts_with("MZ"))
    throw NotAPanelFile(path, "this is a program or gauge module (it starts with MZ), not a panel configuration file; render, "
                              "click and help-at take a module");
  Reader(cfg).read(panel_text_utf8(text));
  return cfg;
}

PanelConfig read_panel_config(const std::string& path) {
  if (const std::string why = device_refusal(path); !why.empty())
    throw FormatError("cannot open the panel file '" + path + "': " + why);
  // Binary mode hands over the bytes as stored, without changing line ends; the stream iterators
  // below skip no white space either.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError("cannot open the panel file '" + path + "': no such file, or it cannot be read");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return parse_panel_config(text, path);
}

bool is_panel_config_path(const std::string& path) { return lower(path).ends_with(".cfg"); }

}  // namespace zel::host

namespace zel::host {
namespace {

// Both slashes count as separators. "a/panel.cfg" gives "a", a bare "panel.cfg" gives ".", and
// "/panel.cfg" gives "", which still forms a right path when callers add "/" and a name.
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A name that device_named recognises counts as no file, and the test comes first so that such a
// name is not opened.
bool file_exists(const std::string& path) {
  return device_named(path).empty() && std::ifstream(path, std::ios::binary).good();
}

}  // namespace

std::string window_name(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "Window%02d", number);
  return name;
}

std::string panel_place(const PanelConfig& cfg, int line) { return cfg.path + ":" + std::to_string(line) + ": "; }

// The reference points into cfg.windows, so `cfg` must outlive it and keep its windows unchanged.
// `note` is written only when a further window matches; otherwise it keeps what the caller had in
// it.
const PanelWindow& select_window(const PanelConfig& cfg, std::optional<int> number, const std::optional<std::string>& ident,
                                 std::string* note) {
  std::string there;
  const PanelWindow* found = nullptr;
  for (const PanelWindow& w : cfg.windows) {
    const bool match = (number && w.number == *number) || (ident && lower(w.ident) == lower(*ident));
    if (match && found && note)
      *note = "the ident " + *ident + " names " + window_name(found->number) + " and " + window_name(w.number) + "; taking " +
              window_name(found->number);
    if (match && !found) found = &w;
    // The list is gathered on the way for the error message at the end, which names the windows to
    // choose from.
    there += std::string(there.empty() ? "" : ", ") + window_name(w.number) + (w.ident.empty() ? "" : " (ident " + w.ident + ")");
  }
  if (found) return *found;
  if (cfg.windows.empty())
    throw FormatError(cfg.path + ": the panel has no window to draw" +
                      (cfg.cockpits.empty() ? "" : " (its gauges are placed on the virtual cockpit alone)"));
  // Reached when nothing matched: a command that named no window gets the first, while one that
  // asked for a window not there gets the error below, not a substitute.
  if (!number && !ident) return cfg.windows.front();
  const std::string wanted = number ? window_name(*number) : "window with ident " + *ident;
  throw FormatError(cfg.path + ": there is no " + wanted + "; the panel has " + there);
}

// The first folder holding the file wins, so `dirs` take precedence over the panel's own folder.
// The ".gau" added here is the one gauge_line took off.
std::string find_gauge_module(const PanelConfig& cfg, const PanelGaugeLine& g, const std::vector<std::string>& dirs) {
  std::vector<std::string> all = dirs;
  all.push_back(folder_of(cfg.path));
  for (const std::string& d : all) {
    const std::string path = d + "/" + g.module + ".gau";
    if (file_exists(path)) return path;
  }
  return "";
}

// Keeps the order of find_gauge_module; a change to the folders searched there must be made here
// too, or messages would name the wrong ones.
std::string gauge_search_text(const PanelConfig& cfg, const std::vector<std::string>& dirs) {
  std::string out;
  for (const std::string& d : dirs) out += d + ", ";
  return out + folder_of(cfg.path);
}

std::string window_background_path(const PanelConfig& cfg, const PanelWindow& w) {
  return folder_of(cfg.path) + "/" + w.file;
}

Image read_window_background(const PanelConfig& cfg, const PanelWindow& w) {
  return read_bmp_file(window_background_path(cfg, w));
}

// Three cases: a full size_mm= is returned without looking at the background; a width alone takes
// its height from the background's shape; no size_mm= takes the background's size as it is.
std::pair<int, int> window_design_size(const PanelConfig& cfg, const PanelWindow& w, std::optional<std::pair<int, int>> background) {
  if (w.design_width && w.design_height) return {*w.design_width, *w.design_height};
  // The error points at the size_mm= line where there is one to complete, else at the section's
  // header.
  const int line = w.design_width ? w.size_line : w.line;
  if (!background)
    throw PanelError(cfg.path, line,
                     window_name(w.number) + (w.design_width ? ": size_mm gives the width alone" : " has no size_mm=") +
                         ", and there is no background bitmap to take " + (w.design_width ? "the height" : "the size") + " from");
  if (!w.design_width) return *background;
  // Worked out in double, since 1000000 * 3000 would overflow an int. Width 400 over a 1024 by 768
  // bitmap gives 400 * 768 / 1024 = 300; a result that rounds to 0 is raised to 1 below.
  const double h = static_cast<double>(*w.design_width) * background->second / background->first;
  // Held below what an int holds: a height past the picture limit is refused where it is drawn.
  return {*w.design_width, std::max(1, static_cast<int>(std::min(std::round(h), 2.0e9)))};
}

}  // namespace zel::host
