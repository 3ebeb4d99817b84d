// gaugehost check: validates module files against the host's contract by reading them, and with
// --run by running them in a child process.
#include <algorithm>
#include <cstdio>

#include "checks.h"
#include "commands.h"
#include "files.h"
#include "module_report.h"
#include "panel_config.h"

namespace zel::cli {
namespace {

// The prefix is compared on a view of the id, and substr cuts a shorter id to what it has, so an
// id of one or two characters is simply no match. Severity plays no part.
bool is_pe_finding(const host::Finding& f) { return std::string_view(f.check->id).substr(0, 3) == "pe."; }

int list_checks(bool json) {
  if (json) {
    std::fputs(host::checks_json(panel_checks()).c_str(), stdout);
    return 0;
  }
  for (const host::CheckInfo& c : host::all_checks())
    std::printf("%-26s %-8s %s\n", c.id, host::severity_name(c.severity), c.title);
  for (const host::CheckInfo& c : panel_checks())
    std::printf("%-26s %-8s %s\n", c.id, host::severity_name(c.severity), c.title);
  return 0;
}

// Looks the id up among the host's checks first and the panel checks second, gathering the ids of
// both on the way so that a mistyped one can be answered with a near match.
int explain(const std::string& id) {
  const host::CheckInfo* c = host::is_check(id) ? host::find_check(id) : nullptr;
  std::vector<std::string> ids;
  for (const host::CheckInfo& mc : host::all_checks()) ids.push_back(mc.id);
  for (const host::CheckInfo& pc : panel_checks()) {
    ids.push_back(pc.id);
    // The test of c lets the first match win, so a host check is not replaced by a panel check of
    // the same id. The pointer is used after the loop, so it must point into a list that outlives
    // it.
    if (!c && id == pc.id) c = &pc;
  }
  if (!c)
    throw UsageError("there is no finding '" + id + "'" + did_you_mean(id, ids) + " ('gaugehost check --list' lists them)");
  std::fputs(host::explain(*c).c_str(), stdout);
  return 0;
}

// The files the operands name (the parser has expanded patterns): a folder stands for every
// .gau file in it. One that holds none is an error unless --allow-empty.
std::vector<std::string> files_named(const Parsed& p) {
  // The operands' order is kept and nothing is removed as a duplicate: a module named both by
  // itself and through its folder is checked and reported twice. A path that is not a folder
  // passes unexamined, and one that can't be read shows up later as an unreadable report.
  std::vector<std::string> files;
  for (const std::string& f : p.operands) {
    if (!is_folder(f)) {
      files.push_back(f);
      continue;
    }
    const std::vector<std::string> in = gauge_files_in(f);
    if (in.empty()) {
      const std::string why = "the folder '" + f + "' holds no .gau file";
      if (!p.has("--allow-empty")) throw UsageError(why + " (--allow-empty lets that pass)");
      std::fprintf(stderr, "gaugehost: warning: %s\n", host::printable(why, true).c_str());
    }
    files.insert(files.end(), in.begin(), in.end());
  }
  return files;
}

// A report written where its option says: standard output for -, else a file.
void write_report(const std::string& where, const std::string& text, const char* what) {
  write_file_or_throw(where, std::vector<uint8_t>(text.begin(), text.end()), what);
}

// Runs in stages: the options that only print and return, then the usage errors, then the modules,
// then the reports. Bad usage thus ends the command before a module is read or a report written.
int check(const Parsed& p) {
  if (const std::string* id = p.value("--explain")) return explain(*id);
  if (p.has("--list")) return list_checks(p.has("--json"));
  // Stands after --explain and --list because those two need no operand. With --allow-empty an
  // empty list goes on, and the reports asked for are still written, with no modules in them.
  if (p.operands.empty() && !p.has("--allow-empty")) throw UsageError("check needs at least one module file or folder");
  host::Severity fail_on = host::Severity::Warning;
  if (const std::string* level = p.value("--fail-on")) {
    auto s = host::parse_severity(*level);
    if (!s) throw UsageError("--fail-on takes error, warning or note, not '" + *level + "'");
    fail_on = *s;
  }
  const bool json = p.has("--json"), run = p.has("--run");
  // An empty string means that the report was not asked for; the tests further down rely on that.
  const std::string junit = p.has("--junit") ? *p.value("--junit") : "", sarif = p.has("--sarif") ? *p.value("--sarif") : "";
  // Standard output holds one report alone; the text lines then go to standard error.
  if (int(json) + int(junit == "-") + int(sarif == "-") > 1)
    throw UsageError("--json, --junit - and --sarif - each take standard output; give one of them, and the others files");
  refuse_overwriting(junit, "--junit", sarif, "the SARIF report (--sarif)");
  const unsigned timeout = timeout_of(p);
  const std::vector<std::string> gauge_dirs = gauge_folders(p);
  const std::vector<std::string> files = files_named(p);
  for (const std::string& f : files) {
    refuse_overwriting(junit, "--junit", f, "a file it checks");
    refuse_overwriting(sarif, "--sarif", f, "a file it checks");
  }
  // With --junit - or --sarif - the text lines move to standard error, so that standard output can
  // be parsed as one document. With --json they are not printed at all.
  FILE* text = junit == "-" || sarif == "-" ? stderr : stdout;

  std::vector<host::FileReport> reports;
  for (const std::string& file : files) {
    if (host::is_panel_config_path(file)) {
      // One configuration file can yield several reports, so reports may hold more entries than
      // files.
      for (host::FileReport& r : check_panel_file(file, gauge_dirs)) {
        // Printing has to come before the move on the next line, which leaves r without its
        // contents.
        if (!json) std::fputs(host::check_text(r).c_str(), r.readable ? text : stderr);
        reports.push_back(std::move(r));
      }
      continue;
    }
    host::FileReport r;
    r.file = file;
    std::vector<uint8_t> bytes;
    // A file that can't be read doesn't stop the loop: its report, carrying the error, still
    // counts in the output and the exit status.
    if (!read_file(file, bytes, r.error)) {
      r.readable = false;
    } else {
      r.findings = host::check_module_file(bytes);
      // A module with even one finding whose id starts with "pe." is not run, whatever that
      // finding's severity. Findings from the run follow those from reading the file.
      if (run && std::none_of(r.findings.begin(), r.findings.end(), is_pe_finding))
        for (host::Finding& f : run_in_child(file, timeout)) r.findings.push_back(std::move(f));
    }
    if (!json) std::fputs(host::check_text(r).c_str(), r.readable ? text : stderr);
    reports.push_back(std::move(r));
  }
  if (json) std::fputs(host::check_json(reports, fail_on).c_str(), stdout);
  if (!junit.empty()) write_report(junit, host::check_junit(reports, fail_on, run), "the JUnit report");
  // Works on a copy, so the full paths appear in the SARIF report alone.
  if (!sarif.empty()) {
    // Named by full path, relative to the current folder where they lie under it.
    std::vector<host::FileReport> located = reports;
    for (host::FileReport& r : located) r.file = full_path_of(r.file);
    write_report(sarif, host::check_sarif(located, {ZEL_VERSION, panel_checks(), full_path_of(".")}), "the SARIF report");
  }
  return host::check_exit_status(reports, fail_on);
}

// check and files_named look these options up by their spelling, so a renamed option must change
// there too. The default named for --fail-on repeats the starting value of fail_on in check.
const Option kOptions[] = {
    {"--fail-on", "LEVEL", "the least severity that fails the check: error, warning (the default) or note"},
    {"--json", nullptr, "print JSON (schema gaugehost-check/2) in place of text; with --list, the checks as JSON"},
    {"--junit", "OUT.xml", "also write a JUnit report, one test case per module (- for standard output)"},
    {"--sarif", "OUT.sarif", "also write a SARIF 2.1.0 report, the format code-scanning tools read (- for "
                             "standard output)"},
    {"--run", nullptr, "also run each module, in a child process, under the host's checks"},
    {"--timeout", "SECONDS", "how long --run lets one module run (default 20)", false, "--run"},
    {"--explain", "ID", "say what a finding means and why the host cares"},
    {"--list", nullptr, "list every finding check knows"},
    {"--allow-empty", nullptr, "let a folder without a .gau file, or a pattern that matches nothing, pass"},
    kPanelOptions[0],
};

}  // namespace

const CommandSpec check_spec{
    "check", "FILE.gau|FOLDER|PANEL.cfg...",
    "reads each module file, without running it, and reports what is not as the host and the Windows 95/98 "
    "loader need it: one line per finding, with its id, severity (error, warning, note) and place. A folder stands "
    "for every .gau file in it, a pattern such as 'dist/*.gau' for the files it matches; a panel configuration file "
    "is checked itself, with every module it lists.",
    kOptions, check, false, false, 0, static_cast<size_t>(-1)};

}  // namespace zel::cli
