#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "session.h"

namespace zel::cli {

int render_command(const Args& args) {
  std::string file, out;
  std::vector<std::pair<uint32_t, double>> sets;
  zel::host::Rgb backdrop{72, 76, 84};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](const char* opt) -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(std::string(opt) + " needs a value");
      return args[++i];
    };
    if (a == "--set") {
      const std::string& kv = next("--set");
      const auto eq = kv.find('=');
      if (eq == std::string::npos) throw UsageError("--set takes TOKEN=VALUE, not '" + kv + "'");
      const long token = parse_int(kv.substr(0, eq), "token");
      if (token < 0 || token > 0xffffffffL) throw UsageError("token " + kv.substr(0, eq) + " is out of range");
      sets.push_back({static_cast<uint32_t>(token), parse_double(kv.substr(eq + 1), "value")});
    } else if (a == "-o") {
      out = next("-o");
    } else if (a == "--backdrop") {
      const std::string& hex = next("--backdrop");
      if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw UsageError("--backdrop takes six hex digits RRGGBB, not '" + hex + "'");
      const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
      backdrop = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option '" + a + "'");
    } else if (file.empty()) {
      file = a;
    } else {
      throw UsageError("more than one module file given");
    }
  }
  if (file.empty()) throw UsageError("render needs a module file");
  if (out.empty()) throw UsageError("render needs -o OUT.png");
  auto s = host::Session::open(file);
  for (auto [t, v] : sets) s->set_variable(t, v);
  s->set_backdrop(backdrop);
  s->show();
  if (s->canvas().empty()) {
    std::fprintf(stderr, "gaugehost: %s drew nothing (its background picture is missing)\n", file.c_str());
    return 1;
  }
  if (!zel::host::write_png(out, s->canvas())) {
    std::fprintf(stderr, "gaugehost: cannot write '%s'\n", out.c_str());
    return 1;
  }
  return report(*s);
}

}  // namespace zel::cli
