// gaugehost check: validates module files against the host's contract by reading them, and with
// --run by running them in a child process.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "checks.h"
#include "commands.h"
#include "module_report.h"

namespace zel::cli {
namespace {

constexpr unsigned kDefaultTimeout = 20;  // seconds for one module under --run

bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "no such file, or it cannot be opened";
    return false;
  }
  // No more than a module can be: a larger file gets its finding from the checks unread.
  char buf[1 << 16];
  out.clear();
  while (in && out.size() <= host::kMaxModuleFileSize) out.insert(out.end(), buf, buf + in.read(buf, sizeof buf).gcount());
  if (in.bad()) {
    error = "reading it failed";
    return false;
  }
  return true;
}

bool is_pe_finding(const host::Finding& f) { return std::string_view(f.check->id).substr(0, 3) == "pe."; }

int list_checks() {
  for (const host::CheckInfo& c : host::all_checks())
    std::printf("%-26s %-8s %s\n", c.id, host::severity_name(c.severity), c.title);
  return 0;
}

}  // namespace

int check_command(const Args& args) {
  std::vector<std::string> files;
  host::Severity fail_on = host::Severity::Warning;
  bool json = false, run = false;
  std::string junit;
  unsigned timeout = kDefaultTimeout;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](const char* opt) -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(std::string(opt) + " needs a value");
      return args[++i];
    };
    if (a == "--explain") {
      const std::string& id = next("--explain");
      if (!host::is_check(id)) throw UsageError("there is no finding '" + id + "' ('gaugehost check --list' lists them)");
      std::fputs(host::explain(*host::find_check(id)).c_str(), stdout);
      return 0;
    } else if (a == "--list") {
      return list_checks();
    } else if (a == "--fail-on") {
      const std::string& level = next("--fail-on");
      auto s = host::parse_severity(level);
      if (!s) throw UsageError("--fail-on takes error, warning or note, not '" + level + "'");
      fail_on = *s;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--junit") {
      junit = next("--junit");
    } else if (a == "--run") {
      run = true;
    } else if (a == "--timeout") {
      const long t = parse_int(next("--timeout"), "--timeout");
      if (t < 1 || t > 3600) throw UsageError("--timeout takes seconds from 1 to 3600");
      timeout = static_cast<unsigned>(t);
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option '" + a + "'");
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) throw UsageError("check needs at least one module file");

  std::vector<host::FileReport> reports;
  for (const std::string& file : files) {
    host::FileReport r{file};
    std::vector<uint8_t> bytes;
    if (!read_file(file, bytes, r.error)) {
      r.readable = false;
    } else {
      r.findings = host::check_module_file(bytes);
      if (run && std::none_of(r.findings.begin(), r.findings.end(), is_pe_finding))
        for (host::Finding& f : run_in_child(file, timeout)) r.findings.push_back(std::move(f));
    }
    if (!json) std::fputs(host::check_text(r).c_str(), r.readable ? stdout : stderr);
    reports.push_back(std::move(r));
  }
  if (json) std::fputs(host::check_json(reports, fail_on).c_str(), stdout);
  if (!junit.empty()) {
    std::ofstream out(junit, std::ios::binary);
    out << host::check_junit(reports, fail_on, run);
    if (!out) {
      std::fprintf(stderr, "gaugehost: cannot write '%s'\n", junit.c_str());
      return 2;
    }
  }
  return host::check_exit_status(reports, fail_on);
}

}  // namespace zel::cli
