// The host's refusals: files that are missing, not modules, or broken give a HostError that
// says so, and never a crash.
#include <algorithm>
#include <fstream>
#include <random>

#include "element_kinds.h"
#include "scratch_dir.h"
#include "broken_modules.h"
#include "checks.h"
#include "module_builder.h"
#include "test_support.h"

namespace zel::test {
namespace {

std::string open_error_with(const std::string& path, host::SessionOptions options) {
  try {
    host::Session::open(path, options);
  } catch (const host::HostError& e) {
    return e.what();
  }
  return "(opened)";
}
std::string open_error(const std::string& path) { return open_error_with(path, {}); }

TEST(SessionOpen, RefusesWhatIsNotALoadableGaugeModule) {
  const std::vector<uint8_t> module = read_all(module_path(kBuiltModules[0].file_name));
  ASSERT_GT(module.size(), 1024u);
  std::vector<uint8_t> no_exports = module;
  // Zero the export directory entry of the optional header.
  const uint32_t nt = no_exports[0x3c] | no_exports[0x3d] << 8;
  std::fill_n(no_exports.begin() + nt + 24 + 96, 8, 0);

  const ScratchDir scratch;
  struct Case {
    const char* what;
    std::string path;
    const char* says;
  } cases[] = {
      {"missing", module_path("no-such-module.gau"), "no such file"},
      {"text", scratch.write("text.gau", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}), "not a gauge module"},
      {"truncated", scratch.write("truncated.gau", std::vector<uint8_t>{module.begin(), module.begin() + 700}),
       "not a gauge module"},
      {"no exports", scratch.write("noexports.gau", no_exports), "[export.ordinals] no export has ordinal 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(open_error(c.path), ::testing::HasSubstr(c.says));
  }
}

// Several modules at once: each service finds its gauge from the record it is handed.
TEST(SessionsAtOnce, EachServiceServesTheGaugeWhoseRecordItIsHanded) {
  auto pump = open_gauge("pump_switches");
  auto lights = open_gauge("caution_lights");
  EXPECT_EQ(pump->services(), lights->services()) << "one services table for every module";
  pump->install();
  lights->install();
  lights->set_variable(136, 5000);
  pump->set_variable(130, 1);
  pump->update();
  lights->update();
  pump->draw();
  lights->draw();
  EXPECT_EQ(pump->elements().size(), element_tree(*pump).size());
  EXPECT_EQ(lights->elements().size(), element_tree(*lights).size());
  EXPECT_EQ(pump->canvas().width(), 152);
  EXPECT_EQ(lights->canvas().width(), 630);
  EXPECT_EQ(pump->click(30, 90), 0x101bfu);
  EXPECT_EQ(lights->click(30, 90), 0u);
  for (const host::ServiceCall& c : lights->calls())
    if (c.slot != kModuleVarBind && c.slot != kMouseRectsInstall && c.slot != kMouseRectsRegister)
      EXPECT_TRUE(lights->holds(reinterpret_cast<void*>(c.args[0]))) << host::service_name(c.slot);
  pump->kill();
  lights->kill();
  EXPECT_EQ(pump->violations(), std::vector<std::string>{});
  EXPECT_EQ(lights->violations(), std::vector<std::string>{});
}

TEST(SessionsAtOnce, AModuleLoadedAlreadyIsRefused) {
  auto first = open_gauge("anti_ice");
  EXPECT_THAT(open_error(module_path(built_module("anti_ice").file_name)), ::testing::HasSubstr("is loaded already"));
  // The first is untouched.
  first->show();
  EXPECT_FALSE(first->canvas().empty());
  EXPECT_EQ(first->violations(), std::vector<std::string>{});
}

// A module whose Linkage lists two gauges serves either, chosen by name (the first unless
// one is named); a byte copy of the file under another name loads beside the module itself.
TEST(SessionOpen, ServesTheGaugeLinkageListsByName) {
  const ScratchDir scratch;
  ModuleOptions o;
  o.string_element = false;
  o.second_gauge = "Zel.Second";
  const std::vector<uint8_t> file = build_module(o).file;
  const std::string path = scratch.write("two.gau", file), copy = scratch.write("two~2.gau", file);
  {
    auto first = host::Session::open(path);
    EXPECT_STREQ(first->header()->name, "Zel.Test_gauge");
    auto second = host::Session::open(path, {.gauge = "Zel.Second", .load_from = copy});
    EXPECT_STREQ(second->header()->name, "Zel.Second");
    EXPECT_NE(first->module(), second->module());
    EXPECT_EQ(second->path(), path);
    second->show();
    EXPECT_FALSE(second->canvas().empty());
  }
  EXPECT_THAT(open_error_with(path, {.gauge = "Zel.Third"}),
              ::testing::HasSubstr("two.gau' holds no gauge 'Zel.Third'; its Linkage lists 'Zel.Test_gauge', 'Zel.Second'"));
}

TEST(SessionsAtOnce, ARecordOfNoLoadedGaugeIsABreachNamingTheService) {
  auto s = open_gauge("toggle_switches");
  ModuleVar stray{};
  s->set_service_hook([&](uint32_t slot) {
    if (slot == kElementsInstall) s->services()->module_var_bind(&stray);
  });
  s->install();
  s->set_service_hook(nullptr);
  ASSERT_EQ(s->violations().size(), 1u);
  EXPECT_THAT(s->violations()[0], ::testing::HasSubstr("module_var_bind was handed"));
  EXPECT_THAT(s->violations()[0], ::testing::HasSubstr("no record of a loaded gauge module"));
  EXPECT_EQ(std::count(s->bound_vars().begin(), s->bound_vars().end(), &stray), 0);
}

// The mouse list handed to mouse_rects_install is read only in the writable section that holds
// it, as far as that section goes: elsewhere, and past its end, is a breach and nothing is read.
TEST(SessionsAtOnce, AMouseListOutsideTheWritableRecordsIsABreach) {
  const host::Section* records = nullptr;
  const host::Section* code = nullptr;
  auto probe = open_gauge("toggle_switches");
  const uint32_t header_rva = word(probe->header()) - word(probe->module());
  for (const host::Section& sec : probe->file().sections) {
    if (sec.writable() && sec.virtual_address <= header_rva && header_rva < sec.virtual_address + sec.extent()) records = &sec;
    if (!sec.writable() && !code) code = &sec;
  }
  ASSERT_TRUE(records && code);
  struct Case {
    const char* what;
    uint32_t rva;
    const char* says;
  } cases[] = {
      {"in a read-only section", code->virtual_address, "which lies in no writable section of the module"},
      {"its first entry past the section's end", records->virtual_address + records->extent() - 8,
       "runs past the end of its section without an end-of-list entry"},
  };
  probe->kill();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = c.rva == cases[0].rva ? std::move(probe) : open_gauge("toggle_switches");
    auto* list = reinterpret_cast<MouseRect*>(reinterpret_cast<uint8_t*>(s->module()) + c.rva);
    s->set_service_hook([&](uint32_t slot) {
      if (slot == kMouseRectsRegister)
        s->services()->mouse_rects_install(list, s->header(), reinterpret_cast<const uint8_t*>(s->host_picture()) + 4);
    });
    s->install();
    s->set_service_hook(nullptr);
    ASSERT_EQ(s->violations().size(), 1u);
    EXPECT_THAT(s->violations()[0], ::testing::HasSubstr("mouse_rects_install was handed a mouse list at " + host::hex(word(list))));
    EXPECT_THAT(s->violations()[0], ::testing::HasSubstr(c.says));
  }
}

// A routine that cannot be returned from safely (it returns through a word of its arguments,
// or it calls a service slot whose arguments the host does not know) is given up where it
// stands and reported; the host's own frame is intact, so the gauge's other routines run on.
TEST(SessionWatch, ARoutineThatCannotReturnSafelyIsGivenUpAndReported) {
  const ScratchDir scratch;
  struct Case {
    const char* what;
    uint32_t offset;  // into gauge_install
    std::vector<uint8_t> code;
    const char* says;
  } cases[] = {
      // pop ecx; ret: drops its return address and returns to its argument, 0
      {"returns through its argument", 0, {0x59, 0xC3},
       "gauge_install returned to 0x0 instead of to its caller: it removed 4 bytes too many"},
      // after loading the services table's address into EAX: call [eax + 4 * 30]; ret 4
      {"calls slot 30", 14, {0xFF, 0x50, 4 * 30, 0xC2, 0x04, 0x00},
       "gauge_install called service slot 30, which this host does not provide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SyntheticModule m = build_module();
    for (size_t i = 0; i < c.code.size(); ++i) m.set8(m.at("gauge_install") + c.offset + static_cast<uint32_t>(i), c.code[i]);
    auto s = host::Session::open(scratch.write("gives-up.gau", m.file));
    s->install();
    ASSERT_EQ(s->violations().size(), 1u);
    EXPECT_THAT(s->violations()[0], ::testing::HasSubstr(c.says));
    s->initialize();
    s->update();
    s->kill();
    EXPECT_EQ(s->violations().size(), 1u) << s->violations().back();
  }
}

// A module's write into its records is reported once, however often it writes, and undone: the
// host goes on following the records as they were checked at load.
TEST(SessionWatch, AWriteIntoTheRecordsIsReportedOnceAndUndone) {
  const ScratchDir scratch;
  ModuleOptions o;
  o.string_element = false;
  o.value_callback = {0x8B, 0x44, 0x24, 0x04,                    // mov eax, [esp+4]: the variable
                      0xC7, 0x40, 0x18, 0x01, 0x00, 0x00, 0x00,  // mov dword [eax+24], 1: into the element after it
                      0xDD, 0x40, 0x0C, 0xC2, 0x04, 0x00};       // fld qword [eax+12]; ret 4
  auto s = host::Session::open(scratch.write("writes.gau", build_module(o).file));
  s->show();  // its first update writes: reported
  std::vector<std::pair<const uint32_t*, uint32_t>> words;  // each word the callback writes, as loaded
  for (const auto& b : s->value_callbacks()) {
    const auto* w = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(b.var) + 24);
    words.push_back({w, *w});
  }
  ASSERT_FALSE(words.empty());
  const size_t reported = s->violations().size();
  ASSERT_GE(reported, 1u);
  EXPECT_THAT(s->violations()[0], ::testing::HasSubstr("wrote into the module's own memory at"));
  for (int i = 0; i < 3; ++i) s->update();
  for (const auto& [w, loaded] : words) {
    EXPECT_NE(loaded, 1u) << "the record was put back after the first write";
    EXPECT_EQ(*w, loaded) << "and after each write since";
  }
  EXPECT_EQ(s->violations().size(), reported) << "the same writes again are not reported again";
  s->kill();
}

// A write into a section without records (here the resources) is caught as it happens, named
// after the module code running, and let through.
TEST(SessionWatch, AWriteIntoASectionWithoutRecordsIsReported) {
  auto s = open_gauge("standby_compass");
  uint8_t* target = nullptr;
  for (const host::Section& sec : s->file().sections)
    if (sec.writable() && sec.name == ".rsrc") target = reinterpret_cast<uint8_t*>(s->module()) + sec.virtual_address + 16;
  ASSERT_NE(target, nullptr) << "the compass keeps its resources in a writable section";
  const uint8_t before = *target;
  s->set_service_hook([&](uint32_t slot) {
    if (slot == kElementsInitialize) *target = static_cast<uint8_t>(before ^ 0xff);
  });
  s->install();
  s->initialize();
  s->set_service_hook(nullptr);
  EXPECT_EQ(*target, static_cast<uint8_t>(before ^ 0xff)) << "the write went through";
  ASSERT_EQ(s->violations().size(), 1u);
  EXPECT_THAT(s->violations()[0], ::testing::HasSubstr("gauge_initialize wrote into the module's own memory at"));
  // The section is watched again afterwards.
  s->set_service_hook([&](uint32_t slot) {
    if (slot == kElementsUpdate) *target = before;
  });
  s->update();
  s->set_service_hook(nullptr);
  EXPECT_EQ(s->violations().size(), 2u);
  s->kill();
}

// The compass card's printed scale is known by gauge, strip bitmap and picture sizes together.
TEST(SessionWatch, OnlyTheCompassCardHasAKnownStripScale) {
  const host::Image card(1817, 84), window(190, 84);
  const auto scale = host::known_strip_scale("Zel.Standby_compass", 0x2000, card, window);
  ASSERT_TRUE(scale.has_value());
  EXPECT_EQ(scale->low_column, 106.0);
  EXPECT_EQ(scale->high_column, 1711.0);
  EXPECT_EQ(scale->index_column, 91.0);
  struct Case {
    const char* gauge;
    uint32_t bitmap;
    host::Image strip, window;
  } others[] = {
      {"Zel.Other", 0x2000, card, window},
      {"Zel.Standby_compass", 0x2010, card, window},
      {"Zel.Standby_compass", 0x2000, host::Image(1816, 84), window},
      {"Zel.Standby_compass", 0x2000, card, host::Image(190, 83)},
      {nullptr, 0x2000, card, window},
  };
  for (const Case& c : others)
    EXPECT_FALSE(host::known_strip_scale(c.gauge, c.bitmap, c.strip, c.window).has_value())
        << (c.gauge ? c.gauge : "(no name)") << " " << host::hex(c.bitmap) << " " << c.strip.width() << "x"
        << c.strip.height() << " behind " << c.window.width() << "x" << c.window.height();
}

// The host follows a module's records only where the walk of `check` could: a module of the
// broken corpus whose records it cannot follow safely is refused with those findings, every
// other one opens (or fails to load for the loader's own reasons).
TEST(SessionOpen, RefusesRecordsItCannotFollowWithTheirFindings) {
  const ScratchDir scratch;
  for (const BrokenModule& b : broken_modules()) {
    SCOPED_TRACE(b.name);
    const std::vector<uint8_t> file = b.make();
    const auto unsafe = host::unsafe_to_follow(file);
    const std::string error = open_error(scratch.write(std::string("open-") + b.name + ".gau", file));
    if (unsafe.empty()) {
      EXPECT_THAT(error, ::testing::Not(::testing::HasSubstr("the host can follow")));
    } else {
      EXPECT_THAT(error, ::testing::HasSubstr("is not a gauge module the host can follow"));
      for (const host::Finding& f : unsafe) EXPECT_THAT(error, ::testing::HasSubstr(std::string("[") + f.check->id + "]"));
    }
  }
}

// A section's data in the file may run far past its virtual size; the host watches only what
// the loader maps of it.
TEST(SessionOpen, WatchesOnlyWhatTheLoaderMapsOfASection) {
  const ScratchDir scratch;
  ModuleOptions o;
  o.string_element = false;
  SyntheticModule m = build_module(o);
  const size_t entry = std::find_if(m.sections.begin(), m.sections.end(), [](auto& s) { return s.name == ".data"; }) -
                       m.sections.begin();
  const size_t raw_size = kOptionalHeader + 224 + 40 * entry + 16;
  const uint32_t raw_offset = m.file[raw_size + 4] | m.file[raw_size + 5] << 8;
  for (int i = 0; i < 4; ++i) m.file[raw_size + i] = static_cast<uint8_t>(0x40000 >> (8 * i));
  m.file.resize(raw_offset + 0x40000);  // the file holds it all
  EXPECT_TRUE(host::check_module_file(m.file).empty());
  auto session = host::Session::open(scratch.write("long-raw-data.gau", m.file));
  session->show();
  EXPECT_TRUE(session->violations().empty());
}

// Records changed one word at a time never crash the host in its own code: what the walk of
// `check` cannot follow is refused, the rest is shown. Routine addresses are left alone, and so
// are mutants whose routines are not code: what runs there is the module's own affair.
TEST(SessionOpen, MutatedRecordsNeverCrashTheHost) {
  const ScratchDir scratch;
  ModuleOptions o;
  o.string_element = false;  // no text to draw: no wait for a desktop
  const SyntheticModule good = build_module(o);
  const auto section = [&](const char* name) {
    return *std::find_if(good.sections.begin(), good.sections.end(), [&](auto& s) { return s.name == name; });
  };
  const auto data = section(".data"), text = section(".text");
  std::mt19937 random(1998);
  size_t refused = 0, shown = 0;
  for (int i = 0; i < 400; ++i) {
    SyntheticModule m = good;
    const uint32_t word = good.image_base + data.rva + 4 * (random() % (data.virtual_size / 4));
    if (text.rva <= good.get32(word) - good.image_base && good.get32(word) - good.image_base < text.rva + text.virtual_size)
      continue;  // a routine's address: another routine there is still code, and running it is the module's affair
    const uint32_t values[] = {0, 0xffffffffu, static_cast<uint32_t>(random()), good.image_base + static_cast<uint32_t>(random() % 0x6000),
                               m.get32(word) + 4, m.get32(word) - 4, 1, 9};
    m.set32(word, values[random() % std::size(values)]);
    const auto findings = host::check_module_file(m.file);
    if (std::any_of(findings.begin(), findings.end(), [](const host::Finding& f) {
          return f.check->id == std::string("routine.address") || f.check->id == std::string("code.unfollowable");
        }))
      continue;
    SCOPED_TRACE("word " + host::hex(word) + " is " + host::hex(m.get32(word)));
    const std::string path = scratch.write("mutant.gau", m.file);
    if (!host::unsafe_to_follow(m.file).empty()) {
      EXPECT_THAT(open_error(path), ::testing::HasSubstr("the host can follow"));
      ++refused;
      continue;
    }
    auto session = host::Session::open(path);
    session->show();
    session->click(5, 5);
    ++shown;
  }
  EXPECT_GT(refused, 20u);
  EXPECT_GT(shown, 20u);
}

}  // namespace
}  // namespace zel::test
