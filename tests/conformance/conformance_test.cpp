// The contract every gauge module keeps with the host, checked on every module the build makes:
// the file's shape, the records as loaded, the lifecycle's service calls, the calling
// convention, and the resources.
#include <algorithm>
#include <set>

#include "dib_check.h"
#include "element_kind_table.h"
#include "known_names.h"
#include "test_support.h"
#include "version_info.h"

namespace zel::test {
namespace {

using host::ServiceCall;
using host::Session;

// A fixture is built for each test and each module, so every test starts from a freshly opened
// session in which no service has been called. The tests drive the module through `s_` and then
// compare the service calls the session recorded. TearDown adds a last check to each of them: the
// session must have noted no violations.
class Conformance : public ::testing::TestWithParam<BuiltModule> {
 protected:
  void SetUp() override { s_ = host::Session::open(module_path(GetParam().file_name)); }
  void TearDown() override {
    // TearDown runs even when SetUp threw, and then there is no session to ask.
    if (s_) EXPECT_EQ(s_->violations(), std::vector<std::string>{});
  }
  // The mouse list's address is taken from the first argument of the recorded install call. The
  // result is null until the module has been installed, and again after clear_calls(), so fetch it
  // between the two.
  MouseRect* mouse_list_of_install() const {
    for (auto& c : s_->calls())
      if (c.slot == kMouseRectsInstall) return reinterpret_cast<MouseRect*>(c.args[0]);
    return nullptr;
  }
  std::unique_ptr<Session> s_;
};

TEST_P(Conformance, FileIsAModuleAWindows98LoaderTakes) {
  const host::PeImage& pe = s_->file();
  EXPECT_EQ(pe.machine, 0x14c);
  EXPECT_TRUE(pe.is_dll());
  EXPECT_EQ(pe.subsystem, 2) << "Windows GUI subsystem";
  EXPECT_EQ(pe.os_major, 4);
  EXPECT_EQ(pe.os_minor, 0);
  EXPECT_EQ(pe.subsystem_major, 4);
  EXPECT_EQ(pe.subsystem_minor, 0);
  EXPECT_EQ(pe.directory(9).rva, 0u) << "no TLS directory";
  // Base relocations let the loader place the module elsewhere, which
  // LoadsAndRunsAwayFromItsPreferredBase depends on.
  EXPECT_FALSE(pe.relocations.empty()) << "base relocations present";
  EXPECT_NE(pe.entry_rva, 0u);
  const host::Section* text = pe.section_at(pe.entry_rva);
  // An assertion, because the next line dereferences the section.
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->executable());

  // Exactly two data exports, by name and ordinal, in writable memory.
  EXPECT_EQ(pe.export_ordinal_base, 1u);
  ASSERT_EQ(pe.exports.size(), 2u);
  const std::pair<uint32_t, const char*> expected[] = {{1, "ImportTable"}, {2, "Linkage"}};
  for (auto [ordinal, name] : expected) {
    SCOPED_TRACE(name);
    // Looked up by ordinal and then compared by name, so two correct names with their ordinals
    // swapped still fail.
    auto it = std::find_if(pe.exports.begin(), pe.exports.end(), [&](auto& e) { return e.ordinal == ordinal; });
    ASSERT_NE(it, pe.exports.end());
    EXPECT_EQ(it->name, name);
    const host::Section* sec = pe.section_at(it->rva);
    ASSERT_NE(sec, nullptr);
    // Writable because these records are changed in place after loading:
    // EveryServiceCallReadsTheServicesAddressAfresh, for one, stores a new services address in the
    // import table.
    EXPECT_TRUE(sec->writable());
    EXPECT_FALSE(sec->executable());
  }

