// The window of `gaugehost live`: the scene's picture, drawn pixel for pixel at a zoom of 1 to
// 4, a pane of the host variables its gauges read, a status line for what lies under the
// pointer, an input line, and the messages of the run (events, reloads, faults).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "panel_config.h"

namespace zel::host::live {

struct LiveOptions {
  std::vector<std::string> modules;
  // A panel window: the panel file, the options that choose its window (--window N or --ident
  // ID), and the key of each module's gauge line (modules: the files they name, in the window's
  // order). Empty for one module.
  std::string panel;
  std::vector<std::string> panel_args;
  std::vector<std::string> keys;
  std::vector<PanelGaugeLine> lines;  // each module's gauge line, as the file held it
  int window_number = 0;              // NN of the panel window's [WindowNN]
  std::optional<std::string> ident;   // the ident= that chose it, if one did
  std::vector<std::string> gauge_dirs;  // where its modules are looked for (--gauges)
  std::vector<std::pair<uint32_t, double>> sets;  // starting values
  std::string events;                             // the event map; empty: none
  std::string presets = "gaugehost-presets.txt";
  std::string log;  // where every line the window reports goes; empty: nowhere
  int zoom = 1;
  unsigned watchdog_ms = 2000;  // module code that runs longer is taken for hung (live gives a panel 500)
};

// Opens the window and runs it until it is closed, then ends the process with status 0, or 3
// where a module crashed, hung, failed to load or broke the host's contract during the run (it
// returns that status only where the process could not be ended).
int run_live(const LiveOptions& options);

}  // namespace zel::host::live
