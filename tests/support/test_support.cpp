/*
 * Loads built modules that lie beside the test program and checks what a session shows of them:
 * header, element tree, mouse list and canvas. A GaugeTest test calls open first, which fills the
 * session and, in the overload with a count, the element tree that the element and header checks
 * index. TearDown then compares the violations recorded by the session with an empty list. Two
 * global environments, registered during static initialisation, run before the first test: one
 * settles GoogleTest's watcher thread, the other puts the set's facts in use.
 */
#include "test_support.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "known_names.h"
#include "x87.h"

namespace zel::test {

std::string module_path(const std::string& file_name) {
  char exe[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string dir(exe, n);
  // Keeps the trailing separator: "C:\t\a.exe" gives "C:\t\". With no separator, npos + 1 wraps to
  // 0 and the folder is empty, leaving a relative path.
  dir = dir.substr(0, dir.find_last_of("\\/") + 1);
  return dir + file_name;
}

const BuiltModule& built_module(const std::string& folder) {
  for (auto& m : kBuiltModules)
    if (folder == m.folder) return m;
  throw std::runtime_error("no built module for gauge folder " + folder);
}

std::unique_ptr<host::Session> open_gauge(const std::string& folder, host::SessionOptions options) {
  return host::Session::open(module_path(built_module(folder).file_name), options);
}

std::vector<ElementHeader*> element_tree(const host::Session& s) {
  std::vector<ElementHeader*> out;
  ElementHeader* bg = s.header()->elements[0];
  out.push_back(bg);
  // The child array ends with a null pointer and may itself be null. Only this one level is
  // walked; children of children are not collected.
  if (bg->children)
    for (ElementHeader** c = bg->children; *c; ++c) out.push_back(*c);
  return out;
}

// Leaves tree_ empty, so a test that uses element, icon or expect_header needs the overload with a
// count.
void GaugeTest::open(const char* folder) { s_ = open_gauge(folder); }

void GaugeTest::open(const char* folder, size_t elements) {
  s_ = open_gauge(folder);
  tree_ = element_tree(*s_);
  // A fatal failure returns from open only, so the calling test body runs on unless it checks for
  // one.
  ASSERT_EQ(tree_.size(), elements);
}

void GaugeTest::TearDown() {
  // s_ is still null when open threw or was never called.
  if (s_) EXPECT_EQ(s_->violations(), std::vector<std::string>{});
}

void GaugeTest::expect_header(const char* name, uint32_t size, uint32_t background_flags) const {
  const GaugeHeader* h = s_->header();
  EXPECT_STREQ(h->name, name);
  EXPECT_EQ(h->size, size);
  EXPECT_EQ(tree_[0]->image_flags, background_flags);
  EXPECT_EQ(tree_[0]->failures, nullptr);
}

const MouseRect* installed_mouse_list(const host::Session& s) {
  const MouseRect* list = nullptr;
  for (const host::ServiceCall& c : s.calls())
    if (c.slot == kMouseRectsInstall) list = reinterpret_cast<const MouseRect*>(c.args[0]);
  return list;
}

void expect_mouse_list(const MouseRect* list, std::span<const MouseEntry> expected) {
  if (list == nullptr) {
    ADD_FAILURE() << "no mouse list to check";
    return;
  }
  // The length comes from `expected` alone: `list` must have at least that many entries, and
  // further ones are not looked at.
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("mouse entry " + std::to_string(i + 1));
    const MouseRect& m = list[i];
    const MouseEntry& e = expected[i];
    EXPECT_EQ(m.kind, e.kind);
    EXPECT_EQ(m.box.x, e.box.x);
    EXPECT_EQ(m.box.y, e.box.y);
    EXPECT_EQ(m.box.width, e.box.width);
    EXPECT_EQ(m.box.height, e.box.height);
    EXPECT_EQ(m.cursor, e.cursor);
    EXPECT_EQ(m.help_id, e.help_id);
    EXPECT_EQ(m.mouse_flags, e.mouse_flags);
    EXPECT_EQ(m.event_id, e.event_id);
    EXPECT_EQ(m.mouse_callback, nullptr);
    EXPECT_EQ(m.host_0, 0u);
  }
}

void expect_raw_light_icon(const IconElement* e, uint32_t bitmap_id, int32_t x, int32_t y, uint32_t image_flags,
                           uint32_t token) {
  EXPECT_EQ(e->header.kind, uint32_t{kIcon});
  EXPECT_EQ(e->header.bitmap_id, bitmap_id);
  EXPECT_EQ(e->header.x, x);
  EXPECT_EQ(e->header.y, y);
  EXPECT_EQ(e->header.image_flags, image_flags);
  EXPECT_EQ(e->header.failures, nullptr);
  EXPECT_EQ(e->var.token, token);
  EXPECT_EQ(e->value_callback, nullptr) << "the host reads the variable itself";
  EXPECT_EQ(e->picture_count, 2u);
}

bool all_zero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::all_of(b, b + n, [](uint8_t x) { return x == 0; });
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void set_exception_flags(uint16_t flags) {
  x87::Environment env;
  // fnstenv also masks all x87 exceptions after storing; the fldenv below brings back the saved
  // control word and with it the old masks.
  asm volatile("fnstenv %0" : "=m"(env));
  // Replaces the low byte only, keeping the condition codes and stack top above it: status 0x3821
  // with flags 0x04 becomes 0x3804. Bits of `flags` above 7 would leak into that upper byte.
  env.status = static_cast<uint16_t>((env.status & ~0xFF) | flags);
  asm volatile("fldenv %0" : : "m"(env));
}

std::vector<uint16_t> all_control_words() { return host::all_x87_control_words(); }

void expect_canvas(const host::Session& s, host::Rgb backdrop, std::span<const ShownPicture> shown) {
  const host::Dib* bg = s.picture(kBackgroundBitmap);
  ASSERT_NE(bg, nullptr);
  const host::Image& canvas = s.canvas();
  // Equal sizes let the loop below read both images with the same x and y.
  ASSERT_EQ(canvas.width(), bg->image.width());
  ASSERT_EQ(canvas.height(), bg->image.height());
  std::vector<const host::Image*> pictures;
  for (const ShownPicture& p : shown) {
    const host::Dib* d = s.picture(p.bitmap_id);
    ASSERT_NE(d, nullptr) << "bitmap " << host::hex(p.bitmap_id);
    pictures.push_back(&d->image);
  }
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const host::Rgb b = bg->image.at(x, y);
      // Black is see-through in the background only; a shown picture covers with all its pixels,
      // black ones included.
      host::Rgb want = b == host::kPureBlack ? backdrop : b;
      std::string from = "the background";
      for (size_t i = 0; i < shown.size(); ++i) {
        // Position inside the picture: for one placed at 10,20, canvas pixel 12,25 is its pixel
        // 2,5. The loop doesn't stop at a hit, so the last picture covering the pixel decides.
        const int px = x - shown[i].x, py = y - shown[i].y;
        if (px >= 0 && py >= 0 && px < pictures[i]->width() && py < pictures[i]->height()) {
          want = pictures[i]->at(px, py);
          from = "bitmap " + host::hex(shown[i].bitmap_id) + " at " + std::to_string(px) + "," + std::to_string(py);
        }
      }
      // Being fatal, this stops at the first wrong pixel instead of reporting thousands.
      ASSERT_EQ(canvas.at(x, y), want) << "canvas pixel " << x << "," << y << ", from " << from;
    }
}

}  // namespace zel::test

