// gaugehost panel: a whole panel window from the aircraft's panel configuration file, every
// gauge of it loaded at once, drawn over the window's background; and the panel side of click,
// help-at, inspect and check.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <span>

#include "checks.h"
#include "commands.h"
#include "errors.h"
#include "files.h"
#include "known_names.h"
#include "module_report.h"
#include "overlay.h"
#include "panel_config.h"
#include "panel_host.h"
#include "record_walker.h"

namespace zel::cli {
namespace {

}  // namespace

// Reads a panel configuration file and either runs one window of it or describes the file as it
// stands. Drawing and point queries check the command line, open a PanelHost, install the gauges,
// take a picture or a hit, then kill the gauges and turn recorded contract violations into the
// exit status. Inspect and check build no PanelHost: they parse the configuration, survey each
// gauge line against its module file and the bitmap headers, and print or collect what they find.
// Those two share survey(), window_background() and the per-command cache in module_facts(), so
// both judge a gauge from the same facts.
const Option kPanelOptions[3] = {
    {"--gauges", "DIR", "(panel files) look for the gauge modules in DIR, before the panel file's own folder", true},
    {"--window", "N", "(panel files) the window of section [WindowNN] (default the first)"},
    {"--ident", "ID", "(panel files) the window whose ident= is ID"},
};

// For commands that accept either kind of file: called when the operand is a module. It walks the
// whole table, so an option added to kPanelOptions is refused here without further change. The
// first one present, in table order, is the one named in the error.
void refuse_panel_options(const Parsed& p) {
  for (const Option& o : kPanelOptions)
    if (p.has(o.name)) throw UsageError(std::string(o.name) + " goes with a panel configuration file, not a module");
}

namespace {

// A panel file that is missing or unreadable is a file error (exit status 5), like a module's.
void require_panel_file(const std::string& file) {
  // The contents are read and dropped; what counts is the FileError. Callers run this before they
  // parse the file, so that a missing file does not surface as a format error with another exit
  // status.
  std::vector<uint8_t> bytes;
  std::string why;
  if (!read_file(file, bytes, why)) throw FileError("cannot read the panel file '" + file + "': " + why);
}

}  // namespace

// Folders come back in the order they were given, which is the order handed on to the module
// search. One bad folder fails the command even if the others would have held every module, so a
// mistyped --gauges is not mistaken for a missing gauge.
std::vector<std::string> gauge_folders(const Parsed& p) {
  const std::vector<std::string> dirs = p.values("--gauges");
  for (const std::string& d : dirs)
    if (!is_folder(d))
      throw FileError("--gauges '" + d + "' is not a folder: " + (file_exists(d) ? "it is a file" : "there is no such folder"));
  return dirs;
}

// Turns the command line into what PanelHost::open takes. Folders are checked first, so with a bad
// folder and a --window/--ident clash together the folder is what gets reported. With neither
// option given, options.window and options.ident keep their defaults.
host::PanelOptions panel_options(const Parsed& p) {
  host::PanelOptions options;
  options.gauge_dirs = gauge_folders(p);
  if (p.has("--window") && p.has("--ident")) throw UsageError("--window and --ident both choose the window; give one");
  if (const std::string* w = p.value("--window")) {
    // Decimal, as the section's name is read: --window 08 is [Window08].
    if (w->empty() || w->size() > 4 || !std::all_of(w->begin(), w->end(), [](char c) { return c >= '0' && c <= '9'; }))
      throw UsageError("--window takes the NN of a WindowNN section (0 to 63), not '" + *w + "'");
    // The test above leaves one to four digits, so stoi can neither throw nor overflow, and a
    // sign, a space or a hex prefix has already been refused. It reads base 10: "08" gives 8, not
    // an octal error.
    options.window = std::stoi(*w);
  }
  if (const std::string* id = p.value("--ident")) options.ident = *id;
  return options;
}

namespace {

// Text from the panel file or a path, as printed: controls and stray bytes escaped.
std::string shown(const std::string& s) { return host::printable(s, true); }

// Gives the exit status of a command that ran gauges: ModuleFault if even one violation was
// recorded, else Ok. Both callers ask after kill(), so that violations recorded while the gauges
// shut down are counted too. The lines go to stderr because stdout may be carrying the picture (-o
// -) or the answer.
int report_panel(const host::PanelHost& p) {
  const auto v = p.violations();
  for (const std::string& s : v) std::fprintf(stderr, "gaugehost: contract broken: %s\n", shown(s).c_str());
  return status(v.empty() ? Exit::Ok : Exit::ModuleFault);
}

std::string size_text(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// What the panel commands read of a module file without loading it: the gauges its Linkage
// lists, the own size of the one a gauge line serves, and whether it can be loaded again at
// another address.
struct ModuleFacts {
  // Set once the file parses as a PE image. It stays true if a later step fails, so a readable
  // module can still lack `served` or `own_size`. Callers test it before they blame the module for
  // a missing gauge name or missing relocations.
  bool readable = false;
  std::vector<std::optional<std::string>> gauges;
  // With no gauge named on the line this is 0, the first gauge, even when the list turns out
  // empty; that is why module_facts checks it against gauges.size() before use.
  std::optional<size_t> served;                 // in `gauges`; absent: the line names no gauge the module lists
  std::optional<std::pair<int, int>> own_size;  // of the served gauge's background picture
  bool relocatable = false;
};

// Each file is read once a gauge in a command: a panel places the same modules in window after window.
ModuleFacts module_facts(const std::string& file, const std::optional<std::string>& gauge) {
  // The key holds the gauge name as well as the file, because `served` and `own_size` depend on
  // it: M!A and M!B are two entries and read the file twice. The map lives as long as the process,
  // so a file changed in the meantime is not read again.
  static std::map<std::pair<std::string, std::optional<std::string>>, ModuleFacts> read;
  if (const auto known = read.find({file, gauge}); known != read.end()) return known->second;
  // The entry is made before the file is read, so a failure is remembered too and not retried. A
  // reference into a std::map stays valid, and each early return below hands back a copy of
  // whatever was learnt so far.
  ModuleFacts& m = read[{file, gauge}];
  std::vector<uint8_t> bytes;
  std::string why;
  if (!read_file(file, bytes, why)) return m;
  try {
    const host::PeImage pe = host::PeImage::parse(bytes);
    m.readable = true;
    m.relocatable = !pe.relocations.empty();
    m.gauges = host::gauge_names(pe);
    if (!gauge) m.served = 0;
    // The first exact match wins, and case counts. With gauges {"A", "B"} and the line naming "B",
    // served becomes 1; a gauge without a name in the Linkage cannot match. When the line names no
    // gauge, the loop does not run.
    for (size_t i = 0; gauge && i < m.gauges.size() && !m.served; ++i)
      if (m.gauges[i] == gauge) m.served = i;
    if (!m.served || *m.served >= m.gauges.size()) return m;
    // walk_records wants somewhere to put its findings. They are dropped here, since
    // check_panel_file runs check_module_file on the same module and takes its findings from
    // there.
    host::Findings ignored;
    const host::ModuleRecords r = host::walk_records(pe, ignored, *m.served);
    // From here on each missing piece merely leaves own_size absent: a gauge with no elements, or
    // whose first element has a bitmap id that is not in the resources, is still listed, but gets
    // no frame and so no overlap or outside-window test.
    if (r.elements.empty()) return m;
    const host::Resource* res = pe.resource(2, r.elements.front().header.bitmap_id);
    if (!res) return m;
    const host::DibHeader h = host::read_dib_header(pe.resource_data(*res));  // the size alone: no pixels decoded
    m.own_size = std::pair{h.width, h.height};
  } catch (const host::FormatError&) {
  }
  return m;
}

// A gauge without a name shows as an empty pair of quotes: {"A", no name} gives 'A', ''. "no
// gauge" therefore appears just when the list itself is empty.
std::string gauge_list_text(const ModuleFacts& m) {
  std::string out;
  for (const auto& n : m.gauges) out += std::string(out.empty() ? "" : ", ") + "'" + n.value_or("") + "'";
  return out.empty() ? "no gauge" : out;
}

// The window's background as inspect and check see it, from its headers alone (no pixels are
// decoded): its size and kind, or why it cannot be had.
struct Background {
  // Three states: a window without file= leaves every field empty; a bitmap that was read sets
  // `size` and `kind`; one that failed sets `error`, `detail` and `finding` together. Absent
  // `size` alone does not mean an error, so callers look at `error` or at the window's file as
  // well.
  std::optional<std::pair<int, int>> size;
  std::string kind;   // "8-bit palettised, RLE8, bottom-up, 40-byte header"
  std::string error;   // where the window names a bitmap that cannot be read
  std::string detail;  // the error without the bitmap's name, as inspect shows it beside the name
  const char* finding = nullptr;  // the check's id for the error
};

// A BitmapError becomes data instead of ending the command, so that the other windows are still
// reported. Exceptions of other types pass through to the caller.
Background window_background(const host::PanelConfig& cfg, const host::PanelWindow& w) {
  Background b;
  if (w.file.empty()) return b;
  try {
    const host::BmpInfo info = host::read_bmp_file_info(host::window_background_path(cfg, w));
    b.size = std::pair{info.width, info.height};
    b.kind = info.kind();
  } catch (const host::BitmapError& e) {
    b.error = e.what();
    b.detail = e.why == host::BitmapError::Why::Unreadable ? "of a kind gaugehost cannot read: " + e.detail : e.detail;
    // These ids must exist in kPanelChecks, because panel_finding drops an id it does not find
    // there. Whatever is neither missing nor too large counts as a kind that cannot be read.
    b.finding = e.why == host::BitmapError::Why::Missing    ? "panel.bitmap-missing"
                : e.why == host::BitmapError::Why::TooLarge ? "panel.too-large"
                                                            : "panel.bitmap-kind";
  }
  return b;
}

std::string window_name(const host::PanelWindow& w) { return host::window_name(w.number); }

}  // namespace

namespace {

// panel_options runs as an argument, so its usage and folder errors are thrown before any module
// is opened. The note goes to stderr, out of the way of a picture or an answer on stdout.
std::unique_ptr<host::PanelHost> open_panel(const std::string& file, const Parsed& args) {
  std::unique_ptr<host::PanelHost> p = host::PanelHost::open(file, panel_options(args));
  if (!p->window_note().empty()) std::fprintf(stderr, "gaugehost: note: %s\n", shown(p->window_note()).c_str());
  return p;
}

}  // namespace

int panel_point_query(const Parsed& args, bool click);

namespace {

// Checks the output name and the scale before it opens the panel, so a bad command line fails
// without running any gauge code. The order after that matters: variables are set before install()
// so that the gauges see them from the start, and frame() comes before picture() so that there is
// an updated window to copy.
int panel(const Parsed& args) {
  const std::string& file = args.operands[0];
  require_panel_file(file);
  // Dereferenced without a test: -o is marked required in kOptions, and the command does not run
  // without it. Dropping that mark would make this a null dereference.
  const std::string out = *args.value("-o");
  require_png_name(out, "-o");
  double scale = 1;
  if (const std::string* f = args.value("--scale")) {
    scale = parse_double(*f, "--scale");
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // as well.
    if (!(scale >= 0.1 && scale <= 8)) throw UsageError("--scale takes a number from 0.1 to 8");
  }
  std::unique_ptr<host::PanelHost> p = open_panel(file, args);
  for (auto [t, v] : parse_sets(args)) p->set_variable(t, v);
  p->install();
  p->frame();
  host::Image im = p->picture();
  if (scale != 1) {
    // Rounds to the nearest pixel but keeps at least one: 301 pixels at 0.5 give 150.5 and so 151,
    // while 3 pixels at 0.1 give 0.3, which rounds to 0 and is raised to 1.
    const int w = std::max(1, static_cast<int>(std::lround(im.width() * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(im.height() * scale)));
    // Has to come before resample(), which would otherwise be asked for a picture past the limit.
    // The second look at --scale cannot be null here, since scale differs from 1 only if the
    // option was given.
    host::require_picture_size(w, h, "the window at --scale " + *args.value("--scale"));
    im = host::resample(im, w, h);
  }
  // Drawn over the resized picture, so that outlines and labels stay sharp.
  if (args.has("--overlay")) p->draw_overlay(im, scale);
  // Written before kill(), so a gauge that fails while shutting down does not cost the user a
  // picture that is already finished.
  write_file_or_throw(out, host::encode_png(im), "picture");
  p->kill();
  return report_panel(*p);
}

}  // namespace

// Serves both click and help-at: `click` decides whether the gauge receives a mouse click or is
// merely asked what lies at the point, and whether an event or a help id is printed. A point
// outside the window, or with no gauge under it, is an answer and not an error; the exit status
// still depends on violations alone.
int panel_point_query(const Parsed& args, bool click) {
  const long x = parse_int(args.operands[1], "X"), y = parse_int(args.operands[2], "Y");
  if (x < 0 || y < 0) throw UsageError("X and Y count pixels from the window's top-left corner; they are not negative");
  require_panel_file(args.operands[0]);
  std::unique_ptr<host::PanelHost> p = open_panel(args.operands[0], args);
  p->install();
  const host::PanelHit hit = click ? p->click(static_cast<int>(x), static_cast<int>(y)) : p->at(static_cast<int>(x), static_cast<int>(y));
  const int ww = p->picture().width(), wh = p->picture().height();
  // Coordinates start at 0, so the size itself is already outside: in a window 200 wide, X 199 is
  // the last column and X 200 is refused. A window with no picture size skips this test and is
  // answered from the hit.
  if (ww > 0 && wh > 0 && (x >= ww || y >= wh)) {
    std::printf("outside the window %s, which is %d by %d pixels (X 0 to %d, Y 0 to %d)\n", window_name(p->window()).c_str(),
                ww, wh, ww - 1, wh - 1);
  } else if (!hit.gauge) {
    std::printf("no gauge at %ld, %ld of %s\n", x, y, window_name(p->window()).c_str());
  } else {
    // hit.gauge is a pointer and is read here, ahead of kill(). The position printed is the
    // gauge's own pixel, not the window's X and Y.
    std::printf("%s %s at its pixel %d, %d: ", shown(hit.gauge->line->key).c_str(), shown(hit.gauge->line->module).c_str(), hit.gauge_x,
                hit.gauge_y);
    const uint32_t id = click ? hit.event_id : hit.help_id;
    // An id of 0 means that nothing is assigned at that point.
    if (id)
      std::printf("%s %s\n", click ? "event" : "help id", (click ? host::describe_event(id) : host::describe_help(id)).c_str());
    else
      std::printf("%s\n", click ? "no event" : "no help id");
  }
  p->kill();
  return report_panel(*p);
}

namespace {

// A gauge line as inspect and check see it: its module file and what that holds for it.
struct SurveyedGauge {
  // Points into the PanelConfig that was surveyed, which must outlive this and must not have its
  // gauge lists changed meanwhile.
  const host::PanelGaugeLine* line;
  std::string module;  // empty: not found
  ModuleFacts facts;
  std::optional<host::GaugeFrame> frame;  // where the own size is known
  std::string too_large;                  // where the placed size is past the picture limit
};

// Gives one entry per gauge line, in the same order, including lines whose module was not found;
// those have an empty `module` and default facts. check_gauges and the overlap test depend on that
// order to tell the earlier gauge from the later.
std::vector<SurveyedGauge> survey(const host::PanelConfig& cfg, const std::vector<host::PanelGaugeLine>& gauges,
                                  const std::vector<std::string>& dirs) {
  std::vector<SurveyedGauge> out;
  for (const host::PanelGaugeLine& g : gauges) {
    SurveyedGauge s{&g, host::find_gauge_module(cfg, g, dirs), {}, {}};
    if (!s.module.empty()) s.facts = module_facts(s.module, g.gauge);
    if (s.facts.own_size) {
      try {
        s.frame = host::place_gauge(g.x, g.y, s.facts.own_size->first, s.facts.own_size->second, g.width, g.height);
      } catch (const host::PictureTooLarge& e) {
        // One oversized gauge does not stop the survey. It ends up with no frame and the reason in
        // too_large, which print_gauge shows and check_gauges reports.
        s.too_large = e.what();
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::string gauge_name_text(const host::PanelGaugeLine& g) { return g.module + (g.gauge ? "!" + *g.gauge : ""); }

// Optional values keep their key and get an empty Json(), so a reader finds the same keys for
// every gauge. `placed` is the exception: it is there just when the module's own size was known
// and the frame could be worked out.
host::Json gauge_json(const SurveyedGauge& s) {
  const host::PanelGaugeLine& g = *s.line;
  host::Json j = host::Json::object();
  j.set("key", host::Json::text(g.key));
  j.set("line", host::Json::number(g.line));
  j.set("module", host::Json::text(g.module));
  j.set("gauge", g.gauge ? host::Json::text(*g.gauge) : host::Json());
  j.set("file", s.module.empty() ? host::Json() : host::Json::text(s.module));
  j.set("x", host::Json::number(g.x));
  j.set("y", host::Json::number(g.y));
  j.set("width", g.width ? host::Json::number(*g.width) : host::Json());
  j.set("height", g.height ? host::Json::number(*g.height) : host::Json());
  j.set("parameter", g.parameter ? host::Json::text(*g.parameter) : host::Json());
  j.set("unseen", host::Json::boolean(g.invisible()));
  if (s.frame) {
    host::Json& placed = j.set("placed", host::Json::object());
    placed.set("width", host::Json::number(s.frame->width));
    placed.set("height", host::Json::number(s.frame->height));
    placed.set("own_width", host::Json::number(s.frame->own_width));
    placed.set("own_height", host::Json::number(s.frame->own_height));
  }
  return j;
}

void print_gauge(const SurveyedGauge& s) {
  const host::PanelGaugeLine& g = *s.line;
  std::printf("  %-8s %s at %d, %d", shown(g.key).c_str(), shown(gauge_name_text(g)).c_str(), g.x, g.y);
  // Unseen is tested first, so such a gauge shows no size even if its frame is known. The own size
  // is added when it differs: a 200 x 200 gauge placed at 100 x 100 prints "100 x 100 (its own 200
  // x 200, scaled)".
  if (g.invisible()) {
    std::printf(", unseen (placed to run only)");
  } else if (s.frame) {
    const host::GaugeFrame& f = *s.frame;
    std::printf(", %s", size_text(f.width, f.height).c_str());
    if (f.width != f.own_width || f.height != f.own_height) std::printf(" (its own %s, scaled)", size_text(f.own_width, f.own_height).c_str());
  } else if (!s.too_large.empty()) {
    std::printf(" (%s)", s.too_large.c_str());
  }
  if (g.parameter) std::printf(", parameter %s", shown(*g.parameter).c_str());
  std::printf("\n           file %s (line %d)", s.module.empty() ? "not found" : shown(s.module).c_str(), g.line);
  if (!s.module.empty() && s.facts.readable && !s.facts.served)
    std::printf(", which holds %s", gauge_list_text(s.facts).c_str());
  std::printf("\n");
}

// The severity inspect prints for a problem the configuration reader found. It repeats what
// kPanelChecks says of the same ids, so a severity changed there must be changed here too; an id
// not named here counts as a note.
const char* problem_level(const std::string& id) {
  if (id == "panel.syntax" || id == "panel.window-size") return "error";
  if (id == "panel.skipped") return "warning";
  return "note";
}

}  // namespace

// Describes the whole file without running gauge code. The survey loops are shared by both output
// forms: with --json each pass fills the tree and continues, otherwise it prints and the tree's
// lists stay empty and unprinted.
int panel_inspect(const std::string& file, const Parsed& args) {
  if (args.has("--cost")) throw UsageError("--cost goes with a module; inspect of a panel file takes --json and --gauges DIR");
  require_panel_file(file);
  const host::PanelOptions options = panel_options(args);
  host::PanelConfig cfg;
  try {
    cfg = host::read_panel_config(file);
  } catch (const host::FormatError& e) {
    std::fprintf(stderr, "gaugehost: %s\n", host::printable_lines(e.what()).c_str());
    // The file was readable a moment ago, so a format error normally means it is no panel file; if
    // it has since disappeared, the status is that of a file error instead.
    return status(file_exists(file) ? Exit::NotAModule : Exit::FileError);
  }
  const bool json = args.has("--json");
  host::Json root = host::Json::object();
  root.set("schema", host::Json::text("gaugehost-inspect-panel/1"));
  root.set("file", host::Json::text(file));
  host::Json& windows = root.set("windows", host::Json::array());
  if (!json) std::printf("panel %s: %zu window%s\n", shown(file).c_str(), cfg.windows.size(), cfg.windows.size() == 1 ? "" : "s");
  for (const host::PanelWindow& w : cfg.windows) {
    const Background bg = window_background(cfg, w);
    std::optional<std::pair<int, int>> design;
    try {
      // A PanelError leaves `design` empty and the loop goes on: the text form then says the size
      // is unknown, and the JSON form leaves design_size out.
      design = host::window_design_size(cfg, w, bg.size);
    } catch (const host::PanelError&) {
    }
    const auto gauges = survey(cfg, w.gauges, options.gauge_dirs);
    if (json) {
      host::Json& j = windows.add(host::Json::object());
      j.set("number", host::Json::number(w.number));
      j.set("title", host::Json::text(w.title));
      j.set("line", host::Json::number(w.line));
      j.set("ident", w.ident.empty() ? host::Json() : host::Json::text(w.ident));
      j.set("background", w.file.empty() ? host::Json() : host::Json::text(host::window_background_path(cfg, w)));
      j.set("background_found", host::Json::boolean(bg.size.has_value()));
      if (w.background_color) {
        host::Json& c = j.set("background_color", host::Json::array());
        for (int v : {w.background_color->r, w.background_color->g, w.background_color->b}) c.add(host::Json::number(v));
      }
      if (design) {
        host::Json& d = j.set("design_size", host::Json::object());
        d.set("width", host::Json::number(design->first));
        d.set("height", host::Json::number(design->second));
      }
      // Needs all of: a section without broken lines, a known design size, a background that was
      // read if one is named, and a size within the limit. A window whose size is known but whose
      // bitmap is missing is therefore false. `design` is tested before it is dereferenced at the
      // end.
      j.set("laid_out", host::Json::boolean(!w.broken && design && (w.file.empty() || bg.size) && host::within_picture_limit(design->first, design->second)));
      host::Json& list = j.set("gauges", host::Json::array());
      for (const SurveyedGauge& g : gauges) list.add(gauge_json(g));
      continue;
    }
    std::printf("\n%s \"%s\" (line %d)%s\n", window_name(w).c_str(), shown(w.title).c_str(), w.line, w.broken ? ", cannot be laid out (see problems)" : "");
    if (!w.file.empty())
      std::printf("  background  %s (%s)\n", shown(host::window_background_path(cfg, w)).c_str(),
                  bg.size ? (size_text(bg.size->first, bg.size->second) + ", " + bg.kind).c_str() : shown(bg.detail).c_str());
    else
      std::printf("  background  none: the colour %s\n",
                  w.background_color ? (std::to_string(w.background_color->r) + "," + std::to_string(w.background_color->g) + "," +
                                        std::to_string(w.background_color->b)).c_str()
                                     : "black (no Background_color)");
    // The words in brackets say where the size came from: both numbers of size_mm, its width alone
    // with the height taken from the bitmap's proportions, or the bitmap's own pixels.
    if (design)
      std::printf("  design size %s (%s%s)\n", size_text(design->first, design->second).c_str(),
                  w.design_width && w.design_height ? "size_mm"
                  : w.design_width                  ? "size_mm's width, the background's aspect ratio"
                                                    : "the background's pixels; no size_mm",
                  host::within_picture_limit(design->first, design->second) ? "" : ", more than gaugehost draws");
    else
      std::printf("  design size unknown\n");
    if (!w.ident.empty()) std::printf("  ident       %s\n", shown(w.ident).c_str());
    for (const SurveyedGauge& g : gauges) print_gauge(g);
  }
  host::Json& cockpits = root.set("cockpits", host::Json::array());
  for (const host::PanelCockpit& c : cfg.cockpits) {
    // Cockpit gauges get the same survey as those of a window, so their modules and sizes are
    // shown, though there is no background or design size to set them against.
    const auto gauges = survey(cfg, c.gauges, options.gauge_dirs);
    if (json) {
      host::Json& j = cockpits.add(host::Json::object());
      j.set("section", host::Json::text(c.name));
      j.set("line", host::Json::number(c.line));
      host::Json& list = j.set("gauges", host::Json::array());
      for (const SurveyedGauge& g : gauges) list.add(gauge_json(g));
      continue;
    }
    std::printf("\n[%s] (line %d): virtual cockpit gauges, not drawn by gaugehost\n", shown(c.name).c_str(), c.line);
    for (const SurveyedGauge& g : gauges) print_gauge(g);
  }
  host::Json& problems = root.set("problems", host::Json::array());
  if (!json && !cfg.problems.empty()) std::printf("\nproblems:\n");
  for (const host::PanelProblem& pr : cfg.problems) {
    if (!json) {
      std::printf("  %s:%d: %s [%s] %s\n", shown(file).c_str(), pr.line, problem_level(pr.id), pr.id.c_str(), shown(pr.detail).c_str());
      continue;
    }
    host::Json& j = problems.add(host::Json::object());
    j.set("line", host::Json::number(pr.line));
    j.set("id", host::Json::text(pr.id));
    j.set("severity", host::Json::text(problem_level(pr.id)));
    j.set("message", host::Json::text(pr.detail));
    // A negative window number marks a problem that belongs to no window.
    j.set("window", pr.window < 0 ? host::Json() : host::Json::number(pr.window));
  }
  host::Json& unused = root.set("unused", host::Json::array());
  if (!json && !cfg.unused.empty()) std::printf("\nnot used by gaugehost:\n");
  // Empty fields tell three cases apart: no section means a line before the first header, a
  // section without a key means the section as a whole, and both together mean a single KEY=VALUE
  // line.
  for (const host::PanelUnused& u : cfg.unused) {
    if (json) {
      host::Json& j = unused.add(host::Json::object());
      j.set("line", host::Json::number(u.line));
      j.set("section", u.section.empty() ? host::Json() : host::Json::text(u.section));
      j.set("key", host::Json::text(u.key));
      j.set("value", host::Json::text(u.value));
    } else if (u.section.empty()) {
      std::printf("  line %d: before the first section: %s\n", u.line, shown(u.key).c_str());
    } else if (u.key.empty()) {
      std::printf("  line %d: section [%s]\n", u.line, shown(u.section).c_str());
    } else {
      std::printf("  line %d: [%s] %s=%s\n", u.line, shown(u.section).c_str(), shown(u.key).c_str(), shown(u.value).c_str());
    }
  }
  if (json) std::fputs(host::to_json(root).c_str(), stdout);
  // Success even when problems were listed: inspect describes the file, and judging it is left to
  // check.
  return 0;
}

namespace {

// The help text below spells these numbers out, so changing a limit stops the build until the text
// is changed with it. Both bounds apply: a picture 16384 wide may be at most 1024 high, since
// 16384 x 1024 is 16777216.
static_assert(host::kMaxPictureSide == 16384 && host::kMaxPicturePixels == 16777216, "panel.too-large gives the limit");

// Findings keep a pointer to their entry, so the table has to live as long as the program. It must
// hold each id passed to panel_finding, including those the configuration reader puts in its
// problems.
constexpr host::CheckInfo kPanelChecks[] = {
    {"panel.syntax", host::Severity::Error, "a line of the panel file cannot be used",
     "A gauge line is not NAME, x, y[, width[, height[, PARAMETER]]], or size_mm= or Background_color= is "
     "not numbers. The window whose section holds it cannot be laid out; the other windows can. A file "
     "with no [Window Titles], [WindowNN] or [VCockpitNN] section is no panel file at all."},
    {"panel.window-size", host::Severity::Error, "the size of a window cannot be known",
     "A window has neither a background bitmap nor size_mm=, or size_mm= gives the width alone and there "
     "is no bitmap whose aspect ratio gives the height. The window cannot be laid out; the others can."},
    {"panel.skipped", host::Severity::Warning, "the panel system skips a line or a window",
     "A line that is neither [SECTION] nor KEY=VALUE, or a window after the first number that has no "
     "title or no section: the panel system makes windows from Window00 on, one number after another, at "
     "most 64, and does not make the ones after a gap."},
    {"panel.given-twice", host::Severity::Note, "a key, a section or an ident is given twice",
     "Of a key given twice in a section the later value is used; a section given twice is read as one; "
     "of two windows with one ident, --ident takes the first."},
    {"panel.gauge-gap", host::Severity::Note, "the gaugeNN numbers of a section have a gap",
     "Every gaugeNN line of a section is placed, in the order of the numbers; a missing number is allowed."},
    {"panel.module-missing", host::Severity::Error, "a gauge module the panel lists is not found",
     "No NAME.gau for a gauge line in the --gauges folders or beside the panel file: the window would open "
     "without that gauge."},
    {"panel.bitmap-missing", host::Severity::Error, "the window's background bitmap is not found",
     "The file= of a window names no bitmap file beside the panel file."},
    {"panel.bitmap-kind", host::Severity::Error, "the window's background bitmap is of a kind gaugehost cannot read",
     "The bitmap's headers say a kind the host does not draw (a JPEG- or PNG-compressed bitmap, an OS/2 2.x "
     "header, 2 or 64 bits per pixel), or they do not hold together (a cut file, bad colour masks)."},
    {"panel.too-large", host::Severity::Error, "a window, its background or a placed gauge is larger than gaugehost draws",
     "gaugehost draws pictures of at most 16384 pixels a side and 16777216 pixels in all; a background, a "
     "design size (size_mm) or a placed gauge beyond that is not laid out."},
    {"panel.gauge-name", host::Severity::Error, "the module does not hold the gauge the panel names",
     "A gauge line of the form MODULE!GAUGE names a gauge that is not among those the module's Linkage lists."},
    {"panel.not-relocatable", host::Severity::Error, "a module placed again cannot be loaded a second time",
     "A placement after the first of a module loads a copy of it at another address, so that each has "
     "records of its own; a module without relocations can only be loaded at its preferred base, once."},
    {"panel.outside-window", host::Severity::Warning, "a gauge lies partly or wholly outside its window",
     "The part outside the window's design size is not drawn and cannot be clicked."},
    {"panel.overlap", host::Severity::Note, "two gauges of a window overlap",
     "The later gauge in the window's list is drawn over the earlier and takes the clicks there."},
};

}  // namespace

std::span<const host::CheckInfo> panel_checks() { return kPanelChecks; }

namespace {

// Looks the id up by its text and files the finding under that entry; an id that is not in the
// table adds nothing and gives no error. The "line N" form of `record` is relied on by the sort in
// check_panel_file, so the two must change together.
void panel_finding(host::FileReport& r, const char* id, int line, const std::string& message) {
  for (const host::CheckInfo& c : kPanelChecks)
    if (std::string_view(c.id) == id) {
      host::Place where;
      where.record = "line " + std::to_string(line);
      if (line) where.line = line;
      r.findings.push_back({&c, std::move(where), message});
    }
}

// The findings of the gauge lines of one section, and the module files they name into `modules`.
void check_gauges(host::FileReport& r, const host::PanelConfig& cfg, const std::vector<SurveyedGauge>& gauges,
                  const std::vector<std::string>& dirs, std::vector<std::string>& modules) {
  for (const SurveyedGauge& s : gauges) {
    const host::PanelGaugeLine& g = *s.line;
    if (s.module.empty()) {
      panel_finding(r, "panel.module-missing", g.line, g.key + ": no " + g.module + ".gau in " + host::gauge_search_text(cfg, dirs));
      continue;
    }
    // Searches the entries ahead of this one, with &s as the end, so getting &s back means this is
    // the first placement. Resolved files are compared, not names, so M!A followed by M!B counts
    // as placing M twice. The search covers this section alone: the same module in another window
    // is no repeat.
    const SurveyedGauge* first = std::find_if(gauges.data(), &s, [&](const SurveyedGauge& o) { return o.module == s.module; });
    if (first != &s && s.facts.readable && !s.facts.relocatable)
      panel_finding(r, "panel.not-relocatable", g.line,
                    g.key + " places " + g.module + " again (" + first->line->key + " on line " + std::to_string(first->line->line) +
                        " places it first), but it has no relocations and cannot be loaded a second time");
    // `modules` is shared by all sections, so a file used in several windows is listed once, at
    // the place of its first use.
    if (std::find(modules.begin(), modules.end(), s.module) == modules.end()) modules.push_back(s.module);
    if (g.gauge && s.facts.readable && !s.facts.served)
      panel_finding(r, "panel.gauge-name", g.line,
                    g.key + ": " + g.module + " holds " + gauge_list_text(s.facts) + ", not '" + *g.gauge + "'");
    if (!s.too_large.empty()) panel_finding(r, "panel.too-large", g.line, g.key + " (" + g.module + "): " + s.too_large);
  }
}

}  // namespace

// The first report is the panel file's own; one for each distinct module follows. An unreadable
// panel file, or one that does not parse, returns early with that single report.
std::vector<host::FileReport> check_panel_file(const std::string& file, const std::vector<std::string>& gauge_dirs) {
  std::vector<host::FileReport> out(1);
  // A reference into `out`, valid until `out` grows. Everything that uses it, the sort included,
  // has to be done before the module reports are appended at the end.
  host::FileReport& r = out[0];
  r.file = file;
  {
    std::vector<uint8_t> bytes;
    if (!read_file(file, bytes, r.error)) {
      // An unreadable file is marked as such, with the reason in r.error, and is not given a
      // finding: there is no line to point to.
      r.readable = false;
      return out;
    }
  }
  host::PanelConfig cfg;
  try {
    cfg = host::read_panel_config(file);
  } catch (const host::NotAPanelFile& e) {
    panel_finding(r, "panel.syntax", 1, e.detail);
    return out;
  } catch (const host::FormatError& e) {
    panel_finding(r, "panel.syntax", 1, e.what());
    return out;
  }
  for (const host::PanelProblem& p : cfg.problems) panel_finding(r, p.id.c_str(), p.line, p.detail);
  std::vector<std::string> modules;
  for (const host::PanelWindow& w : cfg.windows) {
    const Background bg = window_background(cfg, w);
    if (!bg.error.empty()) panel_finding(r, bg.finding, w.file_line, window_name(w) + ": " + bg.error);
    std::optional<std::pair<int, int>> size;
    try {
      size = host::window_design_size(cfg, w, bg.size);
    } catch (const host::PanelError& e) {
      // Reported when nothing else explains the missing size. A bitmap error was already filed
      // above, and a broken section has its own syntax finding, so a second one would blame the
      // same mistake twice.
      if (bg.error.empty() && !w.broken) panel_finding(r, "panel.window-size", e.line, e.detail);
    }
    // Points to the size_mm line where the window has one, otherwise to the window's own line.
    if (size && !host::within_picture_limit(size->first, size->second))
      panel_finding(r, "panel.too-large", w.size_line ? w.size_line : w.line,
                    window_name(w) + "'s design size (size_mm) is " + host::picture_limit_text(size->first, size->second));
    const auto gauges = survey(cfg, w.gauges, gauge_dirs);
    check_gauges(r, cfg, gauges, gauge_dirs, modules);
    std::vector<const SurveyedGauge*> placed;
    for (const SurveyedGauge& s : gauges) {
      // Gauges of unknown size and unseen ones are left out of both tests, and do not enter
      // `placed` either, so a later gauge is not said to overlap them.
      if (!s.frame || s.line->invisible()) continue;
      const host::GaugeFrame& f = *s.frame;
      const host::PanelGaugeLine& g = *s.line;
      // The right and bottom edges are exclusive: in a window 100 wide, x 80 with width 20 covers
      // 80..99 and fits, while x 90 covers 90..109 and is reported. An unknown window size skips
      // the test, but overlaps are still looked for.
      if (size && (f.x < 0 || f.y < 0 || f.x + f.width > size->first || f.y + f.height > size->second))
        panel_finding(r, "panel.outside-window", g.line,
                      g.key + " (" + g.module + ") covers " + std::to_string(f.x) + ".." + std::to_string(f.x + f.width - 1) + ", " +
                          std::to_string(f.y) + ".." + std::to_string(f.y + f.height - 1) + ", beyond the window's " +
                          size_text(size->first, size->second));
      for (const SurveyedGauge* o : placed) {
        const host::GaugeFrame& of = *o->frame;
        // Two rectangles overlap when each starts before the other ends, on both axes. Gauges that
        // merely touch do not: one covering 0..49 and one starting at 50 fail on 50 < 50.
        if (f.x < of.x + of.width && of.x < f.x + f.width && f.y < of.y + of.height && of.y < f.y + f.height)
          panel_finding(r, "panel.overlap", g.line, g.key + " (" + g.module + ") overlaps " + o->line->key + " (" + o->line->module + ")");
      }
      // Added after its own comparisons, so a gauge is not compared with itself and each pair is
      // reported once, on the line of the later gauge.
      placed.push_back(&s);
    }
  }
  // Cockpit sections have no window size, so they get the module checks without the outside-window
  // and overlap tests. Their modules still join the list to be checked.
  for (const host::PanelCockpit& c : cfg.cockpits) check_gauges(r, cfg, survey(cfg, c.gauges, gauge_dirs), gauge_dirs, modules);
  std::stable_sort(r.findings.begin(), r.findings.end(), [](const host::Finding& a, const host::Finding& b) {
    // Skips the five characters of "line " and compares numbers, since as text "10" would sort
    // before "9". The sort is stable, so findings on one line keep the order in which they were
    // made.
    return std::stoi(a.where.record.substr(5)) < std::stoi(b.where.record.substr(5));
  });
  for (const std::string& m : modules) {
    host::FileReport mr;
    mr.file = m;
    std::vector<uint8_t> bytes;
    // A module that was found but cannot be read still gets a report, marked unreadable and
    // carrying the reason, so it does not drop out of the result unnoticed.
    if (!read_file(m, bytes, mr.error)) mr.readable = false;
    else mr.findings = host::check_module_file(bytes);
    out.push_back(std::move(mr));
  }
  return out;
}

}  // namespace zel::cli

namespace zel::cli {
namespace {

// The shared panel options are copied in one by one, so an entry added to kPanelOptions also needs
// a line here before this command accepts it.
const Option kOptions[] = {
    {"-o", "OUT.png", "where to write the window's picture (a name ending in .png, or - for standard output)", false,
     nullptr, true},
    kPanelOptions[0],
    kPanelOptions[1],
    kPanelOptions[2],
    {"--set", "TOKEN=VALUE", "set host variable TOKEN to VALUE before drawing (unset variables are 0)", true},
    {"--overlay", nullptr, "outline every gauge's click areas (yellow) and help areas (blue) with their ids and names; "
                           "where a label has no room, its box is numbered and a legend, which enlarges the picture, "
                           "names it"},
    {"--scale", "F", "resize the window's picture by F, 0.1 to 8 (area averaging when it shrinks)"},
};

}  // namespace

// The final `true` is runs_module_code, needed because panel() executes the gauges. The operand
// counts keep their defaults of exactly one, which is what lets panel() read operands[0] without a
// check.
const CommandSpec panel_spec{
    "panel", "PANEL.cfg",
    "loads every gauge of a window of the panel configuration file (modules looked for in each --gauges DIR, then "
    "beside the file), installs, updates and draws them over the window's background, and writes the window. click "
    "and help-at on a panel file take X, Y of the window and say which gauge is there; inspect lists its windows and "
    "gauges; check checks the panel and every module it lists.",
    kOptions, panel, true};

}  // namespace zel::cli
