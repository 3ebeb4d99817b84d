#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "commands.h"
#include "overlay.h"
#include "session.h"

namespace zel::cli {
namespace {

struct Sweep {
  uint32_t token = 0;
  double from = 0, to = 0, step = 0;
};

constexpr size_t kMaxFrames = 3600;

uint32_t parse_token(const std::string& s) {
  const long token = parse_int(s, "token");
  if (token < 0) throw UsageError("token " + s + " is negative");
  return static_cast<uint32_t>(token);
}

// TOKEN=FROM:TO:STEP, STEP moving from FROM towards TO.
Sweep parse_sweep(const std::string& s) {
  const auto eq = s.find('=');
  const auto c1 = s.find(':', eq == std::string::npos ? 0 : eq);
  const auto c2 = c1 == std::string::npos ? c1 : s.find(':', c1 + 1);
  if (eq == std::string::npos || c1 == std::string::npos || c2 == std::string::npos)
    throw UsageError("--sweep takes TOKEN=FROM:TO:STEP, not '" + s + "'");
  Sweep w{parse_token(s.substr(0, eq)), parse_double(s.substr(eq + 1, c1 - eq - 1), "FROM"),
          parse_double(s.substr(c1 + 1, c2 - c1 - 1), "TO"), parse_double(s.substr(c2 + 1), "STEP")};
  if (!std::isfinite(w.from) || !std::isfinite(w.to) || !std::isfinite(w.step) || w.step == 0 ||
      (w.to - w.from) / w.step < 0)
    throw UsageError("--sweep STEP must be a non-zero number that moves FROM towards TO");
  if ((w.to - w.from) / w.step >= kMaxFrames)
    throw UsageError("--sweep would make more than " + std::to_string(kMaxFrames) + " frames");
  return w;
}

}  // namespace

int render_command(const Args& args) {
  std::string file, out, compare, diff;
  std::vector<std::pair<uint32_t, double>> sets;
  std::optional<Sweep> sweep;
  bool overlay = false;
  int scale = 1, delay_ms = 50;
  host::Rgb backdrop{72, 76, 84};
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
      sets.push_back({parse_token(kv.substr(0, eq)), parse_double(kv.substr(eq + 1), "value")});
    } else if (a == "-o") {
      out = next("-o");
    } else if (a == "--backdrop") {
      const std::string& hex = next("--backdrop");
      if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw UsageError("--backdrop takes six hex digits RRGGBB, not '" + hex + "'");
      const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
      backdrop = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    } else if (a == "--overlay") {
      overlay = true;
    } else if (a == "--scale") {
      scale = static_cast<int>(parse_int(next("--scale"), "scale"));
      if (scale < 1 || scale > 8) throw UsageError("--scale takes a whole number from 1 to 8");
    } else if (a == "--sweep") {
      sweep = parse_sweep(next("--sweep"));
    } else if (a == "--delay") {
      delay_ms = static_cast<int>(parse_int(next("--delay"), "delay"));
      if (delay_ms < 10 || delay_ms > 10000) throw UsageError("--delay takes milliseconds from 10 to 10000");
    } else if (a == "--compare") {
      compare = next("--compare");
    } else if (a == "--diff") {
      diff = next("--diff");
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
  if (sweep && !compare.empty()) throw UsageError("--compare compares one picture; it does not go with --sweep");
  if (!diff.empty() && compare.empty()) throw UsageError("--diff goes with --compare");

  std::optional<host::Image> reference;
  if (!compare.empty()) {
    try {
      reference = host::read_png(compare);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gaugehost: %s\n", e.what());
      return 1;
    }
  }

  auto s = host::Session::open(file);
  for (auto [t, v] : sets) s->set_variable(t, v);
  s->set_backdrop(backdrop);
  s->install();
  s->initialize();
  auto frame = [&]() {
    s->update();
    s->generate();
    s->draw();
    host::Image im = scale > 1 ? host::scaled(s->canvas(), scale) : s->canvas();
    if (overlay && s->mouse_map()) host::draw_mouse_overlay(im, *s->mouse_map(), scale);
    return im;
  };

  std::vector<host::Image> frames;
  if (sweep) {
    const size_t n = static_cast<size_t>(std::floor((sweep->to - sweep->from) / sweep->step + 1e-9)) + 1;
    for (size_t k = 0; k < n; ++k) {
      s->set_variable(sweep->token, sweep->from + sweep->step * static_cast<double>(k));
      frames.push_back(frame());
    }
  } else {
    frames.push_back(frame());
  }
  if (frames.front().empty()) {
    std::fprintf(stderr, "gaugehost: %s drew nothing (its background picture is missing)\n", file.c_str());
    return 1;
  }
  const bool written = sweep ? host::write_animated_png(out, frames, delay_ms) : host::write_png(out, frames.front());
  if (!written) {
    std::fprintf(stderr, "gaugehost: cannot write '%s'\n", out.c_str());
    return 1;
  }

  int status = report(*s);
  if (reference) {
    const host::ImageDiff d = host::compare_images(frames.front(), *reference);
    if (diff.empty()) diff = out.substr(0, out.size() - (out.size() > 4 && out.ends_with(".png") ? 4 : 0)) + "-diff.png";
    if (!d.same_size) {
      std::printf("differs: the picture is %d by %d, the reference %s is %d by %d\n", frames.front().width(),
                  frames.front().height(), compare.c_str(), reference->width(), reference->height());
    } else if (d.differing == 0) {
      std::printf("same as %s\n", compare.c_str());
    } else {
      std::printf("differs: %zu of %d pixels, within columns %d to %d and rows %d to %d; diff picture %s\n", d.differing,
                  frames.front().width() * frames.front().height(), d.left, d.right, d.top, d.bottom, diff.c_str());
    }
    if (d.differing || !d.same_size) {
      if (!host::write_png(diff, d.picture)) std::fprintf(stderr, "gaugehost: cannot write '%s'\n", diff.c_str());
      if (status == 0) status = 4;
    }
  }
  return status;
}

}  // namespace zel::cli
