// The click map's labels over the real gauges: every built module alone (as `render --overlay`
// lays it, and placed alone in a panel window) and the sample panel, at the scales `panel` and
// `render` take. Each label reads (capitals and digits at least 11 pixels tall on the picture),
// stands against its box or is joined to it by a leader line, and covers no other label, no
// other gauge; each area has one, and each number its row in the legend.
#include <cmath>
#include <cstdio>
#include <set>

#include "known_names.h"
#include "overlay.h"
#include "panel_host.h"
#include "panel_window.h"
#include "test_support.h"

namespace zel::test {
namespace {

using host::OverlayLabel;
using host::OverlayLayout;
using host::OverlayRect;

const double kScales[] = {0.1, 0.5, 1, 2, 3};

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", v);
  return b;
}

bool inside(const OverlayRect& r, host::OverlayPoint p) { return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1; }

// Whether the segment from a to b passes over a pixel of r, checked pixel by pixel.
bool crosses(host::OverlayPoint a, host::OverlayPoint b, const OverlayRect& r) {
  const int n = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
  for (int i = 0; i <= n; ++i) {
    const double t = n ? static_cast<double>(i) / n : 0;
    const host::OverlayPoint p{static_cast<int>(std::lround(a.x + (b.x - a.x) * t)), static_cast<int>(std::lround(a.y + (b.y - a.y) * t))};
    if (inside(r, p)) return true;
  }
  return false;
}

bool close_to(host::Rgb a, host::Rgb b) {
  return std::abs(a.r - b.r) < 60 && std::abs(a.g - b.g) < 60 && std::abs(a.b - b.b) < 60;
}

// The rows of the label's glyphs on the drawn picture: from the first to the last row inside its
// border with a pixel in the label's colour, leaving out the border's own rows (the colour across
// nearly the whole label).
int glyph_rows(const host::Image& im, const OverlayRect& at, host::Rgb colour) {
  int first = -1, last = -1;
  for (int y = at.y0; y <= at.y1; ++y) {
    int n = 0;
    for (int x = at.x0 + 3; x <= at.x1 - 3; ++x) n += close_to(im.at(x, y), colour);
    if (n == 0 || n * 10 >= (at.x1 - at.x0 - 5) * 9) continue;
    if (first < 0) first = y;
    last = y;
  }
  return first < 0 ? 0 : last - first + 1;
}

// Every check of a layout; `ids` the text every area's label must start with, one per area.
void expect_readable(const OverlayLayout& layout, const host::Image& picture, const std::multiset<std::string>& ids,
                     const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_GE(layout.cap_height, host::kMinLabelCapHeight);
  const host::Image drawn = host::draw_overlay(picture, layout);
  ASSERT_EQ(drawn.width(), layout.width);
  ASSERT_EQ(drawn.height(), layout.height);
  EXPECT_GE(layout.picture_x, 0);
  EXPECT_GE(layout.picture_y, 0);
  EXPECT_LE(layout.picture_x + picture.width(), layout.width);
  EXPECT_LE(layout.picture_y + picture.height(), layout.height);
  const OverlayRect canvas{0, 0, layout.width - 1, layout.height - 1};

  std::multiset<std::string> labelled;
  for (size_t i = 0; i < layout.labels.size(); ++i) {
    const OverlayLabel& l = layout.labels[i];
    SCOPED_TRACE("label '" + l.text + "'" + (l.number ? " numbered " + std::to_string(l.number) : ""));
    for (const std::string& id : ids)
      if (l.text.compare(0, id.size(), id) == 0 && (l.text.size() == id.size() || l.text[id.size()] == ' ')) labelled.insert(id);
    EXPECT_TRUE(canvas.holds(l.at));
    EXPECT_GE(glyph_rows(drawn, l.at, l.colour), host::kMinLabelCapHeight);
    // Tied to its box: inside it, against it, or at the end of a leader line whose other end is on it.
    if (l.leader) {
      EXPECT_TRUE(inside(l.at, l.leader_from)) << l.leader_from.x << "," << l.leader_from.y;
      EXPECT_TRUE(inside(l.box, l.leader_to)) << l.leader_to.x << "," << l.leader_to.y;
    } else {
      EXPECT_TRUE(l.at.grown(1).meets(l.box)) << "label at " << l.at.x0 << "," << l.at.y0 << ", box at " << l.box.x0 << "," << l.box.y0;
    }
    for (size_t g = 0; g < layout.gauges.size(); ++g)
      if (g != l.gauge) EXPECT_FALSE(layout.gauges[g].meets(l.at)) << "over gauge " << g;
    for (size_t j = 0; j < layout.labels.size(); ++j) {
      if (j == i) continue;
      const OverlayLabel& o = layout.labels[j];
      EXPECT_FALSE(o.at.meets(l.at)) << "over the label '" << o.text << "'";
      if (l.leader) EXPECT_FALSE(crosses(l.leader_from, l.leader_to, o.at)) << "its leader crosses '" << o.text << "'";
    }
    for (const host::OverlayLegendRow& r : layout.legend) EXPECT_FALSE(r.at.meets(l.at)) << "over legend row " << r.number;
    if (l.number) {
      const auto row = std::find_if(layout.legend.begin(), layout.legend.end(), [&](const auto& r) { return r.number == l.number; });
      ASSERT_NE(row, layout.legend.end());
      EXPECT_EQ(row->text, l.text);
      EXPECT_EQ(l.lines, std::vector<std::string>{std::to_string(l.number)});
    }
  }
  EXPECT_EQ(labelled, ids) << "one label for every area";
  for (const host::OverlayLegendRow& r : layout.legend) {
    EXPECT_TRUE(canvas.holds(r.at)) << "legend row " << r.number;
    EXPECT_FALSE(r.at.meets({layout.picture_x, layout.picture_y, layout.picture_x + picture.width() - 1,
                             layout.picture_y + picture.height() - 1}))
        << "legend row " << r.number << " over the picture";
  }
}

// What each area's label starts with: the event id, "help" and the help id, the gauge's name
// before its own edge's help id in a panel; a note where the gauge has no area.
void add_ids(std::multiset<std::string>& ids, const host::MouseMap* map, const std::string& panel_name) {
  const size_t before = ids.size();
  if (map) {
    for (const host::MouseArea& c : map->children()) ids.insert(hex(c.event_id));
    for (const host::MouseArea& p : map->parents())
      if (p.help_id) ids.insert((p.depth == 1 && !panel_name.empty() ? panel_name + " " : "") + "help " + hex(p.help_id));
  }
  if (ids.size() == before) ids.insert(panel_name.empty() ? "no click or help areas" : panel_name + ":");
}

host::Image at_scale(const host::Image& im, double scale) {
  return host::resample(im, std::max(1, static_cast<int>(std::lround(im.width() * scale))),
                        std::max(1, static_cast<int>(std::lround(im.height() * scale))));
}

class OverlayLayoutOfEveryGauge : public ::testing::TestWithParam<BuiltModule> {};

TEST_P(OverlayLayoutOfEveryGauge, ReadsAtEveryScale) {
  auto s = open_gauge(GetParam().folder);
  s->show();
  const host::Image picture = s->canvas();
  std::multiset<std::string> alone, in_panel;
  add_ids(alone, s->mouse_map(), "");
  // As render --overlay --scale N lays it.
  for (int scale : {1, 2, 3}) {
    const host::Image im = host::scaled(picture, scale);
    expect_readable(host::lay_out_mouse_overlay(im, *s->mouse_map(), scale), im, alone, "render at " + std::to_string(scale));
  }
  // Alone in a panel window, at every scale panel takes.
  add_ids(in_panel, s->mouse_map(), GetParam().file_name);
  for (double scale : kScales) {
    const host::Image im = at_scale(picture, scale);
    const host::OverlayGauge g{s->mouse_map(), {0, 0, im.width(), im.height(), picture.width(), picture.height()}, GetParam().file_name};
    expect_readable(host::lay_out_panel_overlay(im, {&g, 1}, scale), im, in_panel, "panel at " + std::to_string(scale));
  }
}

INSTANTIATE_TEST_SUITE_P(BuiltModules, OverlayLayoutOfEveryGauge, ::testing::ValuesIn(kBuiltModules),
                         [](const auto& info) { return std::string(info.param.folder); });

TEST(OverlayLayoutOfTheSamplePanel, ReadsAtEveryScale) {
  auto panel = host::PanelHost::open(module_path("..\\panels\\zel\\panel.cfg"), {.gauge_dirs = {module_path("")}});
  panel->install();
  panel->frame();
  std::multiset<std::string> ids;
  for (const host::PlacedGauge& g : panel->gauges()) add_ids(ids, g.session->mouse_map(), g.line->module);
  for (double scale : kScales) {
    const host::Image im = at_scale(panel->picture(), scale);
    const OverlayLayout layout = panel->overlay_layout(im, scale);
    ASSERT_EQ(layout.gauges.size(), panel->gauges().size());
    expect_readable(layout, im, ids, "scale " + std::to_string(scale));
  }
  panel->kill();
}

}  // namespace
}  // namespace zel::test
