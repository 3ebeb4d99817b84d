// Helpers shared by the tests that load built modules under Wine.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "built_modules.h"
#include "probe_call.h"
#include "session.h"

inline void PrintTo(const BuiltModule& m, std::ostream* os) { *os << m.file_name; }

namespace zel::test {

// Full path of a built module: the modules lie beside the test program.
std::string module_path(const std::string& file_name);
const BuiltModule& built_module(const std::string& folder);

// Opens the built module of gauge folder `folder` (fails the test if it does not load).
std::unique_ptr<host::Session> open_gauge(const std::string& folder, host::SessionOptions options = {});

// The elements of the loaded gauge: the background, then its children in list order.
std::vector<ElementHeader*> element_tree(const host::Session& s);

// One entry of a gauge's mouse list as a test expects it. The entry's callback and its last word
// are 0 in every entry, so they have no column.
struct MouseEntry {
  uint32_t kind;  // MouseRectKind
  MouseBox box;
  int32_t cursor;
  uint32_t help_id;
  uint32_t mouse_flags;
  uint32_t event_id;
};

// The list the gauge handed mouse_rects_install, at the last such call in s.calls(); null if it
// made none.
const MouseRect* installed_mouse_list(const host::Session& s);

// Checks `list` entry by entry against `expected`: every field of each entry, and its callback
// and last word 0. Each failure names its entry, "mouse entry 1" for the first.
void expect_mouse_list(const MouseRect* list, std::span<const MouseEntry> expected);

// The fixture the gauge tests share: the built module of one gauge folder, loaded for each test,
// and no violation recorded by its session at the end of the test.
class GaugeTest : public ::testing::Test {
 protected:
  // Opens the built module of gauge folder `folder`.
  void open(const char* folder);
  // Opens it and takes its element tree, which must hold `elements` elements (a fatal failure if
  // not).
  void open(const char* folder, size_t elements);
  // Expects the session, if one is open, to have recorded no violation.
  void TearDown() override;

  // Element `i` of the tree: 0 is the background, 1 its first child.
  template <class T>
  T* element(size_t i) const {
    return reinterpret_cast<T*>(tree_[i]);
  }
  // Child `child` of the background as an icon: 0 is the first child.
  IconElement* icon(size_t child) const { return element<IconElement>(child + 1); }

  // Expects the header's name and size, the background's image flags, and no failure list on the
  // background.
  void expect_header(const char* name, uint32_t size, uint32_t background_flags) const;

  std::unique_ptr<host::Session> s_;
  std::vector<ElementHeader*> tree_;
};

// The 32-bit address of a record, as the host's words and service arguments hold it.
inline uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Whether the n bytes at p are all 0, as a module declares its host words.
bool all_zero(const void* p, size_t n);

// The bytes of a file; empty if it cannot be read.
std::vector<uint8_t> read_all(const std::string& path);

// Expects a switch light icon of the anti-ice and toggle switch panels: two pictures from
// bitmap_id at (x, y), no failure list, and no value callback, so that the host shows the
// variable of `token` by its raw value.
void expect_raw_light_icon(const IconElement* e, uint32_t bitmap_id, int32_t x, int32_t y, uint32_t image_flags,
                           uint32_t token);

// Bitwise equality of doubles, so that -0.0, 0.0 and NaNs are told apart.
inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sets the x87 exception flags, the stack fault and the exception summary to `flags` (bits 0 to
// 7), leaving the rest of the state alone.
void set_exception_flags(uint16_t flags);

// Every x87 control word a host may run callbacks under (precision and rounding control).
std::vector<uint16_t> all_control_words();

// A picture the gauge shows, drawn whole at x, y of the canvas.
struct ShownPicture {
  uint32_t bitmap_id;
  int x, y;
};
// Checks the session's canvas pixel by pixel: each shown picture at its place (a later one over
// an earlier one), and elsewhere the background, with `backdrop` where it is pure black.
void expect_canvas(const host::Session& s, host::Rgb backdrop, std::span<const ShownPicture> shown);

}  // namespace zel::test
