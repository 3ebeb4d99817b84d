/*
 * Turns a tree of Json values into JSON text or into indented lines for people, each by a
 * recursive writer that appends to one string and passes the indent down. Both take their leaves
 * from `scalar`, which differs between them only for numbers marked hex. The text writer is a
 * pair: write_text goes through a container, and write_text_value puts a field on one line where
 * it can and otherwise calls write_text again, two columns deeper.
 */
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "errors.h"

namespace zel::host {

// JSON has no number for NaN or the infinities, so these become strings, and a reader must accept
// a string where a real is expected.
Json Json::real(double v) {
  if (std::isnan(v)) return text("NaN");
  if (std::isinf(v)) return text(v > 0 ? "Infinity" : "-Infinity");
  Json j = of(Real);
  j.d = v;
  return j;
}

// A linear search that finds the first match. `set` appends without looking for the key, so a key
// set twice is written twice, but only its first value is found here.
const Json& Json::at(const std::string& key) const {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return values[i];
  throw std::out_of_range("no field " + key);
}

size_t utf8_sequence(std::string_view s, size_t at) {
  // Past the end this gives 0, which lies outside every range tested below, so a cut sequence
  // fails without a length check of its own.
  const auto byte = [&](size_t i) { return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) : 0u; };
  const unsigned c = byte(0);
  size_t n;
  unsigned low = 0x80, high = 0xbf;  // the range of the second byte
  // The lead byte sets the length, and for four leads a tighter range for the second byte. That
  // shuts out overlong forms, surrogates and values above U+10FFFF: ED A0 80 would be U+D800, and
  // fails because 0xa0 is above 0x9f.
  if (c >= 0xc2 && c <= 0xdf) n = 2;
  else if (c >= 0xe0 && c <= 0xef) n = 3, low = c == 0xe0 ? 0xa0 : 0x80, high = c == 0xed ? 0x9f : 0xbf;
  else if (c >= 0xf0 && c <= 0xf4) n = 4, low = c == 0xf0 ? 0x90 : 0x80, high = c == 0xf4 ? 0x8f : 0xbf;
  else return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < n; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return n;
}

Json Json::text(std::string v) {
  Json j = of(String);
  j.s = std::move(v);
  return j;
}

