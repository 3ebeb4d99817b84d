// gaugehost click and help-at: what the gauge's mouse list answers at one pixel.
#include <cstdio>

#include "commands.h"
#include "known_names.h"
#include "panel_config.h"
#include "session.h"

namespace zel::cli {
namespace {

// Answers click and help-at alike, with `click` choosing which session call is made. Panel files
// branch off before any module is loaded. For a single module, negative coordinates are refused
// first, but the upper bound has to wait until install, when the session can tell its size. The
// returned status is the one from report, so a point outside the gauge or one with no event is not
// an error in itself.
int point_query(const Parsed& p, bool click) {
  if (host::is_panel_config_path(p.operands[0])) return panel_point_query(p, click);
  refuse_panel_options(p);
  const long x = parse_int(p.operands[1], "X"), y = parse_int(p.operands[2], "Y");
  if (x < 0 || y < 0) throw UsageError("X and Y count pixels from the gauge's top-left corner; they are not negative");
  auto s = open_module(p.operands[0]);
  s->install();
  // Each side falls back to the background's size on its own when the canvas has no extent there.
  const int w = s->canvas().width() ? s->canvas().width() : s->background_size().first;
  const int h = s->canvas().height() ? s->canvas().height() : s->background_size().second;
  // With either side still 0 there is no size to test against, so the query goes to the session
  // unchecked. On a gauge 100 pixels wide, X 99 is the last one inside and X 100 is outside.
  if (w > 0 && h > 0 && (x >= w || y >= h)) {
    std::printf("outside the gauge, which is %d by %d pixels (X 0 to %d, Y 0 to %d)\n", w, h, w - 1, h - 1);
  } else if (click) {
    uint32_t ev = 0;
    ev = s->click(static_cast<int>(x), static_cast<int>(y));
    if (ev)
      std::printf("event %s\n", host::describe_event(ev).c_str());
    else
      std::printf("no event\n");
  } else {
    const uint32_t help = s->help_at(static_cast<int>(x), static_cast<int>(y));
    if (help)
      std::printf("help id %s\n", host::describe_help(help).c_str());
    else
      std::printf("no help id\n");
  }
  s->kill();
  const int result = report(*s);
  close_module(s);
  return result;
}

int click(const Parsed& p) { return point_query(p, true); }
int help_at(const Parsed& p) { return point_query(p, false); }

}  // namespace

// point_query indexes operands 0 to 2 without counting them, so both commands depend on exactly
// FILE, X and Y arriving.
const CommandSpec click_spec{"click", "FILE.gau|PANEL.cfg X Y",
                             "prints the command event that a click at pixel X, Y of the gauge sends; on a panel file, "
                             "which gauge is at X, Y of the window and the event it sends.",
                             kPanelOptions, click, true, false, 3, 3};
const CommandSpec help_at_spec{"help-at", "FILE.gau|PANEL.cfg X Y",
                               "prints the help id that the gauge offers at pixel X, Y; on a panel file, which gauge "
                               "is at X, Y of the window and the help id it offers.",
                               kPanelOptions, help_at, true, false, 3, 3};

}  // namespace zel::cli
