// gaugehost panel: a whole panel window from the aircraft's panel configuration file, every
// gauge of it loaded at once, drawn over the window's background; and the panel side of click,
// help-at, inspect and check.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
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

const Option kPanelOptions[3] = {
    {"--gauges", "DIR", "(panel files) look for the gauge modules in DIR, before the panel file's own folder", true},
    {"--window", "N", "(panel files) the window of section [WindowNN] (default the first)"},
    {"--ident", "ID", "(panel files) the window whose ident= is ID"},
};

void refuse_panel_options(const Parsed& p) {
  for (const Option& o : kPanelOptions)
    if (p.has(o.name)) throw UsageError(std::string(o.name) + " goes with a panel configuration file, not a module");
}

namespace {

// A panel file that is missing or unreadable is a file error (exit status 5), like a module's.
void require_panel_file(const std::string& file) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!read_file(file, bytes, why)) throw FileError("cannot read the panel file '" + file + "': " + why);
}

}  // namespace

host::PanelOptions panel_options(const Parsed& p) {
  host::PanelOptions options;
  options.gauge_dirs = p.values("--gauges");
  if (p.has("--window") && p.has("--ident")) throw UsageError("--window and --ident both choose the window; give one");
  if (const std::string* w = p.value("--window")) {
    const long n = parse_int(*w, "--window");
    if (n < 0 || n > 9999) throw UsageError("--window takes the NN of a WindowNN section");
    options.window = static_cast<int>(n);
  }
  if (const std::string* id = p.value("--ident")) options.ident = *id;
  return options;
}

namespace {

int report_panel(const host::PanelHost& p) {
  const auto v = p.violations();
  for (const std::string& s : v) std::fprintf(stderr, "gaugehost: contract broken: %s\n", s.c_str());
  return status(v.empty() ? Exit::Ok : Exit::ModuleFault);
}

std::string size_text(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// The size of a module's background picture, read from its file; empty where it cannot be read.
std::optional<std::pair<int, int>> module_picture_size(const std::string& file) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!read_file(file, bytes, why)) return std::nullopt;
  try {
    const host::PeImage pe = host::PeImage::parse(bytes);
    const host::Resource* r = pe.resource(2, kBackgroundBitmap);
    if (!r) return std::nullopt;
    const host::Image im = host::decode_dib(pe.resource_data(*r)).image;
    return std::pair{im.width(), im.height()};
  } catch (const host::FormatError&) {
    return std::nullopt;
  }
}

std::string window_name(const host::PanelWindow& w) {
  char name[16];
  std::snprintf(name, sizeof name, "Window%02d", w.number);
  return name;
}

}  // namespace

