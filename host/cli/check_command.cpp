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

// Gates --run: a file with any finding whose id starts with "pe." is not run. For an id shorter
// than three characters substr takes what there is, so the comparison is simply false.
bool is_pe_finding(const host::Finding& f) { return std::string_view(f.check->id).substr(0, 3) == "pe."; }

int list_checks() {
  for (const host::CheckInfo& c : host::all_checks())
    std::printf("%-26s %-8s %s\n", c.id, host::severity_name(c.severity), c.title);
  for (const host::CheckInfo& c : panel_checks())
    std::printf("%-26s %-8s %s\n", c.id, host::severity_name(c.severity), c.title);
  return 0;
}

int check(const Parsed& p) {
  // --explain and --list are answered before the operands are looked at, because neither needs a
  // file. With both given, --explain wins.
  if (const std::string* id = p.value("--explain")) {
    // find_check is asked only for an id that is_check accepts. The panel table is searched next
    // and fills c only while it is still null, so the host's entry wins if both tables hold the
    // id.
    const host::CheckInfo* c = host::is_check(*id) ? host::find_check(*id) : nullptr;
    for (const host::CheckInfo& pc : panel_checks())
      if (!c && *id == pc.id) c = &pc;
    if (!c) throw UsageError("there is no finding '" + *id + "' ('gaugehost check --list' lists them)");
    std::fputs(host::explain(*c).c_str(), stdout);
    return 0;
  }
  if (p.has("--list")) return list_checks();
  if (p.operands.empty()) throw UsageError("check needs at least one module file or folder");
  // A folder stands for every .gau file in it.
  std::vector<std::string> files;
  // Operands keep their order and a folder's files take its place, sorted by name. Duplicates
  // stay: a.gau named on its own and found again in its folder is checked and reported twice.
  for (const std::string& f : p.operands) {
    if (!is_folder(f)) {
      files.push_back(f);
      continue;
    }
    const std::vector<std::string> in = gauge_files_in(f);
    // An empty folder is only a warning, on stderr so that it can't mix with JSON on stdout; the
    // other operands are still checked.
    if (in.empty()) std::fprintf(stderr, "gaugehost: warning: the directory '%s' holds no .gau file\n", f.c_str());
    files.insert(files.end(), in.begin(), in.end());
  }
  host::Severity fail_on = host::Severity::Warning;
  if (const std::string* level = p.value("--fail-on")) {
    auto s = host::parse_severity(*level);
    if (!s) throw UsageError("--fail-on takes error, warning or note, not '" + *level + "'");
    fail_on = *s;
  }
  const bool json = p.has("--json"), run = p.has("--run");
  const unsigned timeout = timeout_of(p);
  const std::vector<std::string> gauge_dirs = p.values("--gauges");

  std::vector<host::FileReport> reports;
  for (const std::string& file : files) {
    // A panel file gives several reports, so it has a loop of its own. Neither run nor timeout is
    // handed on, so --run acts only on modules that are operands or come from a folder operand.
    if (host::is_panel_config_path(file)) {
      for (host::FileReport& r : check_panel_file(file, gauge_dirs)) {
        // Printed before the move below, which leaves r without its contents.
        if (!json) std::fputs(host::check_text(r).c_str(), r.readable ? stdout : stderr);
        reports.push_back(std::move(r));
      }
      continue;
    }
    host::FileReport r;
    r.file = file;
    std::vector<uint8_t> bytes;
    // A file that can't be read still gets a report, carrying the reason in r.error, and the loop
    // goes on to the next file.
    if (!read_file(file, bytes, r.error)) {
      r.readable = false;
    } else {
      r.findings = host::check_module_file(bytes);
      // The child's findings are appended after those from reading the file, so one report holds
      // both.
      if (run && std::none_of(r.findings.begin(), r.findings.end(), is_pe_finding))
        for (host::Finding& f : run_in_child(file, timeout)) r.findings.push_back(std::move(f));
    }
    if (!json) std::fputs(host::check_text(r).c_str(), r.readable ? stdout : stderr);
    reports.push_back(std::move(r));
  }
  // JSON waits until all the reports are in, as it is written in one piece; text goes out file by
  // file.
  if (json) std::fputs(host::check_json(reports, fail_on).c_str(), stdout);
  if (const std::string* junit = p.value("--junit")) {
    const std::string xml = host::check_junit(reports, fail_on, run);
    // A failed write throws, so the SARIF report below is then not written and the check's own
    // exit status is not returned.
    write_file_or_throw(*junit, std::vector<uint8_t>(xml.begin(), xml.end()), "the JUnit report");
  }
  if (const std::string* sarif = p.value("--sarif")) {
    const std::string text = host::check_sarif(reports, ZEL_VERSION);
    write_file_or_throw(*sarif, std::vector<uint8_t>(text.begin(), text.end()), "the SARIF report");
  }
  // The same fail_on goes to the JSON, the JUnit report and the exit status, so that they judge by
  // one threshold.
  return host::check_exit_status(reports, fail_on);
}

const Option kOptions[] = {
    {"--fail-on", "LEVEL", "the least severity that fails the check: error, warning (the default) or note"},
    {"--json", nullptr, "print JSON (schema gaugehost-check/1) in place of text"},
    {"--junit", "OUT.xml", "also write a JUnit report, one test case per module"},
    {"--sarif", "OUT.sarif", "also write a SARIF report, the format code-scanning tools read"},
    {"--run", nullptr, "also run each module, in a child process, under the host's checks"},
    {"--timeout", "SECONDS", "how long --run lets one module run (default 20)", false, "--run"},
    {"--explain", "ID", "say what a finding means and why the host cares"},
    {"--list", nullptr, "list every finding check knows"},
    kPanelOptions[0],
};

}  // namespace

const CommandSpec check_spec{
    "check", "FILE.gau|FOLDER|PANEL.cfg...",
    "reads each module file, without running it, and reports what is not as the host and the Windows 95/98 "
    "loader need it: one line per finding, with its id, severity (error, warning, note) and place. A folder stands "
    "for every .gau file in it; a panel configuration file is checked itself, with every module it lists.",
    kOptions, check, false, false, 0, static_cast<size_t>(-1)};

}  // namespace zel::cli