// GoogleTest's Windows build starts a watcher thread for each thread that first uses its
// thread-local state (the first SCOPED_TRACE or failure of a test). Under Wine a process that
// exits while such a thread is still starting now and then dies of SIGSEGV, after its tests have
// passed. So the main thread's watcher is started before the tests, and the run waits until the
// loader has attached it (the TLS callback below sees the attach), so that no test process ends
// with a thread half started.
namespace {

// Manual reset: once set it stays set, so a wait that begins after the attach returns at once.
HANDLE g_thread_attached = CreateEventW(nullptr, TRUE, FALSE, nullptr);

void NTAPI on_thread_event(PVOID, DWORD reason, PVOID) {
  // Runs on the new thread while the loader holds its lock, so it does no more than set the event.
  if (reason == DLL_THREAD_ATTACH && g_thread_attached) SetEvent(g_thread_attached);
}
// The linker sorts .CRT$XL* sections by suffix, which places this pointer inside the TLS callback
// array. Nothing refers to it by name, so `used` keeps it from being dropped.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK zel_test_thread_callback = on_thread_event;

size_t threads_of_this_process() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  size_t n = 0;
  THREADENTRY32 t{};
  // Thread32First fails unless dwSize is set beforehand.
  t.dwSize = sizeof t;
  // The snapshot holds the threads of the whole system, hence the filter by process.
  for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t))
    if (t.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snap);
  return n;
}

class WatcherStartedFirst : public ::testing::Environment {
  void SetUp() override {
    { SCOPED_TRACE("starts GoogleTest's watcher of the main thread"); }
    // With a single thread there is no attach to wait for, and the wait would last its full ten
    // seconds. A failed snapshot counts 0 and skips it too.
    if (threads_of_this_process() > 1) WaitForSingleObject(g_thread_attached, 10000);
  }
};
// GoogleTest takes ownership of the environment and deletes it. Environments are set up in the
// order they were added, so this one comes before the set facts.
[[maybe_unused]] ::testing::Environment* const g_watcher_started_first = ::testing::AddGlobalTestEnvironment(new WatcherStartedFirst);

// The set's file beside the tests in use, as gaugehost puts the one beside itself in use: the
// names and the strip scales the sessions report and draw with.
class SetFactsInUse : public ::testing::Environment {
 public:
  void SetUp() override { zel::host::use_set_facts(zel::host::read_set_facts(zel::test::module_path("zel.set"))); }
};
[[maybe_unused]] ::testing::Environment* const g_set_facts_in_use = ::testing::AddGlobalTestEnvironment(new SetFactsInUse);

}  // namespace