namespace {

int panel(const Parsed& args) {
  const std::string& file = args.operands[0];
  require_panel_file(file);
  const std::string out = *args.value("-o");
  require_png_name(out, "-o");
  double scale = 1;
  if (const std::string* f = args.value("--scale")) {
    scale = parse_double(*f, "--scale");
    if (!(scale >= 0.1 && scale <= 8)) throw UsageError("--scale takes a number from 0.1 to 8");
  }
  std::unique_ptr<host::PanelHost> p = host::PanelHost::open(file, panel_options(args));
  for (auto [t, v] : parse_sets(args)) p->set_variable(t, v);
  p->install();
  p->frame();
  host::Image im = p->picture();
  if (scale != 1) {
    const int w = std::max(1, static_cast<int>(std::lround(im.width() * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(im.height() * scale)));
    im = host::resample(im, w, h);
  }
  // Drawn over the resized picture, so that outlines and labels stay sharp.
  if (args.has("--overlay")) p->draw_overlay(im, scale);
  write_file_or_throw(out, host::encode_png(im), "picture");
  p->kill();
  return report_panel(*p);
}

}  // namespace

int panel_point_query(const Parsed& args, bool click) {
  const long x = parse_int(args.operands[1], "X"), y = parse_int(args.operands[2], "Y");
  if (x < 0 || y < 0) throw UsageError("X and Y count pixels from the window's top-left corner; they are not negative");
  require_panel_file(args.operands[0]);
  std::unique_ptr<host::PanelHost> p = host::PanelHost::open(args.operands[0], panel_options(args));
  p->install();
  const host::PanelHit hit = click ? p->click(static_cast<int>(x), static_cast<int>(y)) : p->at(static_cast<int>(x), static_cast<int>(y));
  if (!hit.gauge) {
    std::printf("no gauge at %ld, %ld of %s\n", x, y, window_name(p->window()).c_str());
  } else {
    std::printf("%s %s at its pixel %d, %d: ", hit.gauge->line->key.c_str(), hit.gauge->line->module.c_str(), hit.gauge_x,
                hit.gauge_y);
    const uint32_t id = click ? hit.event_id : hit.help_id;
    if (id)
      std::printf("%s %s\n", click ? "event" : "help id", (click ? host::describe_event(id) : host::describe_help(id)).c_str());
    else
      std::printf("%s\n", click ? "no event" : "no help id");
  }
  p->kill();
  return report_panel(*p);
}

int panel_inspect(const std::string& file, const Parsed& args) {
  if (args.has("--json") || args.has("--cost")) throw UsageError("inspect of a panel file prints text; it takes --gauges DIR");
  const host::PanelOptions options = panel_options(args);
  host::PanelConfig cfg;
  try {
    cfg = host::read_panel_config(file);
  } catch (const host::FormatError& e) {
    std::fprintf(stderr, "gaugehost: %s\n", e.what());
    return status(file_exists(file) ? Exit::NotAModule : Exit::FileError);
  }
  std::printf("panel %s: %zu window%s\n", file.c_str(), cfg.windows.size(), cfg.windows.size() == 1 ? "" : "s");
  for (const host::PanelWindow& w : cfg.windows) {
    std::printf("\n%s \"%s\" (line %d)\n", window_name(w).c_str(), w.title.c_str(), w.line);
    const std::string bg_path = host::window_background_path(cfg, w);
    std::optional<host::Image> bg;
    try {
      bg = host::read_bmp_file(bg_path);
    } catch (const host::FormatError&) {
    }
    std::printf("  background  %s (%s)\n", bg_path.c_str(), bg ? size_text(bg->width(), bg->height()).c_str() : "not found");
    if (w.design_width)
      std::printf("  design size %s (size_mm)\n", size_text(*w.design_width, *w.design_height).c_str());
    else
      std::printf("  design size %s (the background's pixels; no size_mm)\n", bg ? size_text(bg->width(), bg->height()).c_str() : "unknown");
    if (!w.ident.empty()) std::printf("  ident       %s\n", w.ident.c_str());
    if (!w.position.empty()) std::printf("  position    %s (not used by gaugehost)\n", w.position.c_str());
    if (!w.visible.empty()) std::printf("  visible     %s (not used by gaugehost)\n", w.visible.c_str());
    for (const host::PanelGaugeLine& g : w.gauges) {
      const std::string module = host::find_gauge_module(cfg, g, options.gauge_dirs);
      const auto own = module.empty() ? std::nullopt : module_picture_size(module);
      std::printf("  %-8s %s%s%s at %d, %d", g.key.c_str(), g.module.c_str(), g.gauge ? "!" : "", g.gauge ? g.gauge->c_str() : "",
                  g.x, g.y);
      if (own) {
        const host::GaugeFrame f = host::place_gauge(g.x, g.y, own->first, own->second, g.width, g.height);
        std::printf(", %s", size_text(f.width, f.height).c_str());
        if (f.width != f.own_width || f.height != f.own_height)
          std::printf(" (its own %s, scaled)", size_text(f.own_width, f.own_height).c_str());
      }
      std::printf("\n           file %s (line %d)\n", module.empty() ? "not found" : module.c_str(), g.line);
    }
  }
  if (!cfg.unused.empty()) {
    std::printf("\nnot used by gaugehost:\n");
    for (const host::PanelUnused& u : cfg.unused) {
      if (u.key.empty())
        std::printf("  line %d: section [%s]\n", u.line, u.section.c_str());
      else
        std::printf("  line %d: [%s] %s=%s\n", u.line, u.section.c_str(), u.key.c_str(), u.value.c_str());
    }
  }
  return 0;
}

namespace {

constexpr host::CheckInfo kPanelChecks[] = {
    {"panel.syntax", host::Severity::Error, "the panel file cannot be read as a panel",
     "A line of the panel configuration file is not a section header or KEY=VALUE line, a gauge line is not\n"
     "NAME, x, y[, width[, height]], a window named in [Window Titles] has no section, or a section lacks\n"
     "its file= line. The panel system cannot lay out the window."},
    {"panel.module-missing", host::Severity::Error, "a gauge module the panel lists is not found",
     "No NAME.gau for a gauge line in the --gauges folders or beside the panel file: the window would open\n"
     "without that gauge."},
    {"panel.bitmap-missing", host::Severity::Error, "the window's background bitmap is not found or not readable",
     "The file= of a window names no bitmap beside the panel file that the host can read."},
    {"panel.gauge-name", host::Severity::Error, "the module does not hold the gauge the panel names",
     "A gauge line of the form MODULE!GAUGE names a gauge that is not the one the module lists."},
    {"panel.module-twice", host::Severity::Error, "a window places the same module twice",
     "A module's records exist once, so one module serves one placed gauge at a time."},
    {"panel.outside-window", host::Severity::Warning, "a gauge lies partly or wholly outside its window",
     "The part outside the window's design size is not drawn and cannot be clicked."},
    {"panel.overlap", host::Severity::Note, "two gauges of a window overlap",
     "The later gauge in the window's list is drawn over the earlier and takes the clicks there."},
};

}  // namespace

std::span<const host::CheckInfo> panel_checks() { return kPanelChecks; }

namespace {

void panel_finding(host::FileReport& r, const char* id, int line, const std::string& message) {
  for (const host::CheckInfo& c : kPanelChecks)
    if (std::string_view(c.id) == id) r.findings.push_back({&c, {"line " + std::to_string(line), {}, 0, "", {}}, message});
}

}  // namespace

std::vector<host::FileReport> check_panel_file(const std::string& file, const std::vector<std::string>& gauge_dirs) {
  std::vector<host::FileReport> out(1);
  host::FileReport& r = out[0];
  r.file = file;
  {
    std::vector<uint8_t> bytes;
    if (!read_file(file, bytes, r.error)) {
      r.readable = false;
      return out;
    }
  }
  host::PanelConfig cfg;
  try {
    cfg = host::read_panel_config(file);
  } catch (const host::PanelError& e) {
    panel_finding(r, "panel.syntax", e.line, e.detail);
    return out;
  } catch (const host::FormatError& e) {
    panel_finding(r, "panel.syntax", 0, e.what());
    return out;
  }
  std::vector<std::string> modules;
  for (const host::PanelWindow& w : cfg.windows) {
    std::optional<host::Image> bg;
    try {
      bg = host::read_bmp_file(host::window_background_path(cfg, w));
    } catch (const host::FormatError& e) {
      panel_finding(r, "panel.bitmap-missing", w.file_line, window_name(w) + ": " + e.what());
    }
    const int ww = w.design_width.value_or(bg ? bg->width() : 0), wh = w.design_height.value_or(bg ? bg->height() : 0);
    std::vector<std::pair<const host::PanelGaugeLine*, host::GaugeFrame>> placed;
    for (const host::PanelGaugeLine& g : w.gauges) {
      const std::string module = host::find_gauge_module(cfg, g, gauge_dirs);
      if (module.empty()) {
        panel_finding(r, "panel.module-missing", g.line,
                      g.key + ": no " + g.module + ".gau in " + host::gauge_search_text(cfg, gauge_dirs));
        continue;
      }
      for (const auto& [other, f] : placed)
        if (other->module == g.module)
          panel_finding(r, "panel.module-twice", g.line,
                        g.key + " places " + g.module + " a second time (" + other->key + " on line " + std::to_string(other->line) + ")");
      if (std::find(modules.begin(), modules.end(), module) == modules.end()) modules.push_back(module);
      if (g.gauge) {
        std::vector<uint8_t> bytes;
        std::string why;
        try {
          if (!read_file(module, bytes, why)) throw host::FormatError(why);
          const host::PeImage pe = host::PeImage::parse(bytes);
          host::Findings module_findings;  // reported with the module's own report below
          const host::ModuleRecords records = host::walk_records(pe, module_findings);
          if (records.name && *records.name != *g.gauge)
            panel_finding(r, "panel.gauge-name", g.line,
                          g.key + ": " + g.module + " holds the gauge '" + *records.name + "', not '" + *g.gauge + "'");
        } catch (const host::FormatError&) {
          // The module's own report says what is wrong with it.
        }
      }
      const auto own = module_picture_size(module);
      if (!own) continue;
      const host::GaugeFrame f = host::place_gauge(g.x, g.y, own->first, own->second, g.width, g.height);
      if (bg || w.design_width) {
        if (f.x < 0 || f.y < 0 || f.x + f.width > ww || f.y + f.height > wh)
          panel_finding(r, "panel.outside-window", g.line,
                        g.key + " (" + g.module + ") covers " + std::to_string(f.x) + ".." + std::to_string(f.x + f.width - 1) +
                            ", " + std::to_string(f.y) + ".." + std::to_string(f.y + f.height - 1) + ", beyond the window's " +
                            size_text(ww, wh));
      }
      for (const auto& [other, o] : placed)
        if (f.x < o.x + o.width && o.x < f.x + f.width && f.y < o.y + o.height && o.y < f.y + f.height)
          panel_finding(r, "panel.overlap", g.line, g.key + " (" + g.module + ") overlaps " + other->key + " (" + other->module + ")");
      placed.push_back({&g, f});
    }
  }
  for (const std::string& m : modules) {
    host::FileReport mr;
    mr.file = m;
    std::vector<uint8_t> bytes;
    if (!read_file(m, bytes, mr.error)) mr.readable = false;
    else mr.findings = host::check_module_file(bytes);
    out.push_back(std::move(mr));
  }
  return out;
}

}  // namespace zel::cli

namespace zel::cli {
namespace {

const Option kOptions[] = {
    {"-o", "OUT.png", "where to write the window's picture (a name ending in .png, or - for standard output)", false,
     nullptr, true},
    kPanelOptions[0],
    kPanelOptions[1],
    kPanelOptions[2],
    {"--set", "TOKEN=VALUE", "set host variable TOKEN to VALUE before drawing (unset variables are 0)", true},
    {"--overlay", nullptr, "outline every gauge's click areas (yellow) and help areas (blue) in window coordinates"},
    {"--scale", "F", "resize the window's picture by F, 0.1 to 8 (area averaging when it shrinks)"},
};

}  // namespace

const CommandSpec panel_spec{
    "panel", "PANEL.cfg",
    "loads every gauge of a window of the panel configuration file (modules looked for in each --gauges DIR, then "
    "beside the file), installs, updates and draws them over the window's background, and writes the window. click "
    "and help-at on a panel file take X, Y of the window and say which gauge is there; inspect lists its windows and "
    "gauges; check checks the panel and every module it lists.",
    kOptions, panel, true};

}  // namespace zel::cli
