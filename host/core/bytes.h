// Bounds-checked reading of little-endian values from a byte buffer. Every offset read from a
// file passes through here; overflow of offset + size is caught before the comparison.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "errors.h"

namespace zel::host {

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::span<const uint8_t> data) : data_(data) {}

  size_t size() const { return data_.size(); }
  bool has(uint64_t offset, uint64_t n) const { return offset <= data_.size() && n <= data_.size() - offset; }

  // Throws FormatError naming `what` when the n bytes at offset are not all inside.
  std::span<const uint8_t> slice(uint64_t offset, uint64_t n, const char* what) const {
    if (!has(offset, n))
      throw FormatError(std::string(what) + " at offset " + hex(offset) + " (" + std::to_string(n) +
                        " bytes) lies outside the " + std::to_string(data_.size()) + "-byte buffer");
    return data_.subspan(static_cast<size_t>(offset), static_cast<size_t>(n));
  }
  uint8_t u8(uint64_t off, const char* what) const { return slice(off, 1, what)[0]; }
  uint16_t u16(uint64_t off, const char* what) const {
    auto s = slice(off, 2, what);
    return static_cast<uint16_t>(s[0] | s[1] << 8);
  }
  uint32_t u32(uint64_t off, const char* what) const {
    auto s = slice(off, 4, what);
    return s[0] | s[1] << 8 | s[2] << 16 | static_cast<uint32_t>(s[3]) << 24;
  }
  // A trivially copyable record, byte for byte (records are little-endian, as is every host).
  template <class T>
  T record(uint64_t off, const char* what) const {
    T out;
    std::memcpy(&out, slice(off, sizeof(T), what).data(), sizeof(T));
    return out;
  }
  // A zero-terminated string of at most max_len characters.
  std::string cstring(uint64_t off, size_t max_len, const char* what) const;

 private:
  std::span<const uint8_t> data_;
};

}  // namespace zel::host
