// gaugehost render: the gauge drawn as the panel system draws it, written as a PNG; a sweep of
// one variable as an animated PNG; the picture compared with a reference. This file reads the
// command line and runs the parts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "files.h"
#include "known_names.h"
#include "panel_config.h"
#include "render.h"
#include "session.h"

namespace zel::cli {
namespace {

// The most frames one sweep may make; draw_frames holds them all in memory before the file is
// written.
constexpr size_t kMaxFrames = 3600;

// TOKEN=FROM:TO:STEP, STEP moving from FROM towards TO.
Sweep parse_sweep(const std::string& s) {
  const auto eq = s.find('=');
  // The search starts at the '=', so a colon inside the token's name is not taken for the one
  // after FROM.
  const auto c1 = s.find(':', eq == std::string::npos ? 0 : eq);
  const auto c2 = c1 == std::string::npos ? c1 : s.find(':', c1 + 1);
  if (eq == std::string::npos || c1 == std::string::npos || c2 == std::string::npos)
    throw UsageError("--sweep takes TOKEN=FROM:TO:STEP, not '" + s + "'");
  // For A=0:10:2, eq is 1, c1 is 3 and c2 is 6, which cuts out "A", "0", "10" and "2". Anything
  // after a third colon stays in the STEP text and goes to parse_double with it.
  Sweep w{parse_token(s.substr(0, eq)), parse_double(s.substr(eq + 1, c1 - eq - 1), "FROM"),
          parse_double(s.substr(c1 + 1, c2 - c1 - 1), "TO"), parse_double(s.substr(c2 + 1), "STEP")};
  // The zero test comes before the division. The quotient is negative when STEP points away from
  // TO: 10 to 0 by -2 gives 5 and passes, by 2 gives -5 and is refused. FROM equal to TO gives 0,
  // a sweep of one frame.
  if (!std::isfinite(w.from) || !std::isfinite(w.to) || !std::isfinite(w.step) || w.step == 0 ||
      (w.to - w.from) / w.step < 0)
    throw UsageError("--sweep STEP must be a non-zero number that moves FROM towards TO");
  // Sweep::frames adds one to the whole steps, so a quotient of 3599 makes 3600 frames and 3600
  // would make one too many. Testing the double here also keeps a huge quotient from reaching the
  // conversion to size_t.
  if ((w.to - w.from) / w.step >= kMaxFrames)
    throw UsageError("--sweep would make more than " + std::to_string(kMaxFrames) + " frames");
  return w;
}

host::Rgb parse_backdrop(const std::string& hex) {
  // strtoul alone would accept a sign, leading blanks or a 0x prefix and stop quietly at a bad
  // character, so the text is checked in full first.
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw UsageError("--backdrop takes six hex digits RRGGBB, not '" + hex + "'");
  const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
  // The casts keep the low byte of each shift: 484c54 gives 0x48, then 0x484c cut to 0x4c, then
  // 0x54.
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Reads a whole-number option whose limits are both inclusive. The fallback is returned without a
// range check, so callers must pass one that is valid. The test is made on the long, before it is
// narrowed to int.
int bounded(const Parsed& p, const char* option, int fallback, int low, int high, const char* what) {
  const std::string* v = p.value(option);
  if (!v) return fallback;
  const long n = parse_int(*v, option);
  if (n < low || n > high)
    throw UsageError(std::string(option) + " takes " + what + " from " + std::to_string(low) + " to " + std::to_string(high));
  return static_cast<int>(n);
}

// Turns the command line into a request and throws UsageError on combinations that cannot work,
// before render loads the module. Later code relies on these checks and does not repeat them.
RenderRequest parse_request(const Parsed& p) {
  RenderRequest r;
  r.file = p.operands[0];
  if (host::is_panel_config_path(r.file))
    throw UsageError("render draws one gauge module; a panel file's window is drawn by gaugehost panel " + r.file +
                     " -o OUT.png");
  // Dereferenced without a test, so -o must already be known to be present when this runs.
  r.out = *p.value("-o");
  require_png_name(r.out, "-o");
  r.sets = parse_sets(p);
  if (p.has("--backdrop")) r.backdrop = parse_backdrop(*p.value("--backdrop"));
  r.overlay = p.has("--overlay");
  r.scale = bounded(p, "--scale", 1, 1, 8, "a whole number");
  if (p.has("--sweep")) r.sweep = parse_sweep(*p.value("--sweep"));
  r.delay_ms = bounded(p, "--delay", 50, 10, 10000, "milliseconds");
  if (const std::string* mode = p.value("--unpainted")) {
    if (*mode == "transparent") r.unpainted = Unpainted::Transparent;
    else if (*mode == "checkerboard") r.unpainted = Unpainted::Checkerboard;
    else if (*mode != "backdrop")
      throw UsageError("--unpainted takes backdrop, transparent or checkerboard, not '" + *mode + "'");
    // The alpha output takes one frame and one mask, and draw_frames overwrites the mask with each
    // frame, so a sweep could not keep its transparency.
    if (r.unpainted == Unpainted::Transparent && r.sweep)
      throw UsageError("--unpainted transparent writes one picture; use checkerboard with --sweep");
    // Naming the default mode explicitly still allows --backdrop.
    if (r.unpainted != Unpainted::Backdrop && p.has("--backdrop"))
      throw UsageError("--backdrop colours unpainted pixels; it does not go with --unpainted " + *mode);
  }
  if (p.has("--compare")) r.compare = *p.value("--compare");
  if (p.has("--diff")) r.diff = *p.value("--diff");
  r.tolerance = bounded(p, "--tolerance", 0, 0, 255, "a whole number");
  r.update_reference = p.has("--update-reference");
  if (r.sweep && !r.compare.empty()) throw UsageError("--compare compares one picture; it does not go with --sweep");
  if (r.compare == "-" || r.diff == "-") throw UsageError("--compare and --diff name files, not standard output");
  if (!r.compare.empty()) require_png_name(r.compare, "--compare");
  if (!r.diff.empty()) require_png_name(r.diff, "--diff");
  // shot.png gives shot-diff.png; cutting four characters relies on the name ending in .png. With
  // the picture on standard output there is no name to build on, and the diff name stays empty
  // unless --diff gave one.
  if (!r.compare.empty() && r.diff.empty() && r.out != "-") r.diff = r.out.substr(0, r.out.size() - 4) + "-diff.png";
  // No output names an input or another output (--update-reference writes the reference itself).
  refuse_overwriting(r.out, "-o", r.file, "the module");
  refuse_overwriting(r.out, "-o", r.compare, "the reference picture (--compare)");
  // A diff name made up above must not be blamed on an option the user never typed.
  const char* diff_option = p.has("--diff") ? "--diff" : "the diff picture (OUT-diff.png)";
  refuse_overwriting(r.diff, diff_option, r.file, "the module");
  refuse_overwriting(r.diff, diff_option, r.compare, "the reference picture (--compare)");
  refuse_overwriting(r.diff, diff_option, r.out, "the picture (-o)");
  return r;
}

// The tokens given that the gauge never reads: a warning that lists those it does read.
void warn_unread(const host::Session& s, const RenderRequest& r) {
  std::vector<uint32_t> given;
  for (auto [t, v] : r.sets) given.push_back(t);
  // A token given to both --set and --sweep is in the list twice and, if unread, is warned about
  // twice.
  if (r.sweep) given.push_back(r.sweep->token);
  const std::vector<uint32_t> read = s.tokens_read();
  for (uint32_t t : given) {
    if (std::find(read.begin(), read.end(), t) != read.end()) continue;
    std::string list;
    for (uint32_t k : read) list += (list.empty() ? "" : ", ") + host::describe_token(k);
    std::fprintf(stderr, "gaugehost: warning: the gauge never reads token %s; it reads %s\n",
                 host::describe_token(t).c_str(), list.empty() ? "no token" : list.c_str());
  }
}

// Runs the module through its whole life, then writes and compares from the images alone.
// Variables and backdrop are set before install, so they are in place when the gauge first runs. A
// sweep sets its own token again for each frame, which overrides a --set of the same token.
int render(const Parsed& p) {
  const RenderRequest r = parse_request(p);
  // The reference is read before the module runs: a missing one is a mistake of the command line.
  const std::optional<host::Image> reference = read_reference(r);

  auto s = open_module(r.file);
  for (auto [t, v] : r.sets) s->set_variable(t, v);
  s->set_backdrop(r.backdrop);
  s->install();
  s->initialize();
  warn_unread(*s, r);
  host::Image transparent;
  const std::vector<host::Image> frames = draw_frames(*s, r, transparent);
  s->kill();
  const int result = report(*s);
  close_module(s);
  // front() is valid because draw_frames returns at least one frame, even for a sweep whose FROM
  // equals TO. An empty picture ends the command here, with no file written and nothing compared.
  if (frames.front().empty()) {
    std::fprintf(stderr, "gaugehost: %s drew nothing (its background picture is missing)\n", r.file.c_str());
    return result ? result : status(Exit::NotAModule);  // a broken contract first: it may be the cause
  }
  // The sweep is tested first, and parse_request has ruled out a transparent one, so the alpha
  // branch has a single frame whose mask draw_frames has filled.
  write_file_or_throw(r.out,
                      r.sweep                                ? host::encode_animated_png(frames, r.delay_ms)
                      : r.unpainted == Unpainted::Transparent ? host::encode_png_with_alpha(frames.front(), transparent)
                                                              : host::encode_png(frames.front()),
                      "the picture");
  if (r.compare.empty()) return result;
  const int compared = compare_with_reference(frames.front(), reference, r);
  // The comparison runs, and may write its files, even when report gave a non-zero status; that
  // status then wins over the comparison's.
  return result ? result : compared;
}

// The ranges and defaults in these texts are only words. The ones enforced are the arguments to
// bounded in parse_request, so change both together.
constexpr Option kOptions[] = {
    {"-o", "OUT.png", "where to write the picture (a name ending in .png, or - for standard output)", false, nullptr,
     true},
    {"--set", "TOKEN=VALUE", "set host variable TOKEN to VALUE before drawing (unset variables are 0)", true},
    {"--backdrop", "RRGGBB", "the colour under the background, where it leaves pixels unpainted (default 484c54)"},
    {"--unpainted", "MODE", "how pixels the gauge leaves unpainted show: backdrop (the --backdrop colour, the "
                            "default), transparent (PNG alpha) or checkerboard"},
    {"--scale", "N", "enlarge the picture N times (1 to 8)"},
    {"--overlay", nullptr, "outline the mouse rectangles: click areas (yellow) with their events, help areas (blue) "
                           "with their help ids, and the names of both; where a label has no room, its box is "
                           "numbered and a legend, which enlarges the picture, names it"},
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
