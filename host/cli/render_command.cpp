// gaugehost render: the gauge drawn as the panel system draws it, written as a PNG; a sweep of
// one variable as an animated PNG; the picture compared with a reference.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "commands.h"
#include "files.h"
#include "known_names.h"
#include "module_guard.h"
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

void require_png_name(const std::string& path, const char* option) {
  if (path != "-" && !(path.size() > 4 && path.ends_with(".png")))
    throw UsageError(std::string(option) + " '" + path + "' does not end in .png");
}

host::Rgb parse_backdrop(const std::string& hex) {
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw UsageError("--backdrop takes six hex digits RRGGBB, not '" + hex + "'");
  const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// The tokens given that the gauge never reads: a warning that lists those it does read.
void warn_unread(const host::Session& s, const std::vector<uint32_t>& given) {
  const std::vector<uint32_t> read = tokens_read(s);
  for (uint32_t t : given) {
    if (std::find(read.begin(), read.end(), t) != read.end()) continue;
    std::string list;
    for (uint32_t r : read) list += (list.empty() ? "" : ", ") + host::describe_token(r);
    std::fprintf(stderr, "gaugehost: warning: the gauge never reads token %s; it reads %s\n",
                 host::describe_token(t).c_str(), list.empty() ? "no token" : list.c_str());
  }
}

int render(const Parsed& p) {
  const std::string& file = p.operands[0];
  const std::string out = *p.value("-o");
  require_png_name(out, "-o");
  std::vector<std::pair<uint32_t, double>> sets;
  for (const std::string& kv : p.values("--set")) {
    const auto eq = kv.find('=');
    if (eq == std::string::npos) throw UsageError("--set takes TOKEN=VALUE, not '" + kv + "'");
    sets.push_back({parse_token(kv.substr(0, eq)), parse_double(kv.substr(eq + 1), "value")});
  }
  const host::Rgb backdrop = p.has("--backdrop") ? parse_backdrop(*p.value("--backdrop")) : host::kDefaultBackdrop;
  const bool overlay = p.has("--overlay");
  int scale = 1, delay_ms = 50, tolerance = 0;
  if (p.has("--scale")) {
    scale = static_cast<int>(parse_int(*p.value("--scale"), "--scale"));
    if (scale < 1 || scale > 8) throw UsageError("--scale takes a whole number from 1 to 8");
  }
  std::optional<Sweep> sweep;
  if (p.has("--sweep")) sweep = parse_sweep(*p.value("--sweep"));
  if (p.has("--delay")) {
    delay_ms = static_cast<int>(parse_int(*p.value("--delay"), "--delay"));
    if (delay_ms < 10 || delay_ms > 10000) throw UsageError("--delay takes milliseconds from 10 to 10000");
  }
  const std::string compare = p.has("--compare") ? *p.value("--compare") : "";
  std::string diff = p.has("--diff") ? *p.value("--diff") : "";
  if (p.has("--tolerance")) {
    tolerance = static_cast<int>(parse_int(*p.value("--tolerance"), "--tolerance"));
    if (tolerance < 0 || tolerance > 255) throw UsageError("--tolerance takes a whole number from 0 to 255");
  }
  const bool update = p.has("--update-reference");
  const std::string unpainted = p.has("--unpainted") ? *p.value("--unpainted") : "backdrop";
  if (unpainted != "backdrop" && unpainted != "transparent" && unpainted != "checkerboard")
    throw UsageError("--unpainted takes backdrop, transparent or checkerboard, not '" + unpainted + "'");
  if (unpainted == "transparent" && sweep) throw UsageError("--unpainted transparent writes one picture; use checkerboard with --sweep");
  if (unpainted != "backdrop" && p.has("--backdrop")) throw UsageError("--backdrop colours unpainted pixels; it does not go with --unpainted " + unpainted);
  if (sweep && !compare.empty()) throw UsageError("--compare compares one picture; it does not go with --sweep");
  if (!compare.empty()) require_png_name(compare, "--compare");
  if (!diff.empty()) require_png_name(diff, "--diff");
  if (compare == "-" || diff == "-") throw UsageError("--compare and --diff name files, not standard output");
  if (!compare.empty() && diff.empty() && out != "-") diff = out.substr(0, out.size() - 4) + "-diff.png";

  // The reference is read before the module runs: a missing one is a mistake of the command line.
  std::optional<host::Image> reference;
  if (!compare.empty() && (!update || file_exists(compare))) {
    try {
      reference = host::decode_png(read_file_or_throw(compare, "the reference picture"), compare);
    } catch (const FileError& e) {
      throw FileError(std::string(e.what()) + (update ? "" : " (--update-reference writes it)"));
    } catch (const host::FormatError& e) {
      throw FileError(e.what());
    }
  }

  auto s = open_module(file);
  for (auto [t, v] : sets) s->set_variable(t, v);
  s->set_backdrop(backdrop);
  {
    Step st("gauge_install");
    s->install();
  }
  {
    Step st("gauge_initialize");
    s->initialize();
  }
  std::vector<uint32_t> given;
  for (auto [t, v] : sets) given.push_back(t);
  if (sweep) given.push_back(sweep->token);
  warn_unread(*s, given);
  // Unpainted pixels are those that change with the backdrop: the gauge is drawn once more over
  // another backdrop, and the pixels that differ are marked.
  host::Image mask;
  auto frame = [&]() {
    {
      Step st("gauge_update");
      s->update();
    }
    {
      Step st("gauge_generate");
      s->generate();
    }
    {
      Step st("gauge_draw");
      s->draw();
    }
    host::Image im = s->canvas();
    if (unpainted != "backdrop") {
      s->set_backdrop({static_cast<uint8_t>(255 - backdrop.r), static_cast<uint8_t>(255 - backdrop.g),
                       static_cast<uint8_t>(255 - backdrop.b)});
      {
        Step st("gauge_draw");
        s->draw();
      }
      s->set_backdrop(backdrop);
      mask = host::Image(im.width(), im.height());
      for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
          if (s->canvas().at(x, y) != im.at(x, y)) mask.set(x, y, {255, 255, 255});
    }
    Step host_work(nullptr);
    if (scale > 1) {
      im = host::scaled(im, scale);
      if (!mask.empty()) mask = host::scaled(mask, scale);
    }
    if (unpainted == "checkerboard")
      for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
          if (mask.at(x, y) != host::kPureBlack)
            im.set(x, y, ((x / (4 * scale) + y / (4 * scale)) % 2) ? host::Rgb{204, 204, 204} : host::Rgb{255, 255, 255});
    if (overlay && s->mouse_map()) {
      const host::Image before = im;
      host::draw_mouse_overlay(im, *s->mouse_map(), scale);
      if (!mask.empty())  // what the overlay drew is opaque
        for (int y = 0; y < im.height(); ++y)
          for (int x = 0; x < im.width(); ++x)
            if (im.at(x, y) != before.at(x, y)) mask.set(x, y, host::kPureBlack);
    }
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
  {
    Step st("gauge_kill");
    s->kill();
  }
  int result = report(*s);
  close_module(s);
  if (frames.front().empty()) {
    std::fprintf(stderr, "gaugehost: %s drew nothing (its background picture is missing)\n", file.c_str());
    return status(Exit::NotAModule);
  }
  Step host_work(nullptr);
  write_file_or_throw(out,
                      sweep                      ? host::encode_animated_png(frames, delay_ms)
                      : unpainted == "transparent" ? host::encode_png_with_alpha(frames.front(), mask)
                                                 : host::encode_png(frames.front()),
                      "the picture");

  if (compare.empty()) return result;
  FILE* say = out == "-" ? stderr : stdout;
  if (!reference) {
    write_file_or_throw(compare, host::encode_png(frames.front()), "the reference picture");
    std::fprintf(say, "wrote the reference %s\n", compare.c_str());
    return result;
  }
  const host::ImageDiff d = host::compare_images(frames.front(), *reference, tolerance);
  if (d.same_size && d.differing == 0) {
    std::fprintf(say, "same as %s\n", compare.c_str());
    return result;
  }
  if (update) {
    write_file_or_throw(compare, host::encode_png(frames.front()), "the reference picture");
    std::fprintf(say, "updated the reference %s (%zu pixels differed)\n", compare.c_str(), d.differing);
    return result;
  }
  if (!diff.empty()) write_file_or_throw(diff, host::encode_png(d.picture), "the diff picture");
  const std::string diff_text = diff.empty() ? "" : "; diff picture " + diff;
  if (!d.same_size)
    std::fprintf(say, "differs: the picture is %d by %d, the reference %s is %d by %d%s\n", frames.front().width(),
                 frames.front().height(), compare.c_str(), reference->width(), reference->height(), diff_text.c_str());
  else
    std::fprintf(say, "differs: %zu of %d pixels, within columns %d to %d and rows %d to %d%s\n", d.differing,
                 frames.front().width() * frames.front().height(), d.left, d.right, d.top, d.bottom, diff_text.c_str());
  return result ? result : status(Exit::Differs);
}

constexpr Option kOptions[] = {
    {"-o", "OUT.png", "where to write the picture (a name ending in .png, or - for standard output)", false, nullptr,
     true},
    {"--set", "TOKEN=VALUE", "set host variable TOKEN to VALUE before drawing (unset variables are 0)", true},
    {"--backdrop", "RRGGBB", "the colour under the background, where it leaves pixels unpainted (default 484c54)"},
    {"--unpainted", "MODE", "how pixels the gauge leaves unpainted show: backdrop (the --backdrop colour, the "
                            "default), transparent (PNG alpha) or checkerboard"},
    {"--scale", "N", "enlarge the picture N times (1 to 8)"},
    {"--overlay", nullptr, "outline the mouse rectangles: click areas (yellow) with their events, help areas (blue) "
                           "with their help ids"},
    {"--sweep", "TOKEN=FROM:TO:STEP", "write an animated PNG, one frame for each value of TOKEN from FROM to TO"},
    {"--delay", "MS", "milliseconds each frame shows (10 to 10000, default 50)", false, "--sweep"},
    {"--compare", "REF.png", "compare the picture with a reference; exit status 4 if they differ"},
    {"--diff", "DIFF.png", "where to write the diff picture (default OUT-diff.png)", false, "--compare"},
    {"--tolerance", "N", "a channel within N of the reference counts as the same (default 0)", false, "--compare"},
    {"--update-reference", nullptr, "write the picture as the reference when it is missing or differs", false,
     "--compare"},
};

}  // namespace

const CommandSpec render_spec{
    "render", "FILE.gau",
    "installs the gauge as the panel system does, sets host variables, runs one update, generate and draw, and "
    "writes the picture as a PNG.",
    kOptions, render, true};

}  // namespace zel::cli
