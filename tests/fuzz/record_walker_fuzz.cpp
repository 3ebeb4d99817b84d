// Arbitrary bytes as a module file, through everything `gaugehost check` and `inspect` do with
// one: the header checks, the PE reader, the record walker, the picture, version and code checks,
// every report format, and the validator the runner calls before it follows a module's records. Any crash, leak, undefined behaviour or input that hangs is a fault.
#include <cstddef>
#include <cstdint>
#include <span>

#include "checks.h"
#include "errors.h"
#include "module_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel::host;
  const std::span<const uint8_t> file(data, size);
  FileReport report{"fuzz.gau"};
  report.findings = check_module_file(file);
  (void)unsafe_to_follow(file);
  (void)check_text(report);
  (void)check_json({report}, Severity::Note);
  (void)check_junit({report}, Severity::Note, false);
  try {
    const Json module = inspect_module("fuzz.gau", file);
    (void)to_json(module);
    (void)to_text(module);
  } catch (const FormatError&) {
    // Not a PE module the reader can follow: inspect says so and shows nothing.
  }
  return 0;
}
