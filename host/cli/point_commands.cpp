#include <cstdio>

#include "commands.h"
#include "panel_config.h"
#include "session.h"

namespace zel::cli {
namespace {

int point_query(const Args& args, bool click) {
  if (!args.empty() && host::is_panel_config_path(args[0])) return panel_point_query(args, click);
  if (args.size() != 3) throw UsageError(std::string(click ? "click" : "help-at") + " takes FILE.gau X Y");
  const int x = static_cast<int>(parse_int(args[1], "X"));
  const int y = static_cast<int>(parse_int(args[2], "Y"));
  auto s = host::Session::open(args[0]);
  s->install();
  if (click) {
    const uint32_t ev = s->click(x, y);
    if (ev)
      std::printf("event 0x%x (%u)\n", ev, ev);
    else
      std::printf("no event\n");
  } else {
    const uint32_t help = s->help_at(x, y);
    if (help)
      std::printf("help id 0x%x (%u)\n", help, help);
    else
      std::printf("no help id\n");
  }
  s->kill();
  return report(*s);
}

}  // namespace

int click_command(const Args& args) { return point_query(args, true); }
int help_at_command(const Args& args) { return point_query(args, false); }

}  // namespace zel::cli
