// gaugehost inspect: the header, the element tree, the mouse list and the resources of a module
// file, read without loading it.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "commands.h"
#include "errors.h"
#include "module_report.h"
#include "panel_config.h"

namespace zel::cli {

int inspect_command(const Args& args) {
  // Only the first argument is tested for a panel file; the arguments after it go to
  // panel_inspect, so the option rules below hold for modules alone.
  if (!args.empty() && host::is_panel_config_path(args[0])) return panel_inspect(args[0], {args.begin() + 1, args.end()});
  std::string file;
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json")
      json = true;
    else if (!a.empty() && a[0] == '-')
      throw UsageError("unknown option '" + a + "'");
    else if (file.empty())
      file = a;
    else
      throw UsageError("inspect takes one module file");
  }
  if (file.empty()) throw UsageError("inspect needs a module file");
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gaugehost: cannot open '%s': no such file, or it cannot be read\n", file.c_str());
    return 2;
  }
  // istreambuf_iterator takes the raw bytes; istream_iterator would skip those that look like
  // white space.
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  host::Json module;
  try {
    module = host::inspect_module(file, bytes);
  } catch (const host::FormatError& e) {
    std::fprintf(stderr, "gaugehost: '%s' is not a module that can be read: %s\n(gaugehost check %s says more)\n",
                 file.c_str(), e.what(), file.c_str());
    // Status 1 is for a file that opened but is not a readable module, 2 for one that did not
    // open.
    return 1;
  }
  std::fputs((json ? host::to_json(module) : host::to_text(module)).c_str(), stdout);
  return 0;
}

}  // namespace zel::cli
