// gaugehost: loads a gauge module the way the simulator's panel system does, and shows what it
// draws, which event a click sends, and which help id a point offers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "session.h"

namespace {

using zel::host::HostError;
using zel::host::Session;

constexpr const char* kUsage =
    "usage:\n"
    "  gaugehost render FILE.gau [--set TOKEN=VALUE]... [--backdrop RRGGBB] -o OUT.png\n"
    "  gaugehost click FILE.gau X Y\n"
    "  gaugehost help-at FILE.gau X Y\n"
    "  gaugehost --help\n"
    "\n"
    "render   installs the gauge, sets each host variable TOKEN to VALUE (a number; unset\n"
    "         variables are 0), runs one update, generate and draw, and writes the picture.\n"
    "click    prints the command event that a click at pixel X, Y of the gauge sends.\n"
    "help-at  prints the help id that the gauge offers at pixel X, Y.\n"
    "\n"
    "Exit status: 0 done, 1 the module could not be loaded or is not a gauge module,\n"
    "2 the command line is wrong, 3 the module broke the host's contract while running.\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

long parse_int(const char* s, const char* what) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 0);
  if (!*s || *end || errno) throw UsageError(std::string(what) + " '" + s + "' is not a whole number");
  return v;
}

double parse_double(const std::string& s, const char* what) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end) throw UsageError(std::string(what) + " '" + s + "' is not a number");
  return v;
}

// Reports what the module did wrong; returns the exit status.
int report(const Session& s) {
  for (const auto& v : s.violations()) std::fprintf(stderr, "gaugehost: contract broken: %s\n", v.c_str());
  return s.violations().empty() ? 0 : 3;
}

int render(const std::vector<std::string>& args) {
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
      const long token = parse_int(kv.substr(0, eq).c_str(), "token");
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
  auto s = Session::open(file);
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

int point_query(const std::vector<std::string>& args, bool click) {
  if (args.size() != 3) throw UsageError(std::string(click ? "click" : "help-at") + " takes FILE.gau X Y");
  const int x = static_cast<int>(parse_int(args[1].c_str(), "X"));
  const int y = static_cast<int>(parse_int(args[2].c_str(), "Y"));
  auto s = Session::open(args[0]);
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

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string cmd = args[0];
  args.erase(args.begin());
  try {
    if (cmd == "render") return render(args);
    if (cmd == "click") return point_query(args, true);
    if (cmd == "help-at") return point_query(args, false);
    throw UsageError("unknown command '" + cmd + "'");
  } catch (const UsageError& e) {
    std::fprintf(stderr, "gaugehost: %s\n(gaugehost --help shows the commands)\n", e.what());
    return 2;
  } catch (const HostError& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return 1;
  }
}
