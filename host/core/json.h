// A JSON value with its keys in order, written as JSON for programs and as indented text for
// people: what inspect and check print.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The length of the well-formed UTF-8 sequence of a character beyond ASCII that starts at
// s[at] (2 to 4 bytes), or 0 where the bytes there are not one (a lone continuation byte, an
// overlong form, a surrogate, a cut sequence).
size_t utf8_sequence(std::string_view s, size_t at);

// JSON text, indented by two spaces, with a newline at the end. Strings are written as UTF-8;
// a byte that is not part of a UTF-8 character (a name in a module's own code page) is written
// as the Latin-1 character it would be, \u00NN.
std::string to_json(const Json& v);
// The same value as indented "name: value" lines for people.
std::string to_text(const Json& v);

}  // namespace zel::host
