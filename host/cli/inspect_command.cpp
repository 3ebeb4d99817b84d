// gaugehost inspect: the header, the element tree, the mouse list and the resources of a module
// file, read without loading it.
#include <cstdio>

#include "commands.h"
#include "errors.h"
#include "files.h"
#include "footprint.h"
#include "module_report.h"
#include "panel_config.h"

namespace zel::cli {
namespace {

// Panel files leave before refuse_panel_options, which is there for modules alone. A module then
// goes to cost_report or has its bytes parsed here. The JSON tree is complete before anything
// reaches standard output, so a failed parse prints nothing there, and --json changes only how
// that one tree is written.
int inspect(const Parsed& p) {
  const std::string& file = p.operands[0];
  if (host::is_panel_config_path(file)) return panel_inspect(file, p);
  refuse_panel_options(p);
  if (p.has("--cost")) {
    if (p.has("--json")) throw UsageError("--cost prints text; it does not go with --json");
    return cost_report(file, timeout_of(p));
  }
  const std::vector<uint8_t> bytes = read_file_or_throw(file, "module");
  host::Json module;
  try {
    // inspect_module and PeImage::parse each read the same bytes. Both stand inside the try, so a
    // FormatError from either gives the one message below.
    module = host::inspect_module(file, bytes);
    const host::Footprint size = host::footprint(host::PeImage::parse(bytes));
    host::Json& f = module.set("footprint", host::Json::object());
    f.set("file_size", host::Json::number(static_cast<int64_t>(size.file_size)));
    f.set("bitmap_bytes", host::Json::number(static_cast<int64_t>(size.bitmap_bytes)));
    f.set("beyond_bitmaps", host::Json::number(static_cast<int64_t>(size.beyond_bitmaps())));
  } catch (const host::FormatError& e) {
    // wmain would answer a FormatError with the same exit status; catching it here adds the file's
    // name and the pointer to gaugehost check.
    const std::string shown = host::printable(file, true);
    std::fprintf(stderr, "gaugehost: '%s' is not a module that can be read: %s\n(gaugehost check %s says more)\n",
                 shown.c_str(), host::printable_lines(e.what()).c_str(), shown.c_str());
    return status(Exit::NotAModule);
  }
  std::fputs((p.has("--json") ? host::to_json(module) : host::to_text(module)).c_str(), stdout);
  return 0;
}

// --timeout is listed here because it belongs to --cost: its last field makes parse refuse it
// where --cost is missing. options_of adds the general --timeout only to commands whose spec sets
// runs_module_code.
const Option kOptions[] = {
    {"--json", nullptr, "print JSON (schema gaugehost-inspect/1; of a panel file, gaugehost-inspect-panel/1)"},
    {"--cost", nullptr, "run the module and count the instructions each value and text callback runs per call "
                        "(min/median/max over awkward values under every x87 control word)"},
    {"--timeout", "SECONDS", "with --cost: stop the module if one of its routines runs longer than this (default 20)",
     false, "--cost"},
    kPanelOptions[0],  // inspect lists every window of a panel file: no --window or --ident
};

}  // namespace

const CommandSpec inspect_spec{
    "inspect", "FILE.gau|PANEL.cfg",
    "prints the module's headers, records (named as the records name their fields), element tree, mouse list and "
    "resources, read from the file without running it; of a panel file, its windows and virtual cockpit sections, "
    "their gauges with the file, placement, size and parameter of each, every problem with its line, and what "
    "gaugehost does not use.",
    kOptions, inspect};

}  // namespace zel::cli
