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
#include "pe_image.h"
#include "record_walker.h"

namespace zel::host {

// A JSON value that keeps its object's keys in insertion order. `hex` marks a number that the
// text form shows in hexadecimal.
struct Json {
  enum Kind { Null, Bool, Int, Real, String, Array, Object } kind = Null;
  bool b = false, hex = false;
  int64_t i = 0;
  double d = 0;
  std::string s;
  std::vector<Json> items;                 // of an array
  std::vector<std::string> keys;           // of an object, in order
  std::vector<Json> values;                // of an object, one for each key

  static Json of(Kind k) {
    Json j;
    j.kind = k;
    return j;
  }
  static Json number(int64_t v) {
    Json j = of(Int);
    j.i = v;
    return j;
  }
  static Json hex_number(uint64_t v) {
    Json j = number(static_cast<int64_t>(v));
    j.hex = true;
    return j;
  }
  static Json real(double v);
  static Json text(std::string v);
  static Json boolean(bool v) {
    Json j = of(Bool);
    j.b = v;
    return j;
  }
  static Json array() { return of(Array); }
  static Json object() { return of(Object); }
  // The value of `key`; throws std::out_of_range where there is none.
  const Json& at(const std::string& key) const;
  Json& add(Json v) {
    items.push_back(std::move(v));
    return items.back();
  }
  Json& set(std::string key, Json v) {
    keys.push_back(std::move(key));
    values.push_back(std::move(v));
    return values.back();
  }
};

// JSON text, indented by two spaces, with a newline at the end.
std::string to_json(const Json& v);
// The same value as indented "name: value" lines for people.
std::string to_text(const Json& v);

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
// One test suite per file and one test case per check; `ran` includes the checks of --run.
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
