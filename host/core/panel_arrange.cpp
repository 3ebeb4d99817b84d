/*
 * Edits the boxes of a panel's gauges in memory and writes a changed box back into the panel
 * file's text. An Arrangement holds the gauges, the selected index and two stacks of steps. An
 * edit runs begin, place, end: begin keeps the starting box, place overwrites the live one, and
 * end turns the difference into a single undo step. drag_box and snap_box are pure geometry that
 * yield boxes to place. For saving, form_for picks how many numbers a line needs,
 * rewrite_gauge_line returns the new file text, and mark_saved makes the current boxes the saved
 * ones.
 */
#include "panel_arrange.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "errors.h"
#include "panel_window.h"

namespace zel::host {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

// Compares without regard to case. The sizes are tested first because std::equal reads as many
// characters of b as a has; the casts keep negative chars out of std::tolower, where they are
// undefined.
bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A line of the file: its text from `begin` to `end`, its line end after that ("\r\n", "\n",
// "\r" or none at the end of the file).
struct Line {
  size_t begin, end;
};

// Offsets rather than copies, so a caller can splice the file around a line and keep its line end.
// "a\r\n\r\nb" gives {0,1}, {3,3}, {5,6}: the blank line counts, which keeps line numbers right. A
// line end at the very end of the file adds no further line.
std::vector<Line> lines_of(std::string_view f) {
  std::vector<Line> out;
  for (size_t i = 0; i < f.size();) {
    size_t e = i;
    while (e < f.size() && f[e] != '\n' && f[e] != '\r') ++e;
    out.push_back({i, e});
    i = e;
    if (i < f.size() && f[i] == '\r') ++i;
    if (i < f.size() && f[i] == '\n') ++i;
  }
  return out;
}

// Where a comment starts in `text` ("//", ";" or "#"), or its size.
size_t comment_at(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == ';' || text[i] == '#' || (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/')) return i;
  return text.size();
}

// The window number of a section header line "[WindowNN]", if it is one.
std::optional<int> window_of_header(std::string_view text) {
  text = trim(text.substr(0, comment_at(text)));
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  std::string_view name = trim(text.substr(1, text.size() - 2));
  // At least one character must follow "window", in any case: "[window01] ; main" gives 1,
  // "[Window]" gives nothing.
  if (name.size() <= 6 || !same_text(name.substr(0, 6), "window")) return std::nullopt;
  name.remove_prefix(6);
  // At most six digits, so the number fits the int that atoi returns.
  if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }) || name.size() > 6)
    return std::nullopt;
  return std::atoi(std::string(name).c_str());
}

// Looser than window_of_header: a line that merely starts with '[' counts, so a section of another
// kind, or a malformed header, still ends the window section before it.
bool is_header(std::string_view text) {
  text = trim(text.substr(0, comment_at(text)));
  return !text.empty() && text.front() == '[';
}

}  // namespace

// Asks place_gauge with the width given and the height left out, so the height here is the one the
// panel window itself would derive.
int height_for_width(int width, int own_width, int own_height) {
  return place_gauge(0, 0, own_width, own_height, width, std::nullopt).height;
}

// Finds the shortest form that reproduces the box: position alone at the gauge's own size, the
// width where the height follows from it, otherwise both. The max with g.form means a line that
// already states a size keeps stating it, even when the box returns to its own size.
LineForm form_for(const ArrangedGauge& g, const GaugeBox& box) {
  LineForm need = LineForm::WidthHeight;
  if (box.width == g.own_width && box.height == g.own_height) need = LineForm::Place;
  else if (box.height == height_for_width(box.width, g.own_width, g.own_height)) need = LineForm::Width;
  return std::max(need, g.form);
}

// s is the box at the start of the drag, and dx, dy the whole movement since then. Dragging
// TopLeft of {100, 50, 200, 100} by (30, 10) without keep_aspect gives width 170, height 90 and
// corner (130, 60), so the corner at (300, 150) holds. Sizes stop at 1 instead of turning over.
GaugeBox drag_box(const GaugeBox& s, Handle handle, int dx, int dy, bool keep_aspect, int own_width, int own_height) {
  if (handle == Handle::Move) return {s.x + dx, s.y + dy, s.width, s.height};
  const bool left = handle == Handle::TopLeft || handle == Handle::BottomLeft;
  const bool top = handle == Handle::TopLeft || handle == Handle::TopRight;
  int w = std::max(1, left ? s.width - dx : s.width + dx);
  int h = std::max(1, top ? s.height - dy : s.height + dy);
  if (keep_aspect && own_width > 0 && own_height > 0) h = height_for_width(w, own_width, own_height);
  // The corner opposite the one dragged stays where it was.
  return {left ? s.x + s.width - w : s.x, top ? s.y + s.height - h : s.y, w, h};
}

