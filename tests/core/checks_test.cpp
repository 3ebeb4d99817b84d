// `gaugehost check` and `inspect` over module files made byte by byte: the well-formed one is
// clean, each module of the broken corpus gives its finding and exit status, and the walker, the
// code scan and the report formats each do their part.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>

#include "broken_modules.h"
#include "checks.h"
#include "code_scan.h"
#include "module_builder.h"
#include "module_report.h"
#include "panel_services.h"
#include "record_walker.h"

namespace zel::host {
namespace {

using test::build_module;
using test::ModuleOptions;
using test::SyntheticModule;

// Gives one indented line a finding, for the failure messages of the tests below. It reads through
// f.check, so each finding must carry a check.
std::string listing(const std::vector<Finding>& findings) {
  std::string s;
  for (const Finding& f : findings) s += std::string("  ") + f.check->id + ": " + f.message + "\n";
  return s;
}

// Because id is a string_view, the comparison goes by characters. Between two plain char pointers
// == would compare addresses, which is why the searches elsewhere in these tests wrap one side in
// std::string.
size_t count(const std::vector<Finding>& findings, std::string_view id) {
  return std::count_if(findings.begin(), findings.end(), [&](const Finding& f) { return f.check->id == id; });
}

// The result refers into the object passed in, so that object has to stay alive while it is used;
// the inspect test keeps the whole report in a local for this.
const Json& field(const Json& object, const std::string& key) { return object.at(key); }

// The baseline for the corpus: the other tests change one thing in this module or in its options
// and put what is found down to that change, which holds only while the unchanged module gives
// nothing, not even a note.
TEST(Check, TheWellFormedModuleGivesNoFindingAtAnySeverity) {
  const auto findings = check_module_file(test::good_module());
  EXPECT_TRUE(findings.empty()) << listing(findings);
}

// Where each broken module's finding is: the record and the field it names.
struct ExpectedPlace {
  // The key into the corpus: the text must equal the name of a broken module.
  const char* module;
  // Compared whole with where.record, including the position in brackets, so "child 1" is the
  // first child of the background. Reordering the children in the module builder would change
  // these.
  const char* record;
  const char* field;
};
// The table is searched from the corpus side: a broken module with no row here stops the test
// below, while a row whose module is gone goes unnoticed. If a name stood twice, the first row
// would be used.
constexpr ExpectedPlace kPlaces[] = {
    {"empty", "DOS header", "e_magic"},
    {"no-mz", "DOS header", "e_magic"},
    {"no-pe-signature", "PE signature", ""},
    {"truncated", "section table", "SizeOfRawData of section .rsrc"},
    {"truncated-in-headers", "optional header", ""},
    {"export-directory-outside", "export directory", ""},
    {"resources-point-back", "resource directory", ""},
    {"imports-point-back", "import directory", ""},
    {"not-a-dll", "file header", "Characteristics"},
    {"machine-x64", "file header", "Machine"},
    {"machine-arm", "file header", "Machine"},
    {"optional-header-64-bit", "optional header", "Magic"},
    {"sections-65535", "file header", "NumberOfSections"},
    {"section-alignment-0x1800", "optional header", "SectionAlignment"},
    {"section-alignment-below-file-alignment", "optional header", "SectionAlignment"},
    {"file-alignment-0x300", "optional header", "FileAlignment"},
    {"section-at-address-1", "section table", "VirtualAddress of section .text"},
    {"raw-data-unaligned", "section table", "PointerToRawData of section .data"},
    {"sections-overlap", "section table", "VirtualAddress of section .data"},
    {"sections-gap", "section table", "VirtualAddress of section .reloc"},
    {"section-beyond-image", "section table", "VirtualSize of section .reloc"},
    {"relocation-type-7", "base relocations", ""},
    {"os-version-5.0", "optional header", "MajorOperatingSystemVersion"},
    {"subsystem-version-5.1", "optional header", "MajorSubsystemVersion"},
    {"tls-directory", "optional header", "TLS directory"},
    {"no-relocations", "optional header", "base relocation directory"},
    {"import-universal-crt", "optional header", "import directory"},
    {"exports-swapped", "export directory", "ordinal 1"},
    {"no-linkage-export", "export directory", "ordinal 2"},
    {"export-directory-enlarged", "export directory", "ordinal 1"},
    {"entry-in-file-padding", "optional header", "AddressOfEntryPoint"},
    {"import-name-with-controls", "optional header", "import directory"},
    {"read-only-records", "ImportTable", ""},
    {"header-outside-image", "Linkage", "gauges[0]"},
    {"children-outside-image", "StaticImageElement (background)", "children"},
    {"elements-null", "GaugeHeader", "elements"},
    {"host-word-set", "IconElement (child 1)", "host_0"},
    {"child-list-unended", "child list", ""},
    {"failure-list-unended", "failure list", ""},
    {"gauge-list-long", "Linkage", "gauges[1]"},
    {"name-without-zero", "GaugeHeader", "name"},
    {"font-name-without-zero", "StringElement (child 3)", "font_name"},
    {"linkage-id", "Linkage", "id"},
    {"import-table-id", "ImportTable", "id"},
    {"header-version", "GaugeHeader", "version"},
    {"install-null", "GaugeHeader", "gauge_install"},
    {"callback-in-data", "IconElement (child 1)", "value_callback"},
    {"background-not-static", "MovingImageElement (background)", "kind"},
    {"unknown-element-kind", "element (child 2)", "kind"},
    {"child-with-children", "IconElement (child 1)", "children"},
    {"element-listed-twice", "child list", ""},
    {"icon-without-pictures", "IconElement (child 1)", "picture_count"},
    {"mouse-list-unended", "mouse list", ""},
    {"mouse-list-cut-off", "MouseRect 4", ""},
    {"mouse-parent-not-closed", "MouseRect 3", "kind"},
    {"mouse-kind-unknown", "MouseRect 2", "kind"},
    {"mouse-end-cursor-0", "MouseRect 4", "kind"},
    {"mouse-list-hidden", "GaugeHeader", "install"},
    {"missing-picture", "IconElement (child 1)", "bitmap_id"},
    {"picture-4-bit", "IconElement (child 1)", "bitmap_id"},
    {"short-palette", "IconElement (child 1)", "bitmap_id"},
    {"icon-pictures-differ", "IconElement (child 1)", "bitmap_id"},
    {"icon-outside-background", "IconElement (child 1)", "x"},
    {"icon-12288-pictures-2000-square", "IconElement (child 1)", "bitmap_id"},
    {"unowned-bitmap", "resource directory", ""},
    {"no-version", "resource directory", "version resource"},
    {"cmov-in-callback", "code of value_callback of IconElement (child 1)", ""},
    {"fcomi-in-callback", "code of value_callback of IconElement (child 1)", ""},
    {"long-code-walk", "code of value_callback of IconElement (child 1)", ""},
    {"callback-not-code", "code of value_callback of IconElement (child 1)", ""},
};

// Each module is built and checked twice and inspected once. Only the finding the corpus names is
// held to a place; further findings may stand beside it, but they still need a record and a
// message.
TEST(Check, EachBrokenModuleGivesItsFindingAtItsRecordAndFieldWithinSeconds) {
  for (const test::BrokenModule& b : test::broken_modules()) {
    SCOPED_TRACE(b.name);
    // The lookup comes before any work on the module. ASSERT_NE leaves the whole test, not just
    // this round of the loop, so one missing row also keeps the modules after it from being tried.
    const auto place = std::find_if(std::begin(kPlaces), std::end(kPlaces), [&](auto& p) { return p.module == std::string(b.name); });
    ASSERT_NE(place, std::end(kPlaces)) << "no expected place for " << b.name;
    FileReport r{b.name};
    r.findings = check_module_file(b.make());
    // Takes the first finding with the expected id, wherever it stands in the list. If a module
    // gave several of that id, the place of the first would be the one compared.
    const auto f = std::find_if(r.findings.begin(), r.findings.end(), [&](const Finding& f) { return f.check->id == std::string(b.finding); });
    ASSERT_NE(f, r.findings.end()) << "no " << b.finding << "; findings:\n" << listing(r.findings);
    // The first check above is untimed; this second one is measured together with the building of
    // the module. The limit of three seconds is there for files made to send a walk round in
    // circles or through very long lists.
    const auto t0 = std::chrono::steady_clock::now();
    check_module_file(b.make());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << "the check took too long";
    // Inspection may refuse a file this broken, and a FormatError is an acceptable answer here.
    // What counts is that it comes to an end in time; an exception of another type would still
    // fail the test.
    const auto t1 = std::chrono::steady_clock::now();
    try {
      (void)to_text(inspect_module(b.name, b.make()));
    } catch (const FormatError&) {
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::seconds(3)) << "inspect took too long";
    EXPECT_EQ(f->where.record, place->record) << f->message;
    EXPECT_EQ(f->where.field, place->field) << f->message;
    // The findings are judged as the command would judge them with Warning as the threshold, so a
    // module whose findings are all notes is expected to give 0 although its finding is present.
    EXPECT_EQ(check_exit_status({r}, Severity::Warning), b.exit_status) << listing(r.findings);
    for (const Finding& f : r.findings) {
      EXPECT_FALSE(f.where.record.empty()) << f.check->id << " names no record: " << f.message;
      EXPECT_FALSE(f.message.empty()) << f.check->id;
    }
  }
}

// These modules look well-formed on file and misbehave only in execution. A finding here would
// mean that the file check claims something it cannot see without running the code.
TEST(Check, ModulesThatBreakTheContractOnlyWhenRunGiveNoFindingOnFile) {
  for (const test::RunModule& r : test::run_modules()) {
    SCOPED_TRACE(r.name);
    const auto findings = check_module_file(r.make());
    EXPECT_TRUE(findings.empty()) << listing(findings);
  }
}

TEST(Check, FindingsSayWhereTheFaultIs) {
  // The icon's value_callback points into the data: the finding names the field and its bytes.
  SyntheticModule m = build_module();
  // Offset 88 of the icon's record holds value_callback. Giving it the icon's own address yields a
  // pointer that lies inside the image, so it is not refused as out of range, but leads to data
  // instead of code.
  m.set32(m.at("icon") + 88, m.at("icon"));
  const auto findings = check_module_file(m.file);
  // This has to be an ASSERT: the search on the next line is dereferenced at once, and with no
  // such finding it would dereference the end iterator.
  ASSERT_EQ(count(findings, "routine.address"), 1u) << listing(findings);
  const Finding& f = *std::find_if(findings.begin(), findings.end(), [](auto& f) { return f.check->id == std::string("routine.address"); });
  EXPECT_EQ(f.where.record, "IconElement (child 1)");
  // The address is that of the record's start, not of the faulty field. The field is reached by
  // adding the offset, 88, while file_offset below already points at the field itself.
  EXPECT_EQ(f.where.address, m.at("icon"));
  EXPECT_EQ(f.where.offset, 88u);
  EXPECT_EQ(f.where.field, "value_callback");
  EXPECT_EQ(f.where.file_offset, m.file_offset(m.at("icon") + 88));
}

TEST(Check, HeaderFindingsGiveTheFieldsOffsetInItsRecordAndInTheFile) {
  const struct {
    const char* module;
    // Counted from the start of the record the finding names. For the section table that is the
    // start of the whole table: with 40 bytes a section header, PointerToRawData of the second
    // section is at 40 + 20 = 60, not at 20.
    uint32_t offset;
    // The record's place in the file plus the offset above. The section table follows the optional
    // header, which takes 224 bytes in a 32-bit module, hence the 224 in two of the rows.
    uint64_t file_offset;
  } cases[] = {
      {"sections-65535", 2, test::kFileHeader + 2},
      {"section-alignment-0x1800", 32, test::kOptionalHeader + 32},
      {"section-at-address-1", 12, test::kOptionalHeader + 224 + 12},
      {"raw-data-unaligned", 40 + 20, test::kOptionalHeader + 224 + 40 + 20},
      {"optional-header-64-bit", 0, test::kOptionalHeader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    // The begin, the end and the later comparison come from separate calls, and b is used after
    // this statement, so the search relies on broken_modules() handing out one lasting container.
    const auto b = std::find_if(test::broken_modules().begin(), test::broken_modules().end(),
                                [&](auto& b) { return b.name == std::string(c.module); });
    ASSERT_NE(b, test::broken_modules().end());
    const auto findings = check_module_file(b->make());
    ASSERT_FALSE(findings.empty());
    // Stricter than the test over the whole corpus: the expected finding must be the first one
    // listed, since the offsets below are read from findings[0].
    EXPECT_EQ(findings[0].check->id, std::string(b->finding));
    EXPECT_EQ(findings[0].where.offset, c.offset);
    EXPECT_EQ(findings[0].where.file_offset, c.file_offset);
  }
}

TEST(Check, AFindingThatRepeatsIsListedTwentyTimesThenCounted) {
  ModuleOptions o;
  // The first entry and the last two of the default list are kept around the repeated ones, so the
  // list still begins and ends as a well-formed one does and the walk gets through all 30 entries
  // of unknown kind.
  std::vector<stored::MouseRect> list = {o.mouse_list.front()};
  for (int i = 0; i < 30; ++i) list.push_back({9, {1, 1, 1, 1}, 5, 0, 0, 0, 0, 0});
  list.insert(list.end(), o.mouse_list.end() - 2, o.mouse_list.end());
  o.mouse_list = list;
  const auto findings = check_module_file(build_module(o).file);
  // The closing summary carries the same check id as the findings it stands for, so it is counted
  // too: 20 listed and 1 summary make 21, and 30 - 20 = 10 is the number its message gives. It
  // comes after all other findings.
  ASSERT_EQ(count(findings, "mouse.kind"), Findings::kMaxPerCheck + 1) << listing(findings);
  EXPECT_EQ(findings.back().message, "10 more findings of this kind are not listed");
}

// Addresses are compared with the labels the builder keeps, so the test follows the records
// wherever the builder lays them out. The order and the counts, by contrast, are written out here
// and must be changed along with the default module.
TEST(RecordWalker, ReadsTheTreeTheMouseListAndTheRoutines) {
  const SyntheticModule m = build_module();
  const PeImage pe = PeImage::parse(m.file);
  Findings f;
  const ModuleRecords r = walk_records(pe, f);
  EXPECT_TRUE(f.list().empty()) << listing(f.list());
  EXPECT_EQ(r.name, "Zel.Test_gauge");
  ASSERT_EQ(r.elements.size(), 1u);
  const WalkedElement& bg = r.elements[0];
  EXPECT_EQ(bg.address, m.at("background"));
  // In the order of the background's child list, each with its number of pictures. The string
  // element draws text and has none, so its count is 0.
  const std::pair<const char*, uint32_t> children[] = {{"icon", 2}, {"slider", 1}, {"string", 0}, {"moving_image", 2}};
  // The loop below indexes both lists by the same i, so a longer child list would read past the
  // end of this array; the ASSERT prevents that.
  ASSERT_EQ(bg.children.size(), std::size(children));
  for (size_t i = 0; i < bg.children.size(); ++i) {
    SCOPED_TRACE(children[i].first);
    EXPECT_EQ(bg.children[i].address, m.at(children[i].first));
    EXPECT_EQ(bg.children[i].picture_count, children[i].second);
  }
  ASSERT_EQ(bg.children[0].failures.size(), 1u);
  EXPECT_EQ(bg.children[0].failures[0].failure, 1u);
  EXPECT_EQ(bg.children[0].failures[0].action, 3u);
  ASSERT_TRUE(r.mouse_list);
  EXPECT_EQ(r.mouse_list->address, m.at("mouse_list"));
  // The list is not reached through a pointer in a record: its address is taken from the code of a
  // gauge routine that passes it to a service, and found_in names that routine.
  EXPECT_EQ(r.mouse_list->found_in, "gauge_install");
  EXPECT_EQ(r.mouse_list->entries.size(), 4u);
  // module_init, module_deinit, seven gauge routines, the icon's callback, the text callback and
  // the moving image's two.
  EXPECT_EQ(r.routines.size(), 13u);
}

TEST(RecordWalker, FindsTheMouseListInGaugeKillWhenGaugeInstallHidesIt) {
  // Both places are patched, because either of them left alone would still give the walker a
  // constant address in gauge_install.
  SyntheticModule m = build_module();
  for (const char* push : {"push_mouse_list_1", "push_mouse_list_2"}) {
    // A register's value is not a constant in the code, so the argument can no longer be read from
    // it. The instruction still pushes one value, which keeps the arguments of the call in their
    // places.
    m.set8(m.at(push), 0x50);  // push eax
    // Pushing a 32-bit constant takes five bytes and push eax takes one. The four bytes left over
    // become no-ops, so the old constant is not read as instructions and the code after it stays
    // where it was.
    for (uint32_t i = 1; i < 5; ++i) m.set8(m.at(push) + i, 0x90);
  }
  Findings f;
  const ModuleRecords r = walk_records(PeImage::parse(m.file), f);
  ASSERT_TRUE(r.mouse_list);
  EXPECT_EQ(r.mouse_list->found_in, "gauge_kill");
  EXPECT_EQ(r.mouse_list->address, m.at("mouse_list"));
}

// The code scan follows the code from the routines, as the processor would.
TEST(CodeScan, ReportsEachInstructionBeyondThePentiumWhereItIs) {
  const std::vector<uint8_t> tail = ModuleOptions().value_callback;  // 10 bytes ending in ret 4
  // Puts the bytes under test in front of a complete routine, so that the scan runs on to a proper
  // return. As the head comes first, an offset within it is also the offset from the start of the
  // callback.
  const auto then_tail = [&](std::vector<uint8_t> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    // For FCOMI the first instruction takes two bytes, so the one to report is at 2; for the MMX
    // move a one-byte no-op comes first, so it is at 1. The finding must give the instruction
    // itself, not the start of the routine.
    std::optional<uint32_t> at;  // offset of the one instruction to report, or none
  } cases[] = {
      {"x87 compare through the status word", then_tail({0xD9, 0xEE, 0xDD, 0xE1, 0xDF, 0xE0, 0x9E, 0xDD, 0xD8}), {}},
      {"conditional move", then_tail({0x0F, 0x44, 0xC1}), 0},
      {"long NOP", then_tail({0x0F, 0x1F, 0x00}), 0},
      {"MMX move", then_tail({0x90, 0x0F, 0x6F, 0xC1}), 1},
      {"SSE move", then_tail({0x0F, 0x28, 0xC1}), 0},
      {"FCOMI", then_tail({0xD9, 0xEE, 0xDB, 0xF1, 0xDD, 0xD8}), 2},
      // A jump over bytes that would read as a CMOV: data, never run.
      {"jump over data", then_tail({0xEB, 0x03, 0x0F, 0x44, 0xC1}), {}},
      // A branch to code after the return: both ways are followed.
      {"branch target after ret", [&] {
         // A short jump counts from its own end, here offset 4. With the 10 bytes of the tail as
         // distance it lands at 14, just past the return, where the CMOV stands; a scan that
         // stopped at the first return would miss it.
         std::vector<uint8_t> c = {0x85, 0xC0, 0x74, static_cast<uint8_t>(tail.size())};
         c.insert(c.end(), tail.begin(), tail.end());
         c.insert(c.end(), {0x0F, 0x44, 0xC1, 0xC2, 0x04, 0x00});
         return c;
       }(), static_cast<uint32_t>(4 + tail.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleOptions o;
    // The bytes become the callback of the icon, one of the routines the scan starts from, so they
    // are reached as a real module's code would be.
    o.value_callback = c.code;
    const SyntheticModule m = build_module(o);
    const auto findings = check_module_file(m.file);
    // A case without an offset demands that there be no finding of any check, so it also catches a
    // scan that takes skipped bytes for code and complains of something else.
    if (!c.at) {
      EXPECT_TRUE(findings.empty()) << listing(findings);
      continue;
    }
    // Exactly one finding: the tail and the other routines of the module must add nothing.
    ASSERT_EQ(findings.size(), 1u) << listing(findings);
    EXPECT_STREQ(findings[0].check->id, "code.beyond-pentium");
    EXPECT_EQ(findings[0].where.address, m.at("value_callback") + *c.at) << findings[0].message;
  }
}

TEST(CodeScan, FindsTheArgumentsOfServiceCalls) {
  const SyntheticModule m = build_module();
  const PeImage pe = PeImage::parse(m.file);
  // This is the address of the field that holds the pointer to the services table, 4 bytes into
  // ImportTable, not the address of the table itself. Calls are recognised by the field they load
  // from, which the last expectation shows by moving it on by 4.
  const uint32_t services = m.at("ImportTable") + 4;
  const uint32_t install = m.at("gauge_install");
  // Arguments are numbered from 0. The function returns an optional, so an argument that was not
  // found shows up as a plain mismatch here and not as an exception.
  EXPECT_EQ(service_call_argument(pe, install, services, kElementsInstall, 0), m.at("background"));
  EXPECT_EQ(service_call_argument(pe, install, services, kMouseRectsInstall, 0), m.at("mouse_list"));
  EXPECT_EQ(service_call_argument(pe, install, services, kMouseRectsInstall, 1), m.at("GaugeHeader"));
  // host_image + 4 is not a constant; gauge_install makes no call through slot 34.
  EXPECT_EQ(service_call_argument(pe, install, services, kMouseRectsInstall, 2), std::nullopt);
  EXPECT_EQ(service_call_argument(pe, install, services, kMouseRectsUnregister, 0), std::nullopt);
  // Calls through another table are not service calls.
  EXPECT_EQ(service_call_argument(pe, install, services + 4, kMouseRectsInstall, 0), std::nullopt);
}

// Status 1 means that some finding is at least as severe as the threshold, which is itself
// included. A file that could not be read gives 5, and that outranks the 1 an error in another
// file would give.
TEST(Report, ExitStatusFollowsTheWorstFindingAndUnreadableFiles) {
  const auto with = [](std::initializer_list<const char*> ids) {
    FileReport r{"m.gau"};
    // Severity comes from the table of checks, not from the test: the ids stand for a note
    // (resource.unowned), a warning (version.missing) and an error (record.outside). Changing a
    // check's severity there changes the statuses expected here.
    for (const char* id : ids) r.findings.push_back({find_check(id), {}, "x"});
    return r;
  };
  struct Case {
    std::vector<FileReport> reports;
    Severity fail_on;
    int status;
  } cases[] = {
      {{with({})}, Severity::Note, 0},
      {{with({"resource.unowned"})}, Severity::Warning, 0},
      {{with({"resource.unowned"})}, Severity::Note, 1},
      {{with({"version.missing"})}, Severity::Error, 0},
      {{with({"version.missing"})}, Severity::Warning, 1},
      {{with({}), with({"record.outside"})}, Severity::Error, 1},
      {{with({"record.outside"}), FileReport{"gone.gau", false, "no such file"}}, Severity::Error, 5},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(check_exit_status(cases[i].reports, cases[i].fail_on), cases[i].status);
  }
}

TEST(Report, JsonEscapesWhatTheFileHolds) {
  Json o = Json::object();
  // The last byte is not valid UTF-8 by itself, so it is written as the character with that
  // number, and the control byte before it is escaped as well.
  o.set("name", Json::text("a\"b\\c\x01\xe9"));
  // JSON has no number for NaN, so it is written as a string, in both formats.
  o.set("nan", Json::real(std::nan("")));
  // The same value is decimal in JSON, which has no hexadecimal numbers, and hexadecimal in the
  // text form.
  o.set("big", Json::hex_number(0xffffffffu));
  EXPECT_EQ(to_json(o), "{\n  \"name\": \"a\\\"b\\\\c\\u0001\\u00e9\",\n  \"nan\": \"NaN\",\n  \"big\": 4294967295\n}\n");
  EXPECT_EQ(to_text(o), "name: \"a\\\"b\\\\c\\u0001\\u00e9\"\nnan: \"NaN\"\nbig: 0xffffffff\n");
}

TEST(Report, JsonKeepsUtf8AndWritesOtherBytesAsLatin1) {
  struct Case {
    const char* text;
    // Where a sequence is not valid UTF-8, each of its bytes is escaped separately as the
    // character of the same number: the two bytes of the cut sequence become two escapes, not one
    // replacement character.
    const char* json;
  } cases[] = {
      {"\xe6\x97\xa5\xe6\x9c\xac.gau", "\"\xe6\x97\xa5\xe6\x9c\xac.gau\""},   // 日本.gau, as typed
      {"\xce\xa9mega", "\"\xce\xa9mega\""},                                  // Ωmega
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},                          // beyond the BMP
      {"\xe6\x97", "\"\\u00e6\\u0097\""},                                      // a cut sequence
      {"\xc0\xaf", "\"\\u00c0\\u00af\""},                                      // an overlong '/'
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},                           // a surrogate
      {"\xc4rger\x1b[2J", "\"\\u00c4rger\\u001b[2J\""},                        // code page 1252, ESC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_json(Json::text(c.text)), std::string(c.json) + "\n");
  }
}

// The literals are split after \x9b because a hexadecimal escape in C++ takes in every hexadecimal
// digit that follows, and the 2 of "2J" would become part of it.
TEST(Report, PrintableKeepsUtf8ButNoControlOfAnyKind) {
  // U+009B is the one-character CSI of some terminals; U+00A0 (no-break space) is text.
  EXPECT_EQ(printable("\xe6\x97\xa5 \x1b[2J \xc2\x9b" "2J \xc2\xa0 \xff\x7f", true),
            "\xe6\x97\xa5 \\x1b[2J \\xc2\\x9b" "2J \xc2\xa0 \\xff\\x7f");
  // With the second argument false even valid UTF-8 is escaped byte by byte, which suits text
  // whose encoding is not known.
  EXPECT_EQ(printable("\xe6\x97\xa5", false), "\\xe6\\x97\\xa5");
  // Only the line feed passes as a line break. The carriage return before it is escaped, since on
  // a terminal it would let later text overwrite the start of the line.
  EXPECT_EQ(printable_lines("one\r\ntwo\x07\n"), "one\\x0d\ntwo\\x07\n");
}

TEST(Report, SarifNamesFilesUnderTheRootRelativeToItAndDeclaresEveryRuleItUses) {
  // A finding keeps a pointer to its check, and the report is given a span over it, so the object
  // has to outlive both; static storage ensures that.
  static constexpr CheckInfo kPanelSyntax{"panel.syntax", Severity::Error, "bad panel", "explained"};
  FileReport module{"C:\\work\\gauges\\\xe6\x97\xa5 1.gau"};
  module.findings.push_back({find_check("picture.missing"), {"IconElement", 0x1000, 4, "bitmap_id", 0x2a0}, "x"});
  // The same folder as the root, but with another case and with forward slashes. It must still
  // count as under the root, as Windows treats both spellings as one path.
  FileReport panel{"c:/WORK/panels/panel.cfg"};
  panel.findings.push_back({&kPanelSyntax, {"line 5", {}, 0, "", {}, 5}, "gauge00 has 2 fields"});
  FileReport elsewhere{"D:\\other\\b.gau"};
  elsewhere.findings.push_back({find_check("resource.unowned"), {}, "y"});
  // The rules of the built-in checks are known to the report; those of panels are passed in. The
  // root is given with a closing backslash here and without one in the last call of this test.
  const std::string text = check_sarif({module, panel, elsewhere}, {"1.0", std::span(&kPanelSyntax, 1), "C:\\work\\"});
  for (const char* want : {
           "\"uri\": \"gauges/%E6%97%A5%201.gau\"", "\"uriBaseId\": \"SRCROOT\"",  // under the root, either case
           "\"uri\": \"panels/panel.cfg\"", "\"uri\": \"file:///D:/other/b.gau\"",    // elsewhere: absolute
           "\"uri\": \"file:///C:/work/\"",                                          // the root itself
           "\"startLine\": 5", "\"byteOffset\": 672",                                // the panel's line, the offset
           "\"id\": \"panel.syntax\"", "\"ruleIndex\": " })                          // the panel rule declared
    EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;
  // JSON writes one backslash as two, so the search is for a doubled one in the output.
  EXPECT_EQ(text.find("\\\\"), std::string::npos) << "a backslash left in a URI: " << text;
  // A finding whose check is in no table of rules is a fault of the caller, not a silent result.
  static constexpr CheckInfo kUnknown{"panel.unknown", Severity::Note, "t", "e"};
  FileReport stray{"C:\\work\\x.cfg"};
  stray.findings.push_back({&kUnknown, {}, "z"});
  // The list of extra rules is empty, so the id can be found nowhere and the report cannot give
  // the result a rule index. It throws rather than write a result that points at no rule.
  EXPECT_THROW(check_sarif({stray}, {"1.0", {}, "C:\\work"}), std::invalid_argument);
}

// An unreadable file counts as an error and a file with a finding at or above the threshold as a
// failure, so three reports give 3 tests, 1 failure and 1 error. Both findings of the first file
// belong to its one case.
TEST(Report, JunitHasOneCaseForEachModuleAndKeepsTheFindingsBelowFailOn) {
  FileReport r{"m.gau"};
  r.findings.push_back({find_check("picture.missing"), {"IconElement (child 1)", 0x1000, 4, "bitmap_id", {}}, "bitmap 0x2003 <missing>"});
  r.findings.push_back({find_check("resource.unowned"), {"resource directory", {}, 0, "", {}}, "bitmap 0x5000"});
  const FileReport clean{"clean.gau"}, gone{"gone.gau", false, "no such file"};
  const std::string xml = check_junit({r, clean, gone}, Severity::Warning, false);
  EXPECT_NE(xml.find("tests=\"3\" failures=\"1\" errors=\"1\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<failure type=\"error\" message=\"1 error, 0 warnings, 0 notes\">error [picture.missing]"),
            std::string::npos) << xml;
  EXPECT_NE(xml.find("&lt;missing&gt;"), std::string::npos) << xml;
  // The note lies below the Warning threshold, so it does not go into the failure, but it is kept
  // as output of the case instead of being dropped.
  EXPECT_NE(xml.find("<system-out>note [resource.unowned] resource directory: bitmap 0x5000"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<testcase classname=\"clean.gau\" name=\"check\"/>"), std::string::npos) << xml;
  // Names as typed (UTF-8); what XML cannot hold, and bytes of the module's code page, as \xNN.
  FileReport named{"\xe6\x97\xa5\xe6\x9c\xac.gau"};
  named.findings.push_back({find_check("picture.missing"), {}, "bitmap \x1b[2J \xc4rger"});
  const std::string unicode = check_junit({named}, Severity::Warning, false);
  EXPECT_NE(unicode.find("classname=\"\xe6\x97\xa5\xe6\x9c\xac.gau\""), std::string::npos) << unicode;
  EXPECT_NE(unicode.find("bitmap \\x1b[2J \\xc4rger"), std::string::npos) << unicode;
}

TEST(Report, TextEscapesControlBytesFromTheFileAndKeepsTheTypedName) {
  FileReport r{"\xce\xa9mega.gau"};
  r.findings.push_back({find_check("loader.import"), {"import directory", {}, 0, "", {}}, "imports EVIL\r\x1b[2J\x07.DLL\n"});
  const std::string text = check_text(r);
  EXPECT_NE(text.find("\xce\xa9mega.gau: error [loader.import]"), std::string::npos) << text;
  // The line feed inside the message is escaped and only the one that ends the line is real.
  // Otherwise a name stored in a module could begin a new line that looks like a finding of its
  // own.
  EXPECT_NE(text.find("imports EVIL\\x0d\\x1b[2J\\x07.DLL\\x0a\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

TEST(Inspect, ShowsTheRecordsNamedAsTheRecordsNameTheirFields) {
  const SyntheticModule m = build_module();
  const Json j = inspect_module("t.gau", m.file);
  EXPECT_EQ(field(j, "schema").s, "gaugehost-inspect/1");
  EXPECT_EQ(field(field(j, "gauge_header"), "name").s, "Zel.Test_gauge");
  const Json& bg = field(j, "elements").items.at(0);
  EXPECT_EQ(field(bg, "record").s, "StaticImageElement (background)");
  // Children stand in the order of the module's child list, as in the walker's test: the icon is 0
  // and the string element, read further down, is 2.
  const Json& icon = field(bg, "child_list").items.at(0);
  EXPECT_EQ(field(field(icon, "var"), "token").i, 130);
  EXPECT_EQ(field(icon, "value_callback").i, m.at("value_callback"));
  EXPECT_EQ(field(icon, "picture_count").i, 2);
  EXPECT_EQ(field(field(icon, "failure_list").items.at(0), "action").i, 3);
  const Json& string = field(bg, "child_list").items.at(2);
  EXPECT_EQ(field(string, "font_name").s, "Arial");
  EXPECT_EQ(field(field(j, "mouse_list"), "entries").items.size(), 4u);
  const Json& resources = field(j, "resources");
  // The size is asserted before entries are picked by position. The version resource is expected
  // last, so adding a bitmap to the default module shifts the numbers used here.
  ASSERT_EQ(resources.items.size(), 7u);
  EXPECT_EQ(field(resources.items.back(), "type_name").s, "version");
  EXPECT_EQ(field(field(resources.items.back(), "strings"), "FileVersion").s, "1.0.0");
  EXPECT_EQ(field(resources.items.at(5), "bits_per_pixel").i, 24);
}

TEST(Check, AFileLargerThanAnyModuleIsRefusedUnread) {
  std::vector<uint8_t> huge = test::good_module();
  // One byte over the limit. The start of the file is still the good module, so that the size is
  // the only reason to refuse it, and exactly one finding is expected.
  huge.resize(kMaxModuleFileSize + 1);
  const auto findings = check_module_file(huge);
  ASSERT_EQ(findings.size(), 1u) << listing(findings);
  EXPECT_EQ(findings[0].check->id, std::string("pe.too-large"));
  huge.resize(kMaxModuleFileSize);  // the good module with zeros after it is still one
  // The limit itself is allowed. Only the size check is counted, as this line is about the
  // boundary and not about what else the long run of zeros may give.
  EXPECT_EQ(count(check_module_file(huge), "pe.too-large"), 0u);
}

TEST(Check, AnErrorElsewhereDoesNotHideTheUnownedBitmaps) {
  ModuleOptions o;
  o.os_major = 5;
  // No element of the default module uses this bitmap, so it is unowned, while the operating
  // system version set above gives an error that has nothing to do with the records.
  o.bitmaps.push_back({0x5000, 4, 4, 8});
  const auto findings = check_module_file(build_module(o).file);
  EXPECT_EQ(count(findings, "loader.os-version"), 1u) << listing(findings);
  EXPECT_EQ(count(findings, "resource.unowned"), 1u) << listing(findings);
  // A tree the walk could not read whole says nothing of which bitmaps are owned.
  SyntheticModule m = build_module(o);
  // The list holds 4-byte pointers, so the second is at offset 4. The unused bitmap is still in
  // the file, but the child that cannot be read might be its owner, so it must not be reported.
  m.set32(m.at("children") + 4, 0x7fff0000);  // the second child lies outside the image
  const auto broken = check_module_file(m.file);
  EXPECT_EQ(count(broken, "record.outside"), 1u) << listing(broken);
  EXPECT_EQ(count(broken, "resource.unowned"), 0u) << listing(broken);
}

TEST(Check, MouseAreasOutsideTheBackgroundGetANote) {
  ModuleOptions o;
  // The box is a corner and a size: 20 + 20 = 40 goes beyond the width of 32, while 4 + 8 = 12
  // stays within the height of 24. Index 1 here is "MouseRect 2" in the finding, which counts from
  // 1.
  o.mouse_list[1].box = {20, 4, 20, 8};  // the background is 32 by 24 pixels
  const auto findings = check_module_file(build_module(o).file);
  ASSERT_EQ(count(findings, "mouse.outside"), 1u) << listing(findings);
  EXPECT_EQ(findings[0].where.record, "MouseRect 2");
  EXPECT_EQ(findings[0].check->severity, Severity::Note);
}

// A mistyped id is a mistake in the program and not in the module examined, so it must throw where
// the finding is made, with the id in the message, and not turn up later in a report.
TEST(Check, AFindingOfAnIdNotInTheTableFailsWhereItIsMade) {
  EXPECT_FALSE(is_check("no.such-check"));
  EXPECT_TRUE(is_check("pe.not-pe"));
  try {
    find_check("no.such-check");
    ADD_FAILURE() << "found";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("no.such-check"), std::string::npos) << e.what();
  }
  Findings f;
  EXPECT_THROW(f.add("no.such-check", {}, "x"), std::invalid_argument);
}

TEST(Check, OnlyRecordsTheHostCannotFollowStopTheHost) {
  // The broken modules the host can still run. A module not named here is expected to stop the
  // host, so a new one in the corpus fails this test until it is either listed or reported as
  // unsafe.
  const std::set<std::string> runnable = {
      "os-version-5.0", "subsystem-version-5.1", "no-relocations", "import-universal-crt",
      "host-word-set", "header-version", "icon-without-pictures", "missing-picture",
      "picture-4-bit", "short-palette", "icon-pictures-differ", "icon-outside-background", "unowned-bitmap",
      "no-version", "cmov-in-callback", "fcomi-in-callback", "callback-not-code", "mouse-end-cursor-0",
      "mouse-list-hidden", "entry-in-file-padding", "import-name-with-controls",
      "install-null", "callback-in-data", "icon-12288-pictures-2000-square", "long-code-walk",
      "gauge-list-long"};  // of several gauges, the host serves the one asked for
  EXPECT_TRUE(unsafe_to_follow(test::good_module()).empty());
  for (const test::BrokenModule& b : test::broken_modules()) {
    SCOPED_TRACE(b.name);
    const auto unsafe = unsafe_to_follow(b.make());
    if (runnable.count(b.name)) {
      EXPECT_TRUE(unsafe.empty()) << listing(unsafe);
    } else {
      // The finding that stops the host must include the one the module was made for. Others may
      // come with it, since one bad pointer can spoil several records.
      EXPECT_GE(count(unsafe, b.finding), 1u) << listing(unsafe);
    }
  }
}

}  // namespace
}  // namespace zel::host
