// One line of a text file of gaugehost's (the event map, the set's file), read word by word: each
// read names what it expected, and a line that does not have it fails with the file and the line
// (`where`) and what was wrong.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "errors.h"

namespace zel::host {

struct LineReader {
  std::string_view rest;
  std::string where;

  std::string_view word() {
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
      rest = {};
      return {};
    }
    rest.remove_prefix(start);
    const size_t end = std::min(rest.find_first_of(" \t"), rest.size());
    std::string_view w = rest.substr(0, end);
    rest.remove_prefix(end);
    return w;
  }
  [[noreturn]] void fail(const std::string& what) const { throw FormatError(where + ": " + what); }
  uint32_t whole(const char* what) {
    const std::string w(word());
    if (w.empty()) fail(std::string("the line ends where the ") + what + " should be");
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(w.c_str(), &end, 0);
    if (*end || errno || w[0] == '-' || v > 0xffffffffUL) fail(std::string(what) + " '" + w + "' is not a whole number");
    return static_cast<uint32_t>(v);
  }
  double real(const char* what) {
    const std::string w(word());
    if (w.empty()) fail(std::string("the line ends where the ") + what + " should be");
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    if (*end || !std::isfinite(v)) fail(std::string(what) + " '" + w + "' is not a number");
    return v;
  }
  std::string remainder() {
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    std::string s(rest.substr(start));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
  }
};

}  // namespace zel::host
