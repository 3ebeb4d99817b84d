// What `gaugehost check` finds in a module file, and the table of every finding it can give.
//
// The checks read the file itself, through PeImage and the record walker, and never run the
// module's code. Each finding names its check by a stable id, carries the check's severity, and
// says where it is: the record, its address at the module's preferred base, the byte offset and
// name of the field, and the offset in the file where there is one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel::host {

enum class Severity { Note = 0, Warning = 1, Error = 2 };
const char* severity_name(Severity s);
std::optional<Severity> parse_severity(std::string_view name);

// One entry of the table: what a finding means and why the host cares.
struct CheckInfo {
  const char* id;
  Severity severity;
  const char* title;
  const char* explanation;
};

// Every check, in the order they are listed by `check --explain`.
std::span<const CheckInfo> all_checks();
// The entry of `id`; throws std::invalid_argument naming the id where it is not in the table,
// so that a finding of an unknown check fails where it is made. For ids a user typed, ask
// is_check first.
const CheckInfo* find_check(std::string_view id);
bool is_check(std::string_view id);

// Where a finding is.
struct Place {
  // Positional, as {record, address, offset, field, file_offset}; the line is set on its own.
  Place(std::string record = {}, std::optional<uint32_t> address = {}, uint32_t offset = 0, std::string field = {},
        std::optional<uint64_t> file_offset = {}, std::optional<int> line = {})
      : record(std::move(record)), address(address), offset(offset), field(std::move(field)), file_offset(file_offset),
        line(line) {}
  std::string record;               // "IconElement (child 1)", "optional header", "MouseRect 5"
  std::optional<uint32_t> address;  // of the record, at the module's preferred base
  uint32_t offset;                  // byte offset of the field in the record
  std::string field;                // the field's name, as the record names it
  std::optional<uint64_t> file_offset;
  std::optional<int> line;          // of a text file (a panel file), counted from 1
};

struct Finding {
  const CheckInfo* check;
  Place where;
  std::string message;
};

// Collects findings. A check that fires over and over (a broken list of a thousand entries)
// gives its first kMaxPerCheck findings and then one that counts the rest.
class Findings {
 public:
  static constexpr size_t kMaxPerCheck = 20;
  // `id` must be in the table.
  void add(std::string_view id, Place where, std::string message);
  // Adds the closing "N more" findings; call once, when every check has run.
  void finish();
  const std::vector<Finding>& list() const { return list_; }
  bool has(std::string_view id) const;

 private:
  std::vector<Finding> list_;
  std::vector<std::pair<const CheckInfo*, size_t>> counts_;
};

struct CheckOptions {
  // The disassembly of the module's code; off only where a caller wants the records alone.
  bool scan_code = true;
  // The gauge of Linkage's list whose records are walked: the first unless told.
  size_t gauge = 0;
};

// The largest file the checker reads: far above any gauge module (a few hundred kilobytes). A
// caller that reads a file for the checks needs no more than kMaxModuleFileSize + 1 bytes of
// it, whatever it is (a device, a sparse file).
inline constexpr size_t kMaxModuleFileSize = 64u << 20;

// Runs every check that reads the file. Never throws for anything in the file: what cannot be
// read becomes a finding, a file above kMaxModuleFileSize or one that exhausts memory a
// pe.too-large finding.
std::vector<Finding> check_module_file(std::span<const uint8_t> file, CheckOptions options = {});

// The findings that make following the module's records unsafe for a host that has loaded it:
// a record or list outside the image or without its end, a record the host writes into in
// read-only memory, an element tree that is not one background with its children, a mouse
// list it cannot walk, a file that is not a module the reader can follow. Empty for a module
// the host can run; the findings that do not stop a host (versions, pictures, code, the rules
// of the 1998 loader) are left out.
std::vector<Finding> unsafe_to_follow(std::span<const uint8_t> file, size_t gauge = 0);

// The worst severity among the findings, or nothing for none.
std::optional<Severity> worst(const std::vector<Finding>& findings);

}  // namespace zel::host
