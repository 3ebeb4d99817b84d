#include "overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <tuple>

#include "known_names.h"
#include "label_font.h"

namespace zel::host {
namespace {

using Rect = OverlayRect;
using Point = OverlayPoint;

// ---- The label font, rasterised by the build (host/tools/label_font.cpp) ----

// The largest face no taller than `cap`; the smallest where all are taller.
const label_font::Face& face_for(int cap) {
  const label_font::Face* f = &label_font::kFaces[0];
  for (const label_font::Face& k : label_font::kFaces)
    if (k.cap_height <= cap) f = &k;
  return *f;
}
static_assert(label_font::kFaces[0].cap_height == kMinLabelCapHeight, "the smallest face is the smallest label");

const label_font::Glyph& glyph(const label_font::Face& f, char c) {
  const int code = static_cast<unsigned char>(c);
  return f.glyphs[(code < 32 || code > 126 ? '?' : code) - 32];
}

int text_width(const label_font::Face& f, const std::string& s) {
  int pen = 0, right = 0;
  for (char c : s) {
    const label_font::Glyph& g = glyph(f, c);
    if (g.w) right = std::max(right, pen + g.x0 + g.w);
    pen += g.advance;
  }
  return std::max(pen, right);
}

// Blends the text's coverage in `colour` over what is there, the pen starting at (x, baseline).
void draw_text(Image& im, int x, int baseline, const std::string& s, Rgb colour, const label_font::Face& f) {
  for (char c : s) {
    const label_font::Glyph& g = glyph(f, c);
    for (int gy = 0; gy < g.h; ++gy)
      for (int gx = 0; gx < g.w; ++gx) {
        const int a = f.coverage[g.offset + static_cast<size_t>(gy) * g.w + gx];
        const int px = x + g.x0 + gx, py = baseline + g.y0 + gy;
        if (!a || px < 0 || py < 0 || px >= im.width() || py >= im.height()) continue;
        const Rgb u = im.at(px, py);
        const auto mix = [a](uint8_t from, uint8_t to) { return static_cast<uint8_t>((from * (255 - a) + to * a + 127) / 255); };
        im.set(px, py, {mix(u.r, colour.r), mix(u.g, colour.g), mix(u.b, colour.b)});
      }
    x += g.advance;
  }
}

// A label's box around its lines: a border in the area's colour, then padding, then the text.
struct Box {
  const label_font::Face& face;
  int border() const { return std::max(1, face.cap_height / 13); }
  int pad_x() const { return std::max(2, face.cap_height / 5); }
  int pad_y() const { return std::max(1, face.cap_height / 10); }
  int line() const { return face.ascent + face.descent; }
  int width(const std::vector<std::string>& lines) const {
    int w = 0;
    for (const std::string& l : lines) w = std::max(w, text_width(face, l));
    return w + 2 * (pad_x() + border());
  }
  int height(size_t lines) const { return static_cast<int>(lines) * (line() + 1) - 1 + 2 * (pad_y() + border()); }
};

void fill(Image& im, const Rect& r, Rgb c) {
  for (int y = std::max(0, r.y0); y <= std::min(r.y1, im.height() - 1); ++y)
    for (int x = std::max(0, r.x0); x <= std::min(r.x1, im.width() - 1); ++x) im.set(x, y, c);
}

void outline(Image& im, const Rect& r, Rgb c, int thick = 1) {
  for (int t = 0; t < thick; ++t) {
    const Rect o{r.x0 + t, r.y0 + t, r.x1 - t, r.y1 - t};
    for (int x = o.x0; x <= o.x1; ++x) im.set(x, o.y0, c), im.set(x, o.y1, c);
    for (int y = o.y0; y <= o.y1; ++y) im.set(o.x0, y, c), im.set(o.x1, y, c);
  }
}

void draw_label(Image& im, const Rect& at, const std::vector<std::string>& lines, Rgb colour, const Box& b) {
  fill(im, at, kLabelBacking);
  outline(im, at, colour, b.border());
  int baseline = at.y0 + b.border() + b.pad_y() + b.face.ascent;
  for (const std::string& l : lines) {
    draw_text(im, at.x0 + b.border() + b.pad_x(), baseline, l, colour, b.face);
    baseline += b.line() + 1;
  }
}

// The points of the segment from a to b, one per pixel step.
template <class F>
bool any_point(Point a, Point b, F f) {
  const int n = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
  for (int i = 0; i <= n; ++i) {
    const int x = n ? a.x + static_cast<int>(std::lround(static_cast<double>(b.x - a.x) * i / n)) : a.x;
    const int y = n ? a.y + static_cast<int>(std::lround(static_cast<double>(b.y - a.y) * i / n)) : a.y;
    if (f(x, y)) return true;
  }
  return false;
}

// Whether the segment from a to b passes over a pixel of r (clipped as Liang and Barsky clip).
bool crosses(Point a, Point b, const Rect& r) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const auto clip = [&](double p, double q) {  // the part where p * t <= q
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    return t0 <= t1;
  };
  return clip(-dx, a.x - (r.x0 - 0.5)) && clip(dx, (r.x1 + 0.5) - a.x) && clip(-dy, a.y - (r.y0 - 0.5)) &&
         clip(dy, (r.y1 + 0.5) - a.y);
}

void line(Image& im, Point a, Point b, Rgb c, int half) {
  any_point(a, b, [&](int x, int y) {
    fill(im, {x - half, y - half, x + half, y + half}, c);
    return false;
  });
}

// The shortest segment from label `l` to box `b`, which do not meet: from the edge of one to the
// edge of the other, straight across where they face each other.
std::pair<Point, Point> leader_between(const Rect& l, const Rect& b) {
  const auto axis = [](int l0, int l1, int b0, int b1) -> std::pair<int, int> {
    if (l1 < b0) return {l1, b0};
    if (l0 > b1) return {l0, b1};
    const int mid = (std::max(l0, b0) + std::min(l1, b1)) / 2;
    return {mid, mid};
  };
  const auto [fx, tx] = axis(l.x0, l.x1, b.x0, b.x1);
  const auto [fy, ty] = axis(l.y0, l.y1, b.y0, b.y1);
  return {{fx, fy}, {tx, ty}};
}

// Pixels that stand out from a neighbour: the edges of the picture's legends and markings, summed
// over rectangles in constant time.
class Ink {
 public:
  explicit Ink(const Image& im) : w_(im.width()), h_(im.height()), sum_(static_cast<size_t>(w_ + 1) * (h_ + 1)) {
    const auto differs = [](Rgb a, Rgb b) {
      return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 40;
    };
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const Rgb c = im.at(x, y);
        const bool ink = (x + 1 < w_ && differs(c, im.at(x + 1, y))) || (y + 1 < h_ && differs(c, im.at(x, y + 1)));
        at(x + 1, y + 1) = ink + at(x, y + 1) + at(x + 1, y) - at(x, y);
      }
  }
  long long in(Rect r) const {
    r = {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, w_ - 1), std::min(r.y1, h_ - 1)};
    if (r.x1 < r.x0 || r.y1 < r.y0) return 0;
    return at(r.x1 + 1, r.y1 + 1) - at(r.x0, r.y1 + 1) - at(r.x1 + 1, r.y0) + at(r.x0, r.y0);
  }

 private:
  long long& at(int x, int y) { return sum_[static_cast<size_t>(y) * (w_ + 1) + x]; }
  long long at(int x, int y) const { return sum_[static_cast<size_t>(y) * (w_ + 1) + x]; }
  int w_, h_;
  std::vector<long long> sum_;
};

