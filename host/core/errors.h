#pragma once

#include <stdexcept>
#include <string>

namespace zel::host {

// A module file, or a record in it, is not what the host can use. The message says what was
// being read and where.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string hex(uint64_t v);

}  // namespace zel::host