Snapped snap_box(const GaugeBox& box, Handle handle, const std::vector<GaugeBox>& others, int window_width,
                 int window_height, int reach, bool keep_aspect, int own_width, int own_height) {
  std::vector<int> xs{0, window_width}, ys{0, window_height};
  for (const GaugeBox& o : others) {
    xs.insert(xs.end(), {o.x, o.x + o.width});
    ys.insert(ys.end(), {o.y, o.y + o.height});
  }
  // The shortest move within reach that lays one of `edges` on one of `targets`: {move, target}.
  const auto nearest = [reach](std::initializer_list<int> edges, const std::vector<int>& targets) {
    std::optional<std::pair<int, int>> best;
    for (int e : edges)
      for (int t : targets)
        if (std::abs(t - e) <= reach && (!best || std::abs(t - e) < std::abs(best->first))) best = {{t - e, t}};
    return best;
  };
  Snapped out{box, {}};
  GaugeBox& b = out.box;
  if (handle == Handle::Move) {
    if (auto m = nearest({b.x, b.x + b.width}, xs)) b.x += m->first, out.guides.push_back({true, m->second});
    if (auto m = nearest({b.y, b.y + b.height}, ys)) b.y += m->first, out.guides.push_back({false, m->second});
    return out;
  }
  const bool left = handle == Handle::TopLeft || handle == Handle::BottomLeft;
  const bool top = handle == Handle::TopLeft || handle == Handle::TopRight;
  // Only the dragged edge snaps, and only if at least one pixel of width remains. A left edge at
  // 97 with width 50 snapped to 100 becomes x 100, width 47; the right edge stays at 147.
  if (auto m = nearest({left ? b.x : b.x + b.width}, xs); m && b.width - (left ? m->first : -m->first) >= 1) {
    if (left) b.x += m->first, b.width -= m->first;
    else b.width += m->first;
    out.guides.push_back({true, m->second});
  }
  // With the aspect kept, the height follows the snapped width, so the horizontal edges get no
  // snap of their own: that would break the ratio.
  if (keep_aspect && own_width > 0 && own_height > 0) {
    const int h = height_for_width(b.width, own_width, own_height);
    // Must run before the height is replaced: the old height minus the new is how far the top
    // moves to hold the bottom edge.
    if (top) b.y += b.height - h;
    b.height = h;
    return out;
  }
  if (auto m = nearest({top ? b.y : b.y + b.height}, ys); m && b.height - (top ? m->first : -m->first) >= 1) {
    if (top) b.y += m->first, b.height -= m->first;
    else b.height += m->first;
    out.guides.push_back({false, m->second});
  }
  return out;
}

// Takes a freshly read list and carries over unsaved boxes by key. The lookups need the old list,
// so it is replaced only after the loop. If a gauge is new, gone or changed in the file, the undo
// and redo steps are dropped, since their boxes may no longer fit. The selection follows its key,
// not its index.
void Arrangement::set_gauges(std::vector<ArrangedGauge> gauges) {
  const std::string selected_key = selected_ >= 0 ? gauges_[selected_].key : std::string();
  bool same = gauges.size() == gauges_.size();
  for (ArrangedGauge& g : gauges) {
    const ArrangedGauge* was = find(g.key);
    // Arranged before, and the file has not moved it since: it stays where it was arranged.
    if (was && was->saved == g.saved && was->own_width == g.own_width && was->own_height == g.own_height) g.box = was->box;
    else same = false;
  }
  gauges_ = std::move(gauges);
  if (!same) undo_.clear(), redo_.clear();
  selected_ = -1;
  for (size_t i = 0; i < gauges_.size(); ++i)
    if (gauges_[i].key == selected_key && !selected_key.empty()) selected_ = static_cast<int>(i);
  editing_ = false;
}

const ArrangedGauge* Arrangement::find(const std::string& key) const {
  for (const ArrangedGauge& g : gauges_)
    if (g.key == key) return &g;
  return nullptr;
}

ArrangedGauge* Arrangement::by_key(const std::string& key) { return const_cast<ArrangedGauge*>(find(key)); }

void Arrangement::select(int index) {
  // Ends the running edit first, because end() reads the gauge through selected_.
  if (editing_) end();
  selected_ = index >= 0 && index < static_cast<int>(gauges_.size()) ? index : -1;
}

void Arrangement::select_next(int step) {
  const int n = static_cast<int>(gauges_.size());
  if (!n) return;
  if (selected_ < 0) return select(step > 0 ? 0 : n - 1);
  // The added n handles C++'s negative remainder: with 3 gauges, index 0 and step -1 give -1, then
  // 2.
  select(((selected_ + step) % n + n) % n);
}

// Searches from the back, so of overlapping gauges the later one is hit. The right and bottom
// edges lie outside the box.
int Arrangement::at(int x, int y) const {
  for (int i = static_cast<int>(gauges_.size()) - 1; i >= 0; --i) {
    const GaugeBox& b = gauges_[i].box;
    if (x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height) return i;
  }
  return -1;
}

void Arrangement::begin() {
  if (selected_ < 0) return;
  editing_ = true;
  start_ = gauges_[selected_].box;
}

void Arrangement::place(const GaugeBox& box) {
  if (selected_ >= 0 && editing_) gauges_[selected_].box = box;
}