long long overlap(const Rect& a, const Rect& b) {
  if (!a.meets(b)) return 0;
  return static_cast<long long>(std::min(a.x1, b.x1) - std::max(a.x0, b.x0) + 1) * (std::min(a.y1, b.y1) - std::max(a.y0, b.y0) + 1);
}

// ---- Layout ----

// An area to label: its id (`head`) and the set's name for it (`tail`, may be empty).
struct Mark {
  Rect box;
  bool outlined;
  Rgb colour;
  size_t gauge;
  std::string head, tail;
  bool edge = false;  // the box is the gauge's own: a label anywhere on the gauge stands against it
  bool note = false;  // says the gauge has no areas: shown wherever it hides the least
  std::string text() const { return tail.empty() ? head : head + " " + tail; }
};

struct Spot {
  double cost;
  Rect at;
  size_t shape;
  bool leader;
};

// Labels being set on a canvas: where they stand, and the leader lines drawn so far.
class Placer {
 public:
  Placer(const Rect& canvas, const std::vector<Rect>& gauges, const std::vector<Mark>& marks, const Ink& ink, const Box& box)
      : canvas_(canvas), gauges_(gauges), marks_(marks), ink_(ink), box_(box) {}

  // How a label may stand: a named one near its box, hiding little of the picture (legend edges
  // in at most a thirty-second of its pixels) and, but for the label of a gauge's own edge, no
  // other area; a number anywhere on the canvas.
  enum Rule { Clean, Near, Anywhere };

