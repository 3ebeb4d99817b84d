// gaugehost inspect: the header, the element tree, the mouse list and the resources of a module
// file, read without loading it.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "commands.h"
#include "errors.h"
#include "footprint.h"
#include "module_report.h"

namespace zel::cli {

int inspect_command(const Args& args) {
  Args rest;
  for (const std::string& a : args)
    if (a != "--cost") rest.push_back(a);
  if (rest.size() != args.size()) return cost_command(rest);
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
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  host::Json module;
  try {
    module = host::inspect_module(file, bytes);
    const host::Footprint size = host::footprint(host::PeImage::parse(bytes));
    host::Json& f = module.set("footprint", host::Json::object());
    f.set("file_size", host::Json::number(static_cast<int64_t>(size.file_size)));
    f.set("bitmap_bytes", host::Json::number(static_cast<int64_t>(size.bitmap_bytes)));
    f.set("beyond_bitmaps", host::Json::number(static_cast<int64_t>(size.beyond_bitmaps())));
  } catch (const host::FormatError& e) {
    std::fprintf(stderr, "gaugehost: '%s' is not a module that can be read: %s\n(gaugehost check %s says more)\n",
                 file.c_str(), e.what(), file.c_str());
    return 1;
  }
  std::fputs((json ? host::to_json(module) : host::to_text(module)).c_str(), stdout);
  return 0;
}

}  // namespace zel::cli
