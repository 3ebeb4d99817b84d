// The host's refusals: files that are missing, not modules, or broken give a HostError that
// says so, and never a crash.
#include <fstream>

#include "element_kinds.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace zel::test {
namespace {

std::string open_error(const std::string& path) {
  try {
    host::Session::open(path);
  } catch (const host::HostError& e) {
    return e.what();
  }
  return "(opened)";
}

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
      {"no exports", scratch.write("noexports.gau", no_exports), "does not export ordinals 1"},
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

}  // namespace
}  // namespace zel::test