  // Sets the label of marks_[m] in one of `shapes` (line sets, the first preferred) at the spot
  // that hides the least; false if none fits.
  bool place(size_t m, const std::vector<std::vector<std::string>>& shapes, Rule rule, OverlayLabel& out) {
    const bool clean = rule == Clean;
    const Mark& mk = marks_[m];
    std::vector<Spot> spots;
    for (size_t s = 0; s < shapes.size(); ++s) {
      const int w = box_.width(shapes[s]), h = box_.height(shapes[s].size());
      const auto consider = [&](int x, int y, bool leader) {
        const Rect r{x, y, x + w - 1, y + h - 1};
        if (!free(r, mk.gauge)) return;
        const long long ink = ink_.in(r);
        if (rule != Anywhere && ink > std::max<long long>(2LL * box_.face.cap_height, static_cast<long long>(w) * h / 32)) return;
        double cost = 60.0 * static_cast<double>(s) + 8.0 * static_cast<double>(ink);
        for (const Mark& o : marks_)
          if (&o != &mk && o.gauge == mk.gauge && !o.box.holds(mk.box) && o.box.meets(r)) {
            if (clean) return;
            cost += 2.0 * static_cast<double>(overlap(o.box, r));
          }
        if (leader) {
          // A leader line reads best short, crossing no other area and no other gauge.
          const auto [a, b] = leader_between(r, mk.box);
          cost += 300 + 12.0 * std::hypot(a.x - b.x, a.y - b.y);
          for (const Mark& o : marks_)
            if (&o != &mk && !o.box.holds(mk.box) && crosses(a, b, o.box)) cost += 400;
          for (size_t g = 0; g < gauges_.size(); ++g)
            if (g != mk.gauge && crosses(a, b, gauges_[g])) cost += 2000;
        }
        spots.push_back({cost, r, s, leader});
      };
      const Rect& b = mk.box;
      // Inside each corner, and along each side at both ends and the middle.
      if (w <= b.x1 - b.x0 - 1 && h <= b.y1 - b.y0 - 1)
        for (int y : {b.y0 + 1, b.y1 - h})
          for (int x : {b.x0 + 1, (b.x0 + b.x1 + 1 - w) / 2, b.x1 - w}) consider(x, y, false);
      for (int x : {b.x0, (b.x0 + b.x1 + 1 - w) / 2, b.x1 + 1 - w}) consider(x, b.y0 - h, false), consider(x, b.y1 + 1, false);
      for (int y : {b.y0, (b.y0 + b.y1 + 1 - h) / 2, b.y1 + 1 - h}) consider(b.x0 - w, y, false), consider(b.x1 + 1, y, false);
      // Away from the box, joined to it by a leader line.
      const int reach = 8 * box_.line();
      const Rect around = rule != Anywhere ? Rect{b.x0 - reach - w, b.y0 - reach - h, b.x1 + reach, b.y1 + reach} : canvas_;
      const int step = std::max(2, box_.line() / 4);
      for (int y = std::max(around.y0, canvas_.y0); y + h - 1 <= std::min(around.y1 + h, canvas_.y1); y += step)
        for (int x = std::max(around.x0, canvas_.x0); x + w - 1 <= std::min(around.x1 + w, canvas_.x1); x += step)
          if (!Rect{x, y, x + w - 1, y + h - 1}.meets(b.grown(2))) consider(x, y, true);
    }
    std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) {
      return a.cost != b.cost ? a.cost < b.cost : std::tie(a.at.y0, a.at.x0, a.shape) < std::tie(b.at.y0, b.at.x0, b.shape);
    });
    for (const Spot& s : spots) {
      Point from{}, to{};
      // Off every leader line drawn; its own leader line crosses no label.
      if (std::any_of(leaders_.begin(), leaders_.end(), [&](const auto& l) { return crosses(l.first, l.second, s.at.grown(1)); }))
        continue;
      if (s.leader) {
        std::tie(from, to) = leader_between(s.at, mk.box);
        if (std::any_of(taken_.begin(), taken_.end(), [&](const Rect& t) { return crosses(from, to, t); })) continue;
      }
      out = {mk.box, mk.outlined, mk.colour, mk.gauge, mk.text(), shapes[s.shape], 0, s.at, s.leader, from, to};
      taken_.push_back(s.at.grown(1));
      if (s.leader) leaders_.push_back({from, to});
      return true;
    }
    return false;
  }

 private:
  // Inside the canvas, off every label set, and off every gauge but the label's own.
  bool free(const Rect& r, size_t gauge) const {
    if (!canvas_.holds(r)) return false;
    for (const Rect& t : taken_)
      if (t.meets(r)) return false;
    for (size_t g = 0; g < gauges_.size(); ++g)
      if (g != gauge && gauges_[g].meets(r)) return false;
    return true;
  }

  Rect canvas_;
  const std::vector<Rect>& gauges_;
  const std::vector<Mark>& marks_;
  const Ink& ink_;
  const Box& box_;
  std::vector<Rect> taken_;
  std::vector<std::pair<Point, Point>> leaders_;
};

