// What `gaugehost check` prints and writes: text, JSON, JUnit and SARIF, and the explanations.
#include "module_report.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "exit_status.h"

namespace zel::host {


int check_exit_status(const std::vector<FileReport>& reports, Severity fail_on) {
  int result = status(Exit::Ok);
  for (const FileReport& r : reports) {
    if (!r.readable) return status(Exit::FileError);  // as for every command
    for (const Finding& f : r.findings)
      if (f.check->severity >= fail_on) result = status(Exit::Findings);
  }
  return result;
}

namespace {

// Joins only the parts that are known. Record R at address 0x1000 with offset 4 and field F gives
// "R at 0x1000, byte 4 (F)". Offset 0 without a field is taken as no offset and left out, and a
// place with nothing known gives an empty string, which callers test for.
std::string where_text(const Place& p) {
  std::string s = p.record;
  if (p.address) s += " at " + hex(*p.address);
  if (!p.field.empty() || p.offset) {
    s += s.empty() ? "" : ", ";
    s += "byte " + std::to_string(p.offset);
    if (!p.field.empty()) s += " (" + p.field + ")";
  }
  if (p.file_offset) s += (s.empty() ? "" : ", ") + std::string("file offset ") + hex(*p.file_offset);
  return s;
}

std::array<size_t, 3> counts(const std::vector<Finding>& findings) {
  std::array<size_t, 3> n{};
  // The severity serves as the index, so n[0] counts notes, n[1] warnings and n[2] errors.
  // Reordering or extending Severity would break this array and the code that reads it.
  for (const Finding& f : findings) ++n[static_cast<int>(f.check->severity)];
  return n;
}

std::string plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// Text as XML character data: UTF-8 kept; a control byte XML cannot hold, or a byte that is not
// part of a UTF-8 character (a name in the module's code page), written as \xNN.
std::string xml(const std::string& s) {
  std::string out;
  for (size_t at = 0; at < s.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (const size_t n = c >= 0x80 ? utf8_sequence(s, at) : 0; n) {
          out.append(s, at, n);
          at += n - 1;
        } else if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x80) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace

std::string printable(const std::string& s, bool keep_utf8) {
  std::string out;
  for (size_t at = 0; at < s.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    // A UTF-8 character is kept, except the C1 controls (U+0080 to U+009F: a terminal takes
    // U+009B as the start of an escape sequence, like ESC [).
    const size_t n = keep_utf8 && c >= 0x80 ? utf8_sequence(s, at) : 0;
    if (n && !(c == 0xc2 && static_cast<unsigned char>(s[at + 1]) < 0xa0)) {
      out.append(s, at, n);
      at += n - 1;
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string printable_lines(const std::string& s) {
  std::string out;
  for (size_t at = 0;;) {
    const size_t nl = s.find('\n', at);
    out += printable(s.substr(at, nl == std::string::npos ? std::string::npos : nl - at), true);
    if (nl == std::string::npos) return out;
    out += '\n';
    at = nl + 1;
  }
}

std::string check_text(const FileReport& r) {
  // The file's name as the user typed it; what the file holds with every control byte (CR, LF,
  // ESC, BEL...) and every byte beyond ASCII escaped, so that each finding is one line.
  const std::string file = printable(r.file, true);
  // An unreadable file gives this one line, with no findings and no totals.
  if (!r.readable) return file + ": cannot be read: " + r.error + "\n";
  std::string out;
  for (const Finding& f : r.findings) {
    out += file + ": " + severity_name(f.check->severity) + " [" + f.check->id + "] ";
    const std::string where = printable(where_text(f.where), false);
    if (!where.empty()) out += where + ": ";
    out += printable(f.message, false) + "\n";
  }
  const auto n = counts(r.findings);
  if (r.findings.empty())
    out += file + ": no findings\n";
  else
    out += file + ": " + plural(n[2], "error") + ", " + plural(n[1], "warning") + ", " + plural(n[0], "note") +
           " (gaugehost check --explain ID says what one means)\n";
  return out;
}

std::string check_json(const std::vector<FileReport>& reports, Severity fail_on) {
  Json root = Json::object();
  root.set("schema", Json::text("gaugehost-check/2"));
  root.set("fail_on", Json::text(severity_name(fail_on)));
  root.set("exit_status", Json::number(check_exit_status(reports, fail_on)));
  Json& files = root.set("files", Json::array());
  for (const FileReport& r : reports) {
    Json& o = files.add(Json::object());
    o.set("file", Json::text(r.file));
    o.set("readable", Json::boolean(r.readable));
    if (!r.readable) o.set("error", Json::text(r.error));
    Json& list = o.set("findings", Json::array());
    for (const Finding& f : r.findings) {
      Json& j = list.add(Json::object());
      j.set("id", Json::text(f.check->id));
      j.set("severity", Json::text(severity_name(f.check->severity)));
      j.set("title", Json::text(f.check->title));
      j.set("record", Json::text(f.where.record));
      j.set("address", f.where.address ? Json::number(*f.where.address) : Json{});
      j.set("offset", Json::number(f.where.offset));
      j.set("field", Json::text(f.where.field));
      j.set("file_offset", f.where.file_offset ? Json::number(static_cast<int64_t>(*f.where.file_offset)) : Json{});
      j.set("line", f.where.line ? Json::number(*f.where.line) : Json{});
      j.set("message", Json::text(f.message));
    }
    const auto n = counts(r.findings);
    Json& c = o.set("counts", Json::object());
    c.set("error", Json::number(static_cast<int64_t>(n[2])));
    c.set("warning", Json::number(static_cast<int64_t>(n[1])));
    c.set("note", Json::number(static_cast<int64_t>(n[0])));
  }
  return to_json(root);
}

std::string check_junit(const std::vector<FileReport>& reports, Severity fail_on, bool ran) {
  // One test case for each module: it fails with the findings at or above fail_on, and keeps
  // those below it as its output.
  std::string cases;
  size_t failures = 0, errors = 0;
  const std::string name = ran ? "check --run" : "check";
  for (const FileReport& r : reports) {
    cases += "    <testcase classname=\"" + xml(r.file) + "\" name=\"" + name + "\"";
    if (!r.readable) {
      // JUnit keeps errors and failures apart: a file that could not be read is an error, a module
      // with findings at or above fail_on is a failure.
      ++errors;
      cases += ">\n      <error message=\"cannot be read: " + xml(r.error) + "\"/>\n    </testcase>\n";
      continue;
    }
    std::string failing, below;
    std::array<size_t, 3> n{};
    for (const Finding& f : r.findings) {
      // The line is built raw and passed through xml once, when it goes into its element. Escaping
      // it here as well would turn &lt; into &amp;lt;.
      const std::string line = std::string(severity_name(f.check->severity)) + " [" + f.check->id + "] " +
                               where_text(f.where) + (f.where.record.empty() ? "" : ": ") + f.message + "\n";
      if (f.check->severity >= fail_on) {
        failing += line;
        // Only findings that reach fail_on are counted, so the numbers in the failure message
        // leave out those that go to system-out.
        ++n[static_cast<int>(f.check->severity)];
      } else {
        below += line;
      }
    }
    if (failing.empty() && below.empty()) {
      cases += "/>\n";
      continue;
    }
    cases += ">\n";
    if (!failing.empty()) {
      // This counts modules, not findings: a module with five failing findings adds one.
      ++failures;
      // Some finding has been counted when this runs, so falling through to Note means that notes
      // alone made the module fail.
      const Severity worst = n[2] ? Severity::Error : n[1] ? Severity::Warning : Severity::Note;
      cases += "      <failure type=\"" + std::string(severity_name(worst)) + "\" message=\"" + plural(n[2], "error") +
               ", " + plural(n[1], "warning") + ", " + plural(n[0], "note") + "\">" + xml(failing) + "</failure>\n";
    }
    if (!below.empty()) cases += "      <system-out>" + xml(below) + "</system-out>\n";
    cases += "    </testcase>\n";
  }
  // The totals are known only after the loop, which is why the cases are collected first and the
  // header is put in front. There is one suite, so both elements carry the same numbers.
  const std::string counts_text = "tests=\"" + std::to_string(reports.size()) + "\" failures=\"" +
                                  std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\"";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"gaugehost " + name + "\" " + counts_text +
         ">\n  <testsuite name=\"gaugehost " + name + "\" " + counts_text + ">\n" + cases + "  </testsuite>\n</testsuites>\n";
}

namespace {

// A path as the path of a URI: forward slashes, and every byte outside the unreserved characters
// percent-encoded (a colon too in a relative path, where it would read as a scheme).
std::string uri(const std::string& path, bool absolute = false) {
  std::string out;
  for (unsigned char c : path) {
    if (c == '\\') c = '/';
    if ((std::isalnum(c) && c < 0x80) || (c && std::strchr("-._~/", c)) || (absolute && c == ':')) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

namespace {

bool same_letter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

std::string check_sarif(const std::vector<FileReport>& reports, const SarifRun& run_of) {
  Json root = Json::object();
  root.set("$schema", Json::text("https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json"));
  root.set("version", Json::text("2.1.0"));
  Json& run = root.set("runs", Json::array()).add(Json::object());
  Json& driver = run.set("tool", Json::object()).set("driver", Json::object());
  driver.set("name", Json::text("gaugehost check"));
  driver.set("version", Json::text(run_of.version));
  Json& rules = driver.set("rules", Json::array());
  std::vector<const CheckInfo*> declared;
  for (std::span<const CheckInfo> table : {all_checks(), run_of.more_rules})
    for (const CheckInfo& c : table) {
      declared.push_back(&c);
      Json& rule = rules.add(Json::object());
      rule.set("id", Json::text(c.id));
      rule.set("shortDescription", Json::object()).set("text", Json::text(c.title));
      rule.set("fullDescription", Json::object()).set("text", Json::text(c.explanation));
      rule.set("defaultConfiguration", Json::object()).set("level", Json::text(severity_name(c.severity)));
    }
  // Files under the root folder are named relative to it (SRCROOT), so that a report made in one
  // checkout reads the same in another; a file elsewhere keeps its absolute file: URI.
  std::string base = run_of.root;
  for (char& c : base)
    if (c == '\\') c = '/';
  if (!base.empty() && base.back() != '/') base += '/';
  const auto artifact = [&](Json& location, const std::string& file) {
    std::string path = file;
    for (char& c : path)
      if (c == '\\') c = '/';
    const bool under = !base.empty() && path.size() > base.size() &&
                       std::equal(base.begin(), base.end(), path.begin(), same_letter);
    if (under) {
      location.set("uri", Json::text(uri(path.substr(base.size()))));
      location.set("uriBaseId", Json::text("SRCROOT"));
    } else {
      location.set("uri", Json::text("file://" + std::string(path.starts_with("/") ? "" : "/") + uri(path, true)));
    }
  };
  if (!base.empty())
    run.set("originalUriBaseIds", Json::object())
        .set("SRCROOT", Json::object())
        .set("uri", Json::text("file://" + std::string(base.starts_with("/") ? "" : "/") + uri(base, true)));
  Json& results = run.set("results", Json::array());
  for (const FileReport& r : reports) {
    for (const Finding& f : r.findings) {
      Json& res = results.add(Json::object());
      res.set("ruleId", Json::text(f.check->id));
      const auto rule = std::find(declared.begin(), declared.end(), f.check);
      if (rule == declared.end())
        throw std::invalid_argument(std::string("SARIF report: finding ") + f.check->id + " has no rule");
      res.set("ruleIndex", Json::number(rule - declared.begin()));
      res.set("level", Json::text(severity_name(f.check->severity)));
      const std::string where = where_text(f.where);
      res.set("message", Json::object()).set("text", Json::text((where.empty() ? "" : where + ": ") + f.message));
      Json& physical = res.set("locations", Json::array()).add(Json::object()).set("physicalLocation", Json::object());
      artifact(physical.set("artifactLocation", Json::object()), r.file);
      if (f.where.line) {
        physical.set("region", Json::object()).set("startLine", Json::number(*f.where.line));
      } else if (f.where.file_offset) {
        physical.set("region", Json::object()).set("byteOffset", Json::number(static_cast<int64_t>(*f.where.file_offset)));
      }
    }
  }
  Json& notes = run.set("invocations", Json::array()).add(Json::object());
  bool all_read = true;
  Json& problems = notes.set("toolExecutionNotifications", Json::array());
  for (const FileReport& r : reports) {
    if (r.readable) continue;
    all_read = false;
    Json& n = problems.add(Json::object());
    n.set("level", Json::text("error"));
    n.set("message", Json::object()).set("text", Json::text("cannot be read: " + r.error));
    artifact(n.set("locations", Json::array()).add(Json::object()).set("physicalLocation", Json::object())
                 .set("artifactLocation", Json::object()),
             r.file);
  }
  notes.set("executionSuccessful", Json::boolean(all_read));
  return to_json(root);
}

std::string checks_json(std::span<const CheckInfo> panel_checks) {
  Json root = Json::object();
  root.set("schema", Json::text("gaugehost-checks/1"));
  Json& list = root.set("checks", Json::array());
  for (const auto& [table, of] : {std::pair{all_checks(), "module"}, std::pair{panel_checks, "panel"}})
    for (const CheckInfo& c : table) {
      Json& j = list.add(Json::object());
      j.set("id", Json::text(c.id));
      j.set("severity", Json::text(severity_name(c.severity)));
      j.set("file", Json::text(of));
      j.set("title", Json::text(c.title));
      j.set("explanation", Json::text(c.explanation));
    }
  return to_json(root);
}

std::string explain(const CheckInfo& c) {
  // The explanation, wrapped at 80 columns.
  std::string out = std::string(c.id) + " (" + severity_name(c.severity) + "): " + c.title + "\n\n";
  std::string line;
  std::string_view text = c.explanation;
  while (!text.empty()) {
    // For the last word space is npos, and substr then takes all that is left.
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    // The 1 is the joining space: a line of 74 characters takes a word of 5, which makes 80, but a
    // word of 6 starts a new line. A word longer than 80 is not cut; it gets a line to itself, and
    // the test for an empty line avoids a blank one before it.
    if (!line.empty() && line.size() + 1 + word.size() > 80) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
  }
  // The loop writes a line only when the next word does not fit, so the last one is still pending
  // here.
  return out + line + "\n";
}

}  // namespace zel::host