namespace {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (size_t at = 0; at < s.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (const size_t n = c >= 0x80 ? utf8_sequence(s, at) : 0; n) {
          out.append(s, at, n);
          at += n - 1;
        } else if (c < 0x20 || c >= 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string scalar(const Json& v, bool for_text) {
  switch (v.kind) {
    case Json::Null: return "null";
    case Json::Bool: return v.b ? "true" : "false";
    case Json::Int:
      // Zero, and a value so large that it turned negative in int64_t, are shown in decimal.
      if (for_text && v.hex && v.i > 0) return hex(static_cast<uint64_t>(v.i));
      return std::to_string(v.i);
    case Json::Real: {
      char buf[32];
      // to_chars gives the shortest digits that read back as the same double, whatever the locale.
      // It writes no NUL, so the string is cut at r.ptr.
      auto r = std::to_chars(buf, buf + sizeof buf, v.d);
      return std::string(buf, r.ptr);
    }
    case Json::String: return quoted(v.s);
    default: return "";
  }
}

bool is_scalar(const Json& v) { return v.kind != Json::Array && v.kind != Json::Object; }
// Decides what may go on one line. An object may hold arrays of scalars, but no object: {kind: 1,
// box: [1, 2, 3, 4]} passes, while an object inside an object or an array does not.
bool all_scalar(const Json& v) {
  for (auto& i : v.items)
    if (!is_scalar(i)) return false;
  for (const Json& f : v.values)
    if (!is_scalar(f) && !(f.kind == Json::Array && all_scalar(f))) return false;
  return true;
}

// The caller has already written the indent or the key, so the first line gets no padding;
// `indent` serves the lines after it and the closing bracket.
void write_json(std::string& out, const Json& v, int indent) {
  const std::string pad(indent + 2, ' '), end_pad(indent, ' ');
  if (v.kind == Json::Array) {
    if (v.items.empty()) {
      out += "[]";
      return;
    }
    if (all_scalar(v)) {
      out += "[";
      for (size_t i = 0; i < v.items.size(); ++i) out += (i ? ", " : "") + scalar(v.items[i], false);
      out += "]";
      return;
    }
    out += "[\n";
    for (size_t i = 0; i < v.items.size(); ++i) {
      out += pad;
      write_json(out, v.items[i], indent + 2);
      out += i + 1 < v.items.size() ? ",\n" : "\n";
    }
    out += end_pad + "]";
  } else if (v.kind == Json::Object) {
    if (v.keys.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    for (size_t i = 0; i < v.keys.size(); ++i) {
      out += pad + quoted(v.keys[i]) + ": ";
      write_json(out, v.values[i], indent + 2);
      out += i + 1 < v.keys.size() ? ",\n" : "\n";
    }
    out += end_pad + "}";
  } else {
    out += scalar(v, false);
  }
}

// One line: "a: 1, b: [1, 2]" for an object of scalars, "[1, 2]" for an array of them.
std::string one_line(const Json& v) {
  std::string out;
  if (v.kind == Json::Array) {
    out = "[";
    for (size_t i = 0; i < v.items.size(); ++i) out += (i ? ", " : "") + scalar(v.items[i], true);
    return out + "]";
  }
  for (size_t i = 0; i < v.keys.size(); ++i)
    out += (i ? ", " : "") + v.keys[i] + ": " + (is_scalar(v.values[i]) ? scalar(v.values[i], true) : one_line(v.values[i]));
  return out;
}

constexpr size_t kLineWidth = 150;

// Declared ahead because it and write_text_value call each other.
void write_text(std::string& out, const Json& v, int indent);

void write_text_value(std::string& out, const std::string& key, const Json& v, int indent) {
  const std::string pad(indent, ' ');
  if (is_scalar(v)) {
    out += pad + key + ": " + scalar(v, true) + "\n";
  } else if ((v.kind == Json::Array && all_scalar(v)) ||
             (v.kind == Json::Object && all_scalar(v) && one_line(v).size() + indent + key.size() < kLineWidth)) {
    out += pad + key + ": " + (v.kind == Json::Object ? "{" + one_line(v) + "}" : one_line(v)) + "\n";
  } else {
    out += pad + key + ":" + (v.kind == Json::Array && v.items.empty() ? " []" : "") + "\n";
    write_text(out, v, indent + 2);
  }
}

void write_text(std::string& out, const Json& v, int indent) {
  const std::string pad(indent, ' ');
  if (v.kind == Json::Object) {
    for (size_t i = 0; i < v.keys.size(); ++i) write_text_value(out, v.keys[i], v.values[i], indent);
  } else if (v.kind == Json::Array) {
    // The entries of a list are all on one line each, or all spread over lines.
    bool inline_all = true;
    // One entry that is nested or too wide spreads the whole list. The 2 is for the "- " in front:
    // at indent 4, an entry of 144 characters just fits the 150.
    for (const Json& item : v.items)
      inline_all = inline_all && item.kind == Json::Object && all_scalar(item) && one_line(item).size() + indent + 2 <= kLineWidth;
    for (const Json& item : v.items) {
      if (inline_all) {
        out += pad + "- " + one_line(item) + "\n";
      } else if (item.kind == Json::Object) {
        std::string inner;
        write_text(inner, item, indent + 2);
        // The entry was written two columns deeper, so its first line has two spaces to give up at
        // `indent`: at indent 2, "    kind: 1" becomes "  - kind: 1", and the later lines already
        // align with it.
        inner.replace(indent, 2, "- ");  // the first field's line opens the entry
        out += inner;
      } else {
        out += pad + "- " + (is_scalar(item) ? scalar(item, true) : one_line(item)) + "\n";
      }
    }
  }
}

}  // namespace

std::string to_json(const Json& v) {
  std::string out;
  write_json(out, v, 0);
  return out + "\n";
}

// `v` should be an object or an array; write_text adds nothing for a scalar at the top.
std::string to_text(const Json& v) {
  std::string out;
  write_text(out, v, 0);
  return out;
}

}  // namespace zel::host
