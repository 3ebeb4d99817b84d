// The blank switch panel as the host sees it: a background and nothing else, a mouse list of
// frame entries only, and a picture that no variable changes.
#include "test_support.h"

namespace zel::test {
namespace {

// Opens the panel by its gauge name through the shared fixture and inspects three things: its
// records and host calls, its answer to clicks, and the canvas it draws. Each test gets a fresh
// SetUp and takes the gauge only as far as it needs, install for the mouse list or show for a
// drawn picture. Host calls are checked by their position in the log.
class BlankSwitches : public GaugeTest {
 protected:
  void SetUp() override { open("blank_switches"); }
};

TEST_F(BlankSwitches, RecordsAreABackgroundAndNothingElse) {
  const GaugeHeader* h = s_->header();
  EXPECT_EQ(std::string(h->name), "Zel.Blank_switches.") << "the name keeps its full stop";
  EXPECT_EQ(h->size, 159u);
  ASSERT_EQ(element_tree(*s_).size(), 1u);
  const ElementHeader* bg = h->elements[0];
  EXPECT_EQ(bg->children, nullptr);
  EXPECT_EQ(bg->failures, nullptr);
  EXPECT_EQ(bg->image_flags, 0x5u);

  // The mouse list holds only its frame entries, and is installed and registered all the same.
  s_->install();
  ASSERT_EQ(s_->calls().size(), 3u);
  EXPECT_EQ(s_->calls()[1].slot, uint32_t{kMouseRectsInstall});
  EXPECT_EQ(s_->calls()[2].slot, uint32_t{kMouseRectsRegister});
  const MouseRect* list = installed_mouse_list(*s_);
  ASSERT_NE(list, nullptr);
  // Registration must receive the very list that was installed, so the two arguments are compared
  // as addresses.
  EXPECT_EQ(s_->calls()[2].args[0], s_->calls()[1].args[0]);
  const MouseEntry expected[] = {
      {kMouseParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseEndOfParent, {0, 0, 0, 0}, -1, 0, 0, 0},
      {kMouseEndOfList, {0, 0, 0, 0}, -1, 0, 0, 0},
  };
  expect_mouse_list(list, expected);
  ASSERT_NE(s_->mouse_map(), nullptr);
  EXPECT_TRUE(s_->mouse_map()->children().empty());

  // With the log emptied, the calls made by kill count from index 0.
  s_->clear_calls();
  s_->kill();
  ASSERT_EQ(s_->calls().size(), 2u);
  EXPECT_EQ(s_->calls()[0].slot, uint32_t{kMouseRectsUnregister});
  EXPECT_EQ(s_->calls()[0].args[0], reinterpret_cast<uintptr_t>(list)) << "the list is unregistered";
  EXPECT_EQ(s_->calls()[1].slot, uint32_t{kElementsKill});
}

TEST_F(BlankSwitches, NoClickSendsAnythingAndNoHelpIsOffered) {
  s_->install();
  // In a 429 by 219 picture the last column is 428 and the last row 218. The final point falls on
  // the top selector, centred at (371, 58).
  for (auto [x, y] : {std::pair{0, 0}, std::pair{428, 0}, std::pair{0, 218}, std::pair{428, 218},
                      std::pair{214, 110}, std::pair{371, 60}}) {
    SCOPED_TRACE(::testing::Message() << x << ", " << y);
    EXPECT_EQ(s_->click(x, y), 0u);
    EXPECT_EQ(s_->help_at(x, y), 0u);
  }
  EXPECT_TRUE(s_->events_sent().empty());
}

TEST_F(BlankSwitches, DrawsItsPictureWhateverTheVariablesHold) {
  const host::Rgb backdrop{10, 120, 200};
  s_->set_backdrop(backdrop);
  s_->show();
  const host::Dib* d = s_->picture(0x1000);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->bits_per_pixel, 8);
  const host::Image& bg = d->image;
  ASSERT_EQ(bg.width(), 429);
  ASSERT_EQ(bg.height(), 219);
  // A copy, unlike the reference bg, so the redraw below cannot alter what the final canvas is
  // compared with.
  const host::Image first = s_->canvas();
  ASSERT_EQ(first.width(), 429);
  ASSERT_EQ(first.height(), 219);
  expect_canvas(*s_, backdrop, {});
  for (uint32_t token = 0; token < 400; ++token) s_->set_variable(token, 1.0);
  s_->update();
  s_->generate();
  s_->draw();
  EXPECT_TRUE(s_->canvas() == first) << "the picture never changes";
}

}  // namespace
}  // namespace zel::test
