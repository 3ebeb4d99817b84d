// What `gaugehost check` and `gaugehost inspect` print: text for people, JSON for programs, and
// JUnit XML for CI. Both JSON forms carry a versioned schema name; a later version adds fields
// and keeps every field of the one before.
//
// gaugehost-inspect/1: {schema, file, pe{...}, linkage, import_table, gauge_header, elements[],
//   mouse_list, resources[], walk_findings}. Records appear with their fields named as the
//   records name them; addresses and ids are plain numbers (at the module's preferred base);
//   a double that is not finite is the string "NaN", "Infinity" or "-Infinity". Where this set
//   names a number, its name stands beside it: token_name, event_name, help_name.
// gaugehost-check/2: {schema, fail_on, exit_status, files[{file, readable, error?, findings[{id,
//   severity, title, record, address, offset, field, file_offset, line, message}], counts{error,
//   warning, note}}]}; address, file_offset and line (of a panel file's finding) are null where
//   there is none. Version 1 had no line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checks.h"
#include "json.h"
#include "pe_image.h"
#include "record_walker.h"

namespace zel::host {

// --- inspect --------------------------------------------------------------------------------

// The records of a module file as `inspect` shows them. Throws FormatError where the file is
// not a PE module the reader can follow at all.
Json inspect_module(const std::string& file_name, std::span<const uint8_t> file);

// --- check ----------------------------------------------------------------------------------

struct FileReport {
  std::string file;
  bool readable = true;  // false: the file could not be read; `error` says why
  std::string error;
  std::vector<Finding> findings;
};

// 0 when no finding of any file is at or above `fail_on`, 1 when one is, 5 when a file could not be read.
int check_exit_status(const std::vector<FileReport>& reports, Severity fail_on);
// One line per finding, then a line that counts them.
std::string check_text(const FileReport& report);
std::string check_json(const std::vector<FileReport>& reports, Severity fail_on);
// JUnit XML: one test case for each module, failing with its findings at or above fail_on and
// keeping those below as its output.
std::string check_junit(const std::vector<FileReport>& reports, Severity fail_on, bool ran);
// SARIF 2.1.0, the format code-scanning tools read: every check (the module checks and
// more_rules) as a rule, every finding as a result at its file, with its line (a panel file's)
// or byte offset where it has one. Each report's file is its absolute path; a file under `root`
// is named relative to it, as uriBaseId SRCROOT.
struct SarifRun {
  std::string version;                    // gaugehost's
  std::span<const CheckInfo> more_rules;  // the panel checks
  std::string root;                       // an absolute folder; empty: every URI absolute
};
std::string check_sarif(const std::vector<FileReport>& reports, const SarifRun& run);
// What `check --list --json` prints: every check, of modules and of panel files (schema
// gaugehost-checks/1: {schema, checks[{id, severity, file, title, explanation}]}).
std::string checks_json(std::span<const CheckInfo> panel_checks);
// `s` with control bytes (C0, DEL and C1) and bytes beyond ASCII written as \xNN; with
// keep_utf8, the well-formed UTF-8 characters that are not controls are kept.
std::string printable(const std::string& s, bool keep_utf8);
// The same for text of several lines, keeping its line ends: what gaugehost prints of any text
// that may hold bytes from a file (a panel line, an export name, a path).
std::string printable_lines(const std::string& s);
// What `check --explain ID` prints.
std::string explain(const CheckInfo& check);

}  // namespace zel::host
