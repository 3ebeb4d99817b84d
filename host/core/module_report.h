// What `gaugehost check` and `gaugehost inspect` print: text for people, JSON for programs, and
// JUnit XML for CI. Both JSON forms carry a versioned schema name; a later version adds fields
// and keeps every field of the one before.
//
// gaugehost-inspect/1: {schema, file, pe{...}, linkage, import_table, gauge_header, elements[],
//   mouse_list, resources[], walk_findings}. Records appear with their fields named as the
//   records name them; addresses and ids are plain numbers (at the module's preferred base);
//   a double that is not finite is the string "NaN", "Infinity" or "-Infinity". Where this set
//   names a number, its name stands beside it: token_name, event_name, help_name.
// gaugehost-check/1: {schema, fail_on, exit_status, files[{file, readable, error?, findings[{id,
//   severity, title, record, address, offset, field, file_offset, message}], counts{error,
//   warning, note}}]}; address and file_offset are null where there is none.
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
// SARIF 2.1.0, the format code-scanning tools read: every check as a rule, every finding as a
// result at its file (and byte offset, where it has one).
std::string check_sarif(const std::vector<FileReport>& reports, const std::string& version);
// `s` with control bytes (and, unless keep_utf8, bytes beyond ASCII) written as \xNN.
std::string printable(const std::string& s, bool keep_utf8);
// What `check --explain ID` prints.
std::string explain(const CheckInfo& check);

}  // namespace zel::host