void Arrangement::end() {
  if (!editing_) return;
  editing_ = false;
  const ArrangedGauge& g = gauges_[selected_];
  // A click without movement leaves no step and keeps the redo stack; a real change clears it, as
  // the undone steps no longer follow from the present state.
  if (g.box == start_) return;
  undo_.push_back({g.key, start_, g.box});
  redo_.clear();
}

void Arrangement::nudge(int dx, int dy) {
  if (selected_ < 0) return;
  begin();
  const GaugeBox& b = gauges_[selected_].box;
  place({b.x + dx, b.y + dy, b.width, b.height});
  end();
}

// Serves undo and redo alike: the member pointer chooses which box of the step to apply, and the
// step moves unchanged to the other stack, ready for the way back. Steps find their gauge by key.
bool Arrangement::replay(std::vector<Step>& from, std::vector<Step>& to, GaugeBox Step::*to_box) {
  if (editing_) end();
  if (from.empty()) return false;
  Step s = from.back();
  from.pop_back();
  if (ArrangedGauge* g = by_key(s.key)) g->box = s.*to_box;
  to.push_back(s);
  return true;
}

bool Arrangement::undo() { return replay(undo_, redo_, &Step::before); }
bool Arrangement::redo() { return replay(redo_, undo_, &Step::after); }

bool Arrangement::unsaved() const {
  return std::any_of(gauges_.begin(), gauges_.end(), [](const ArrangedGauge& g) { return g.box != g.saved; });
}

void Arrangement::mark_saved() {
  for (ArrangedGauge& g : gauges_) {
    // Tested before saved is overwritten, so only gauges whose box changed get a new form.
    if (g.box != g.saved) g.form = form_for(g, g.box);
    g.saved = g.box;
  }
}

// Returns the whole file with one line changed, the first one for key in a section of that window;
// throws FormatError if there is none. With box {30, 40, 100, 50} and form Width, "g=foo, 10, 20 ;
// c" becomes "g=foo, 30, 40, 100 ; c".
std::string rewrite_gauge_line(std::string_view file, int window, std::string_view key, const GaugeBox& box,
                               LineForm form, const std::string& path) {
  const std::vector<Line> lines = lines_of(file);
  bool in_window = false, section_seen = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string_view text = file.substr(lines[n].begin, lines[n].end - lines[n].begin);
    if (is_header(text)) {
      const std::optional<int> w = window_of_header(text);
      in_window = w && *w == window;
      section_seen = section_seen || in_window;
      continue;
    }
    if (!in_window) continue;
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos || !same_text(trim(text.substr(0, eq)), key)) continue;
    // The value up to its comment, in fields split at commas; each field's own text between the
    // spaces around it.
    const size_t value_at = eq + 1;
    std::string_view value = text.substr(value_at);
    // Cut before splitting, so a comma inside the comment makes no field.
    value = value.substr(0, comment_at(value));
    struct Field {
      size_t begin, end;  // of its text within the line, spaces excluded
    };
    std::vector<Field> fields;
    for (size_t a = 0;;) {
      const size_t comma = value.find(',', a);
      size_t b = a, e = comma == std::string_view::npos ? value.size() : comma;
      while (b < e && is_space(value[b])) ++b;
      while (e > b && is_space(value[e - 1])) --e;
      fields.push_back({value_at + b, value_at + e});
      if (comma == std::string_view::npos) break;
      a = comma + 1;
    }
    if (fields.size() < 3 || fields[1].begin == fields[1].end || fields[2].begin == fields[2].end)
      throw FormatError(path + ":" + std::to_string(n + 1) + ": " + std::string(key) +
                        " has no x and y to change; expected NAME, X, Y");
    std::vector<int> want{box.x, box.y};
    if (form != LineForm::Place) want.push_back(box.width);
    if (form == LineForm::WidthHeight) want.push_back(box.height);
    // Field k > 0 holds want[k - 1]; what lies between the fields is kept.
    std::string line(text.substr(0, fields[1].begin));
    for (size_t k = 1; k < fields.size(); ++k) {
      if (k > 1) line += text.substr(fields[k - 1].end, fields[k].begin - fields[k - 1].end);
      // Fields beyond those the form asks for keep their text.
      line += k - 1 < want.size() ? std::to_string(want[k - 1]) : std::string(text.substr(fields[k].begin, fields[k].end - fields[k].begin));
    }
    // Fields the line lacks come after its last, with the separator it uses after the name.
    const std::string sep(text.substr(fields[0].end, fields[1].begin - fields[0].end));
    for (size_t i = fields.size() - 1; i < want.size(); ++i) line += sep + std::to_string(want[i]);
    line += text.substr(fields.back().end);
    std::string out(file.substr(0, lines[n].begin));
    out += line;
    out += file.substr(lines[n].end);
    return out;
  }
  // The section number is padded to two digits for the message only; the search above compares
  // numbers, so "[Window5]" and "[Window05]" both match 5.
  if (!section_seen) throw FormatError(path + ": no section [Window" + (window < 10 ? "0" : "") + std::to_string(window) + "]");
  throw FormatError(path + ": no line " + std::string(key) + " in [Window" + (window < 10 ? "0" : "") +
                    std::to_string(window) + "]");
}

}  // namespace zel::host