  // Imports: none, or only what the gauge declares (the trim readout's wsprintfA).
  const std::string libs = GetParam().import_libraries;
  if (libs.empty()) {
    EXPECT_TRUE(pe.imports.empty()) << "imports " << (pe.imports.empty() ? "" : pe.imports[0].dll);
  } else {
    ASSERT_EQ(pe.imports.size(), 1u);
    // DLL names are compared without regard to case, as Windows treats them; function names on the
    // next line must match exactly.
    EXPECT_STRCASEEQ(pe.imports[0].dll.c_str(), "USER32.dll");
    EXPECT_EQ(pe.imports[0].functions, std::vector<std::string>{"wsprintfA"});
  }

  // No runtime linked: the code, records and directories add at most 4 KiB to the resources.
  // Counted as the sections' contents: each section is padded to 512 bytes in the file, so the
  // file size grows by whole blocks as a gauge's records pass a block boundary.
  uint32_t content = 0;
  // The smaller of the two sizes leaves out file padding as well as zero-filled memory that takes
  // no file space. A section of 300 bytes padded to 512 counts 300; one of 600 bytes in memory
  // with 512 in the file counts 512.
  for (auto& sec : pe.sections)
    if (sec.name != ".rsrc") content += std::min(sec.virtual_size, sec.raw_size);
  EXPECT_LE(content, 4096u);
}

// Nothing is installed here, so the records still hold their load-time values. Words the host
// fills in later must be zero at this point.
TEST_P(Conformance, RecordsAsLoadedHoldOnlyTheModulesOwnValues) {
  const auto* link = s_->linkage();
  EXPECT_EQ(link->id, 0x13u);
  // The OR of several words is zero only when each of them is, so one comparison covers them all.
  EXPECT_EQ(link->reserved[0] | link->reserved[1] | link->reserved[2], 0u);
  EXPECT_NE(link->gauges[0], nullptr);
  // The gauge list ends at its first null pointer, so a null second entry means one gauge.
  EXPECT_EQ(link->gauges[1], nullptr) << "exactly one gauge";
  EXPECT_EQ(s_->import_table()->id, 0x0Fu);
  EXPECT_EQ(s_->import_table()->end[0] | s_->import_table()->end[1], 0u);

  const GaugeHeader* h = s_->header();
  EXPECT_EQ(h->version, 610u);
  EXPECT_GT(std::strlen(h->name), 0u);
  EXPECT_EQ(h->reserved, 0u);
  EXPECT_TRUE(std::all_of(std::begin(h->host_0), std::end(h->host_0), [](uint32_t w) { return w == 0; }));
  ASSERT_NE(h->elements, nullptr);
  EXPECT_EQ(h->elements[1], nullptr) << "one top element";

  const auto tree = element_tree(*s_);
  // The first entry of the tree is the top element, the background; the loop below relies on this
  // when it exempts tree[0] from having no children.
  const auto* bg = reinterpret_cast<const StaticImageElement*>(tree[0]);
  EXPECT_EQ(bg->header.kind, uint32_t{kStaticImage});
  EXPECT_EQ(bg->header.bitmap_id, kBackgroundBitmap);
  EXPECT_EQ(bg->header.x, 0);
  EXPECT_EQ(bg->header.y, 0);
  // Null only until install: the lifecycle test expects this same field to hold the session's host
  // picture afterwards.
  EXPECT_EQ(bg->host_image, nullptr);
  std::set<const ElementHeader*> seen;
  for (const ElementHeader* e : tree) {
    SCOPED_TRACE("element kind " + std::to_string(e->kind));
    // insert() reports false for an address already in the set, which catches an element reachable
    // twice.
    EXPECT_TRUE(seen.insert(e).second) << "listed twice";
    EXPECT_EQ(e->gauge, h);
    EXPECT_NE(host::element_kind_row(e->kind), nullptr) << "a kind the host knows";
    if (e != tree[0]) EXPECT_EQ(e->children, nullptr) << "no child has children";
    const uint32_t host_words = e->host_0[0] | e->host_0[1] | e->host_0[2] | e->host_0[3] | e->host_1 |
                                e->host_2[0] | e->host_2[1];
    EXPECT_EQ(host_words, 0u);
    if (e->failures) {
      EXPECT_EQ(e->failures->end[0] | e->failures->end[1] | e->failures->end[2] | e->failures->end[3], 0u)
          << "a failure list of one pair ends with four zero words";
    }
    if (e->kind == kIcon) {
      const auto* icon = reinterpret_cast<const IconElement*>(e);
      EXPECT_EQ(icon->var.value, 0.0);
      EXPECT_GE(icon->picture_count, 1u);
    }
  }
}

TEST_P(Conformance, LifecycleCallsTheServicesInOrderWithTheGaugesOwnRecords) {
  ElementHeader* bg = s_->header()->elements[0];
  GaugeHeader* h = s_->header();
  // The value only has to be recognisable: it must arrive unchanged as the second argument of the
  // elements_install call below.
  s_->install(0x1234abcd);
  // Three calls are the minimum: elements install, mouse install and mouse register. Each bound
  // variable adds one, so a gauge with two of them makes five.
  ASSERT_GE(s_->calls().size(), 3u);
  const uint8_t* host_image = reinterpret_cast<StaticImageElement*>(bg)->host_image;
  ASSERT_EQ(host_image, reinterpret_cast<const uint8_t*>(s_->host_picture()));
  MouseRect* list = mouse_list_of_install();
  ASSERT_NE(list, nullptr);
  std::vector<ServiceCall> expected = {{kElementsInstall, {word(bg), 0x1234abcd}}};
  // Variables are bound after the elements are installed and before the mouse list is. The whole
  // sequence is compared at once, so an extra, missing or reordered call fails.
  for (ModuleVar* v : s_->bound_vars()) expected.push_back({kModuleVarBind, {word(v)}});
  // The third argument is an address 4 bytes into the host picture, not a copy of what lies there.
  expected.push_back({kMouseRectsInstall, {word(list), word(h), word(host_image) + 4}});
  expected.push_back({kMouseRectsRegister, {word(list), word(h)}});
  EXPECT_EQ(s_->calls(), expected);
  ASSERT_NE(s_->mouse_map(), nullptr) << "the mouse list is well formed";

  // Clearing drops the install calls, so the second comparison covers only the later stages. The
  // list's address was saved above because it can no longer be looked up.
  s_->clear_calls();
  s_->initialize();
  s_->update();
  s_->generate(0x55aa);
  s_->draw();
  s_->query();
  s_->kill();
  // Six lifecycle calls give seven service calls: kill first unregisters the mouse list, then
  // kills the elements.
  const std::vector<ServiceCall> rest = {
      {kElementsInitialize, {word(bg)}},      {kElementsUpdate, {word(bg)}},
      {kElementsGenerate, {word(bg), 0x55aa}}, {kElementsDraw, {word(bg)}},
      {kElementsQuery, {word(bg)}},           {kMouseRectsUnregister, {word(list), word(h)}},
      {kElementsKill, {word(bg)}},
  };
  EXPECT_EQ(s_->calls(), rest);
}

size_t record_size(const ElementHeader* e) {
  // A kind without a row counts as a bare header, the part every element has.
  const host::ElementKindRow* row = host::element_kind_row(e->kind);
  return row ? row->size : sizeof(ElementHeader);
}

TEST_P(Conformance, BoundVariablesBelongToNoElement) {
  s_->install();
  const auto tree = element_tree(*s_);
  for (ModuleVar* v : s_->bound_vars()) {
    const auto* first = reinterpret_cast<const uint8_t*>(v);
    const auto* last = first + sizeof(ModuleVar);
    for (const ElementHeader* e : tree) {
      const auto* start = reinterpret_cast<const uint8_t*>(e);
      // Both ranges exclude their end. An element at 100 with 64 bytes ends at 164, so a variable
      // starting at 164 does not overlap it.
      EXPECT_FALSE(first < start + record_size(e) && last > start) << "a bound ModuleVar overlaps an element";
    }
  }
}

// Query must read the header's elements word each time it is called, while update keeps using the
// background element even when that word points elsewhere. The expected calls show both: with the
// list swapped, query passes `other` and update still passes `bg`.
TEST_P(Conformance, QueryFollowsTheHeadersElementsWordAtEveryCall) {
  s_->install();
  GaugeHeader* h = s_->header();
  ElementHeader* const bg = h->elements[0];
  // Another record of the module's own (the host finds the gauge a service serves by its records).
  auto* other = reinterpret_cast<ElementHeader*>(h);
  // Like the module's own list, the substitute ends with a null pointer.
  ElementHeader* other_list[] = {other, nullptr};
  ElementHeader** original = h->elements;
  h->elements = other_list;
  s_->clear_calls();
  s_->query();
  s_->update();
  // Put back before the last query, which must follow the word back to the background. The
  // substitute list is a local array, so the header must not keep pointing at it.
  h->elements = original;
  s_->query();
  const std::vector<ServiceCall> expected = {
      {kElementsQuery, {word(other)}}, {kElementsUpdate, {word(bg)}}, {kElementsQuery, {word(bg)}}};
  EXPECT_EQ(s_->calls(), expected);
}

// Replaces the services table from inside elements_install; the rest of gauge_install must go
// to the new table.
PanelServices* g_first_table = nullptr;
// The service table holds plain function pointers, which cannot capture anything, so the
// replacements reach the original table and the counter through globals. The counter outlives a
// test and has to be reset for each module.
int g_second_table_calls = 0;
void ZEL_STDCALL second_mouse_rects_install(MouseRect* l, GaugeHeader* h, const uint8_t* size) {
  ++g_second_table_calls;
  // Passing the call on to the original service lets the install complete as usual.
  g_first_table->mouse_rects_install(l, h, size);
}
void ZEL_STDCALL second_mouse_rects_register(MouseRect* l, GaugeHeader* h) {
  ++g_second_table_calls;
  g_first_table->mouse_rects_register(l, h);
}

TEST_P(Conformance, EveryServiceCallReadsTheServicesAddressAfresh) {
  g_first_table = s_->services();
  // A full copy, so services other than the two replaced below still reach the original functions
  // and are not counted.
  PanelServices second = *g_first_table;
  second.mouse_rects_install = &second_mouse_rects_install;
  second.mouse_rects_register = &second_mouse_rects_register;
  g_second_table_calls = 0;
  s_->set_service_hook([&](uint32_t slot) {
    // The switch happens during the module's first service call. A module that had kept the
    // table's address from before that call would go on using the old table, leaving the count at
    // 0.
    if (slot == kElementsInstall) s_->import_table()->services = &second;
  });
  s_->install();
  s_->set_service_hook(nullptr);
  // `second` is a local, so the import table must stop pointing at it before the test returns.
  s_->import_table()->services = g_first_table;
  // One mouse install and one mouse register.
  EXPECT_EQ(g_second_table_calls, 2);
}

TEST_P(Conformance, LoadsAndRunsAwayFromItsPreferredBase) {
  // Read before the reset, since the file information belongs to the session being released.
  const uint32_t preferred = s_->file().image_base;
  s_.reset();
  s_ = host::Session::open(module_path(GetParam().file_name), {.avoid_preferred_base = true});
  const auto base = word(s_->module());
  EXPECT_NE(base, preferred);
  // A pointer that was not relocated would still refer to the preferred base and fall outside this
  // range.
  auto inside = [&](const void* p) { return word(p) >= base && word(p) < base + s_->file().size_of_image; };
  EXPECT_TRUE(inside(s_->header()));
  EXPECT_TRUE(inside(s_->header()->elements[0]));
  EXPECT_TRUE(inside(reinterpret_cast<const void*>(s_->header()->install)));
  s_->show();
  EXPECT_FALSE(s_->canvas().empty());
  s_->kill();
}

TEST_P(Conformance, EntryRoutineAcceptsEveryNotification) {
  const void* entry = reinterpret_cast<const uint8_t*>(s_->module()) + s_->file().entry_rva;
  for (uint32_t reason : {0u, 1u, 2u, 3u}) {
    // The arguments are those of a DLL entry point: module, reason, reserved. The module is
    // already loaded, so these are extra notifications. The return value is read from eax, where
    // the convention puts it.
    auto o = host::probe_call({entry, {word(s_->module()), reason, 0}, host::Returns::Nothing, {}});
    EXPECT_EQ(o.raw.eax, 1u) << "reason " << reason;
    EXPECT_EQ(o.faults, std::vector<std::string>{}) << "reason " << reason;
  }
}

// Every value callback, called with awkward values under every x87 mode, keeps the calling
// convention and writes nothing (the session reports both as violations).
TEST_P(Conformance, ValueCallbacksKeepTheConventionForEveryValue) {
  for (const auto& [cb, var] : s_->value_callbacks())
    for (uint16_t cw : all_control_words())
      for (double v : host::kAwkwardValues) {
        // The callback reads its input from the variable, so the value is stored before each call.
        // There is no expectation here; TearDown fails the test if the session recorded a
        // violation.
        var->value = v;
        s_->call_value_callback(cb, var, cw);
      }
}

TEST_P(Conformance, ResourcesAreTheVersionAndThePicturesTheRecordsName) {
  const host::PeImage& pe = s_->file();
  // The version resource, type 16 and id 1, belongs to no element and is entered by hand. Bitmaps,
  // type 2, are added from the elements.
  std::set<std::pair<uint32_t, uint32_t>> expected = {{16, 1}};
  std::map<uint32_t, std::vector<uint32_t>> owned;  // element bitmap base -> ids
  std::set<uint32_t> moving_images;                   // bases of moving images' strips
  for (ElementHeader* e : element_tree(*s_)) {
    const host::ElementKindRow* row = host::element_kind_row(e->kind);
    const uint32_t count = row ? host::owned_picture_count(*row, reinterpret_cast<const uint8_t*>(e)) : 0;
    if (e->kind == kMovingImage) moving_images.insert(e->bitmap_id);
    if (e->kind == kString) EXPECT_EQ(e->bitmap_id, kNoBitmap);
    for (uint32_t k = 0; k < count; ++k) {
      // Pictures are numbered from the element's bitmap id in steps of kPictureStep: a count of 3
      // gives the base, base + step and base + 2 * step.
      expected.insert({2, e->bitmap_id + kPictureStep * k});
      owned[e->bitmap_id].push_back(e->bitmap_id + kPictureStep * k);
    }
  }
  std::set<std::pair<uint32_t, uint32_t>> actual;
  for (auto& r : pe.resources) {
    EXPECT_FALSE(r.named);
    EXPECT_EQ(r.language, 0x409u) << "resource " << r.type << "/" << r.id;
    actual.insert({r.type, r.id});
  }
  // Set equality works both ways: a picture no element owns fails just as a missing one does.
  EXPECT_EQ(actual, expected);

  for (auto& [base, ids] : owned) {
    std::vector<host::Dib> pictures;
    for (uint32_t id : ids) {
      SCOPED_TRACE("bitmap " + host::hex(id));
      const host::Resource* r = pe.resource(2, id);
      ASSERT_NE(r, nullptr);
      pictures.push_back(check_resource_dib(pe.resource_data(*r)));
    }
    SCOPED_TRACE("pictures of bitmap " + host::hex(base));
    if (moving_images.count(base)) {
      // The strip, then the window picture: as tall as the strip, and no wider.
      ASSERT_EQ(pictures.size(), 2u);
      EXPECT_EQ(pictures[0].image.height(), pictures[1].image.height());
      EXPECT_GE(pictures[0].image.width(), pictures[1].image.width());
      continue;
    }
    // The list is never empty, because a base enters `owned` only along with its first picture.
    for (const host::Dib& d : pictures) {
      EXPECT_EQ(d.image.width(), pictures[0].image.width()) << "one element's pictures share one size";
      EXPECT_EQ(d.image.height(), pictures[0].image.height()) << "one element's pictures share one size";
    }
  }

  const host::Resource* v = pe.resource(16, 1);
  ASSERT_NE(v, nullptr);
  auto info = host::read_version_info(pe.resource_data(*v));
  // The high half is the major version and the low half the minor, so 0x00010000 is 1.0, matching
  // the "1.0.0" strings below.
  EXPECT_EQ(info.file_version_ms, 0x00010000u);
  EXPECT_EQ(info.file_version_ls, 0u);
  EXPECT_EQ(info.product_version_ms, 0x00010000u);
  EXPECT_EQ(info.product_version_ls, 0u);
  EXPECT_EQ(info.strings["FileVersion"], "1.0.0");
  EXPECT_EQ(info.strings["ProductVersion"], "1.0.0");
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so module
// folders must be too.
std::string name_of(const ::testing::TestParamInfo<BuiltModule>& info) { return info.param.folder; }
// The set's file names what the gauge uses, no more: every token it reads (0, no variable, aside),
// every event it sends and every help id it offers, under its own gauge name; and each printed
// strip scale is of a moving image's strip of the gauge, with the pictures it was measured on.
TEST_P(Conformance, TheSetsFileNamesWhatTheGaugeUses) {
  const auto& modules = host::set_facts().modules;
  const auto m = std::find_if(modules.begin(), modules.end(),
                              [](const host::SetModule& x) { return x.file_name == GetParam().file_name; });
  ASSERT_NE(m, modules.end()) << "no module line in zel.set";
  EXPECT_EQ(m->gauge_name, s_->header()->name);
  s_->install();
  // As sets, order and repeats do not matter: numbers 5, 3, 5 in the file match a gauge that uses
  // 3 and 5.
  const auto numbers = [](const std::vector<host::KnownNumber>& named) {
    std::set<uint32_t> out;
    for (const host::KnownNumber& k : named) out.insert(k.number);
    return out;
  };
  std::set<uint32_t> tokens, events, help_ids;
  for (uint32_t t : s_->tokens_read())
    if (t) tokens.insert(t);
  ASSERT_NE(s_->mouse_map(), nullptr);
  for (const auto& c : s_->mouse_map()->children())
    if (c.event_id) events.insert(c.event_id);
  for (const auto& p : s_->mouse_map()->parents())
    if (p.help_id) help_ids.insert(p.help_id);
  EXPECT_EQ(numbers(m->tokens), tokens);
  EXPECT_EQ(numbers(m->events), events);
  EXPECT_EQ(numbers(m->help_ids), help_ids);
  for (const host::KnownStrip& k : m->strips) {
    SCOPED_TRACE("strip " + host::hex(k.strip_bitmap));
    const auto tree = element_tree(*s_);
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [&](const ElementHeader* e) {
      return e->kind == kMovingImage && e->bitmap_id == k.strip_bitmap;
    })) << "no moving image shows it";
    const host::Dib* strip = s_->picture(k.strip_bitmap);
    const host::Dib* window = s_->picture(k.strip_bitmap + kPictureStep);
    ASSERT_TRUE(strip && window);
    // The addresses are compared, so the lookup must return this very entry. That works only while
    // `modules`, `m` and `k` refer to the shared table; a copy of the entry would never match.
    EXPECT_EQ(host::known_strip(m->gauge_name, k.strip_bitmap, strip->image.width(), strip->image.height(),
                                window->image.width(), window->image.height()),
              &k)
        << "measured on pictures of other sizes";
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, Conformance, ::testing::ValuesIn(kBuiltModules), name_of);

}  // namespace
}  // namespace zel::test
