/*
 * Supplies the text side of the bounds-checked reader: offsets in 0x form for error messages, and
 * zero-terminated strings that are read without leaving the buffer.
 */
#include "bytes.h"

#include <cstdio>

namespace zel::host {

std::string hex(uint64_t v) {
  // The longest result is 0x, 16 digits and the final zero, 19 characters in all.
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string Bytes::cstring(uint64_t off, size_t max_len, const char* what) const {
  if (!has(off, 1)) throw FormatError(std::string(what) + " at offset " + hex(off) + " lies outside the buffer");
  std::string s;
  for (uint64_t i = off; i < data_.size(); ++i) {
    if (data_[i] == 0) return s;
    // The zero byte is tested first, so a string of exactly max_len characters passes if its zero
    // follows directly.
    if (s.size() == max_len) break;
    s.push_back(static_cast<char>(data_[i]));
  }
  throw FormatError(std::string(what) + " at offset " + hex(off) + " has no terminating zero byte within " +
                    std::to_string(max_len) + " characters");
}

}  // namespace zel::host
