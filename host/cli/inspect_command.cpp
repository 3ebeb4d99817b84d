// gaugehost inspect: the header, the element tree, the mouse list and the resources of a module
// file, read without loading it.
#include <cstdio>

#include "commands.h"
#include "errors.h"
#include "files.h"
#include "module_report.h"

namespace zel::cli {
namespace {

int inspect(const Parsed& p) {
  const std::string& file = p.operands[0];
  const std::vector<uint8_t> bytes = read_file_or_throw(file, "module");
  host::Json module;
  try {
    module = host::inspect_module(file, bytes);
  } catch (const host::FormatError& e) {
    std::fprintf(stderr, "gaugehost: '%s' is not a module that can be read: %s\n(gaugehost check %s says more)\n",
                 file.c_str(), e.what(), file.c_str());
    return status(Exit::NotAModule);
  }
  std::fputs((p.has("--json") ? host::to_json(module) : host::to_text(module)).c_str(), stdout);
  return 0;
}

constexpr Option kOptions[] = {
    {"--json", nullptr, "print JSON (schema gaugehost-inspect/1)"},
};

}  // namespace

const CommandSpec inspect_spec{
    "inspect", "FILE.gau",
    "prints the module's headers, records (named as the records name their fields), element tree, mouse list and "
    "resources, read from the file without running it.",
    kOptions, inspect};

}  // namespace zel::cli