Rect shifted(const Rect& r, int dx, int dy) { return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy}; }

// Sets every label on the picture grown by `margin` on every side: named where a clean spot
// near its box is free (none is, with `numbers_only`), numbered where not; false if a number does
// not fit (unless `last`: then the labels that fit). The labels that did not fit are tried first
// again, up to three times.
bool place_all(const Image& picture, int margin, std::vector<Mark> marks, std::vector<Rect> gauges, bool numbers_only,
               bool last, const Box& box, OverlayLayout& out) {
  for (Mark& m : marks) m.box = shifted(m.box, margin, margin);
  for (Rect& g : gauges) g = shifted(g, margin, margin);
  Image base(picture.width() + 2 * margin, picture.height() + 2 * margin, kCanvasGrowth);
  base.draw(picture, margin, margin, false);
  const Ink ink(base);
  const Rect canvas{0, 0, base.width() - 1, base.height() - 1};
  std::vector<size_t> order(marks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  for (int attempt = 0; attempt < 4; ++attempt) {
    Placer placer(canvas, gauges, marks, ink, box);
    std::vector<OverlayLabel> labels(marks.size());
    std::vector<size_t> unnamed, failed;
    for (size_t m : order) {
      std::vector<std::vector<std::string>> shapes{{marks[m].text()}};
      if (!marks[m].tail.empty()) shapes.push_back({marks[m].head, marks[m].tail});
      const Placer::Rule rule = marks[m].note ? Placer::Anywhere : marks[m].edge ? Placer::Near : Placer::Clean;
      if (numbers_only || !placer.place(m, shapes, rule, labels[m]))
        unnamed.push_back(m);
    }
    // Numbered in the order of the marks.
    std::sort(unnamed.begin(), unnamed.end());
    for (size_t k = 0; k < unnamed.size(); ++k) {
      const size_t m = unnamed[k];
      if (!placer.place(m, {{std::to_string(k + 1)}}, Placer::Anywhere, labels[m])) failed.push_back(m);
      labels[m].number = static_cast<int>(k + 1);
    }
    if (failed.empty() || (last && attempt == 3)) {
      out.width = base.width(), out.height = base.height();
      out.picture_x = out.picture_y = margin;
      out.gauges = gauges;
      for (size_t m = 0; m < labels.size(); ++m)
        if (std::find(failed.begin(), failed.end(), m) == failed.end()) out.labels.push_back(std::move(labels[m]));
      return true;
    }
    std::vector<size_t> next = failed;
    for (size_t m : order)
      if (std::find(failed.begin(), failed.end(), m) == failed.end()) next.push_back(m);
    order = next;
  }
  return false;
}

// The legend of the numbered labels, a row for each number.
void add_legend(OverlayLayout& layout, const Box& box) {
  const int gap = box.face.cap_height, row = box.height(1) + 2;
  int number_w = 0, text_w = 0;
  std::vector<const OverlayLabel*> numbered;
  for (const OverlayLabel& l : layout.labels)
    if (l.number) numbered.push_back(&l);
  if (numbered.empty()) return;
  std::sort(numbered.begin(), numbered.end(), [](auto* a, auto* b) { return a->number < b->number; });
  for (const OverlayLabel* l : numbered) {
    number_w = std::max(number_w, box.width({std::to_string(l->number)}));
    text_w = std::max(text_w, text_width(box.face, l->text));
  }
  const int column = number_w + box.pad_x() + text_w + gap;
  const int rows = static_cast<int>(numbered.size());
  // Beside the picture or below it, in the columns that keep the whole smallest.
  int best_columns = 1;
  bool best_below = false;
  long long best_area = std::numeric_limits<long long>::max();
  for (bool below : {false, true})
    for (int c = 1; c <= rows; ++c) {
      const long long table_w = static_cast<long long>(c) * column, table_h = static_cast<long long>((rows + c - 1) / c) * row;
      const long long w = below ? std::max<long long>(layout.width, gap + table_w) : layout.width + gap + table_w;
      const long long h = below ? layout.height + gap + table_h + gap : std::max<long long>(layout.height, table_h + 2 * gap);
      if (w * h < best_area) best_area = w * h, best_columns = c, best_below = below;
    }
  const int per_column = (rows + best_columns - 1) / best_columns;
  const int left = best_below ? gap : layout.width + gap, top = best_below ? layout.height + gap : gap;
  for (int i = 0; i < rows; ++i) {
    const OverlayLabel& l = *numbered[static_cast<size_t>(i)];
    const int x = left + (i / per_column) * column, y = top + (i % per_column) * row;
    layout.legend.push_back({l.number, l.text, l.colour, {x, y, x + column - gap - 1, y + box.height(1) - 1}});
  }
  if (best_below) {
    layout.width = std::max(layout.width, left + best_columns * column);
    layout.height = top + per_column * row + gap;
  } else {
    layout.width = left + best_columns * column;
    layout.height = std::max(layout.height, per_column * row + 2 * gap);
  }
}

// Named labels where they fit, numbered ones elsewhere, on the picture; else numbered ones only,
// on the picture grown by a margin for them, wider at each try; then the legend of the numbers.
OverlayLayout lay_out(const Image& picture, const std::vector<Mark>& marks, const std::vector<Rect>& gauges, int cap) {
  const Box box{face_for(cap)};
  OverlayLayout layout;
  layout.cap_height = box.face.cap_height;
  // Sixteen rings hold more numbers than any mouse list has areas.
  bool placed = false;
  for (int ring = 0; !placed; ++ring)
    placed = place_all(picture, ring * (box.height(1) + box.line()), marks, gauges, ring > 0, ring == 16, box, layout);
  add_legend(layout, box);
  return layout;
}

std::string hex_id(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

std::string or_empty(const char* s) { return s ? s : ""; }

// Click areas first, so that the labels the user clicks by take the best spots; then the help
// areas, the gauge's own edge (the outer parent, `outer` its box) last. `gauge_name` leads that
// label, and the edge is outlined where it is given. A gauge with neither click nor help areas
// gets a note inside `outer` that says so.
template <class Place>
void add_marks(std::vector<Mark>& marks, const MouseMap* map, size_t gauge, const std::string& gauge_name, const Rect& outer,
               Place place) {
  const std::string lead = gauge_name.empty() ? "" : gauge_name + " ";
  const size_t first = marks.size();
  const auto add = [&](const Rect& box, bool outlined, Rgb colour, std::string head, std::string tail, bool edge = false,
                       bool note = false) {
    if (box.x1 >= box.x0 && box.y1 >= box.y0)
      marks.push_back({box, outlined, colour, gauge, std::move(head), std::move(tail), edge, note});
  };
  if (map) {
    for (const MouseArea& c : map->children())
      add(place(c.box), true, kClickAreaColour, hex_id(c.event_id), or_empty(event_name(c.event_id)));
    for (const MouseArea& p : map->parents())
      if (p.depth != 1 && p.help_id)
        add(place(p.box), true, kHelpAreaColour, "help " + hex_id(p.help_id), or_empty(help_name(p.help_id)));
    for (const MouseArea& p : map->parents())
      if (p.depth == 1 && p.help_id)
        add(outer, !gauge_name.empty(), kHelpAreaColour, lead + "help " + hex_id(p.help_id), or_empty(help_name(p.help_id)),
            true);
  }
  if (marks.size() == first)
    add(outer, false, kNoteColour, gauge_name.empty() ? "no click or help areas" : gauge_name + ":",
        gauge_name.empty() ? "" : "no click or help areas", true, true);
}

// Labels grow with the picture, more slowly than it, so that they read alike at every scale.
int cap_for(double scale) {
  return static_cast<int>(std::floor(kMinLabelCapHeight * std::sqrt(std::max(1.0, scale)) + 0.5));
}

}  // namespace

OverlayLayout lay_out_mouse_overlay(const Image& picture, const MouseMap& map, int scale) {
  std::vector<Mark> marks;
  const Rect whole{0, 0, picture.width() - 1, picture.height() - 1};
  add_marks(marks, &map, 0, "", whole, [&](const MouseBox& b) {
    return Rect{b.x * scale, b.y * scale, (b.x + b.width) * scale - 1, (b.y + b.height) * scale - 1};
  });
  return lay_out(picture, marks, {whole}, cap_for(scale));
}

OverlayLayout lay_out_panel_overlay(const Image& window, std::span<const OverlayGauge> gauges, double scale) {
  std::vector<Mark> marks;
  std::vector<Rect> frames;
  for (size_t g = 0; g < gauges.size(); ++g) {
    const GaugeFrame& f = gauges[g].frame;
    frames.push_back({f.x, f.y, f.x + f.width - 1, f.y + f.height - 1});
    const auto wx = [&](int gx) { return f.x + static_cast<int>(std::lround(static_cast<double>(gx) * f.width / f.own_width)); };
    const auto wy = [&](int gy) { return f.y + static_cast<int>(std::lround(static_cast<double>(gy) * f.height / f.own_height)); };
    // A box as the host reads it: clipped to the gauge.
    add_marks(marks, gauges[g].map, g, gauges[g].name, frames.back(), [&](const MouseBox& b) {
      return Rect{std::max(wx(b.x), f.x), std::max(wy(b.y), f.y), std::min(wx(b.x + b.width), f.x + f.width) - 1,
                  std::min(wy(b.y + b.height), f.y + f.height) - 1};
    });
  }
  return lay_out(window, marks, frames, cap_for(scale));
}

Image draw_overlay(const Image& picture, const OverlayLayout& layout) {
  Image im(layout.width, layout.height, kCanvasGrowth);
  im.draw(picture, layout.picture_x, layout.picture_y, false);
  const Box box{face_for(layout.cap_height)};
  for (const OverlayLabel& l : layout.labels)
    if (l.outlined) outline(im, l.box, l.colour);
  const int half = (box.border() - 1) / 2;
  int number_w = 0;
  for (const OverlayLegendRow& r : layout.legend) number_w = std::max(number_w, box.width({std::to_string(r.number)}));
  for (const OverlayLabel& l : layout.labels)
    if (l.leader) line(im, l.leader_from, l.leader_to, kLabelBacking, half + 1);
  for (const OverlayLabel& l : layout.labels)
    if (l.leader) line(im, l.leader_from, l.leader_to, l.colour, half);
  for (const OverlayLabel& l : layout.labels) draw_label(im, l.at, l.lines, l.colour, box);
  for (const OverlayLegendRow& r : layout.legend) {
    const std::vector<std::string> number{std::to_string(r.number)};
    const Rect n{r.at.x0, r.at.y0, r.at.x0 + box.width(number) - 1, r.at.y0 + box.height(1) - 1};
    draw_label(im, n, number, r.colour, box);
    draw_text(im, r.at.x0 + number_w + box.pad_x(), n.y0 + box.border() + box.pad_y() + box.face.ascent, r.text,
              kNoteColour, box.face);
  }
  return im;
}

void draw_mouse_overlay(Image& image, const MouseMap& map, int scale) {
  image = draw_overlay(image, lay_out_mouse_overlay(image, map, scale));
}

void draw_panel_overlay(Image& window, std::span<const OverlayGauge> gauges, double scale) {
  window = draw_overlay(window, lay_out_panel_overlay(window, gauges, scale));
}

}  // namespace zel::host
