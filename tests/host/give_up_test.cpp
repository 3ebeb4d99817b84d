// A gauge whose routine hangs in its own module's code, given up in-process the way the live
// scene's watchdog does it: the routine returns to the host with the callee-saved registers and
// the x87 state the host had, the supervisor's record of the running routine is left as it was
// outside the routine, the gauge's code never runs again, and another module's routines run on.
#include <windows.h>

#include "module_builder.h"
#include "scratch_dir.h"
#include "supervisor.h"
#include "test_support.h"

namespace zel::test {
namespace {

constexpr unsigned kTimeoutMs = 300;

int fail_on_ending(const host::Ending& e) {
  static char line[1024];
  host::FixedText(line, sizeof line)
      .add("the process ends: ")
      .add(e.kind == host::Ending::Kind::Hang ? "a hang in " : "a crash in ")
      .add(e.routine ? e.routine : "the host")
      .add(e.what ? ": " : "")
      .add(e.what ? e.what : "")
      .add("\n");
  host::write_text(GetStdHandle(STD_ERROR_HANDLE), line);
  return 70;
}

uint16_t x87_control_word() {
  uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

class GiveUp : public ::testing::Test {
 protected:
  // One supervisor for the process, as in the live scene: given up here, or the process ends.
  static void SetUpTestSuite() {
    host::supervise("give_up_test", kTimeoutMs, fail_on_ending);
    host::give_up_hung_gauges();
  }
  static void TearDownTestSuite() { host::stop_watchdog(); }

  // The test module with its value callback (in_callback) or else its gauge_update looping
  // forever. In the first, gauge_update's `ret` after its call of elements_update (gauge_draw
  // follows it) is made int3: a routine that goes on after its callback was given up crashes.
  std::string hanging_module(bool in_callback) const {
    ModuleOptions o;
    o.string_element = false;  // under Wine, the first text drawn waits seconds for a desktop
    if (in_callback) o.value_callback = {0xEB, 0xFE};  // jmp $
    SyntheticModule m = build_module(o);
    if (in_callback) {
      m.set8(m.at("gauge_draw") - 1, 0xCC);
    } else {
      m.set8(m.at("gauge_update"), 0xEB);
      m.set8(m.at("gauge_update") + 1, 0xFE);
    }
    return scratch_.write(in_callback ? "hangs-in-callback.gau" : "hangs-in-update.gau", m.file);
  }

  ScratchDir scratch_;
};

TEST_F(GiveUp, AHungRoutineReturnsToTheHostAndTheOtherModuleRunsOn) {
  struct Case {
    bool in_callback;
    const char* named;  // how the give-up names the routine
  } cases[] = {
      {false, "gauge_update"},
      // The callback is given up inside elements_update; gauge_update, which called the service,
      // goes with it as the service returns.
      {true, "value callback at 0x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    auto pump = open_gauge("pump_switches");
    auto hung = host::Session::open(hanging_module(c.in_callback));
    const HMODULE image = hung->module();
    {
      const host::Running gauge(nullptr, nullptr, 7);
      hung->install();
      hung->initialize();
    }
    ASSERT_FALSE(hung->given_up());
    const uint16_t cw = x87_control_word();
    const DWORD start = GetTickCount();
    {
      const host::Running gauge(nullptr, nullptr, 7);
      hung->update();
      EXPECT_EQ(host::running_routine(), nullptr) << "still marked: " << host::running_routine();
    }
    const DWORD took = GetTickCount() - start;
    EXPECT_GE(took, kTimeoutMs);
    EXPECT_LE(took, 2 * kTimeoutMs + host::kGiveUpGraceMs) << "given up late";
    EXPECT_TRUE(hung->given_up());
    EXPECT_EQ(x87_control_word(), cw);
    EXPECT_EQ(hung->violations(), std::vector<std::string>{}) << "the routine was stopped, not finished";

    host::GivenUp g{};
    ASSERT_TRUE(host::take_given_up(g));
    EXPECT_EQ(g.gauge, 7);
    EXPECT_THAT(g.routine, ::testing::StartsWith(c.named));
    if (c.in_callback) EXPECT_THAT(g.routine, ::testing::EndsWith("during gauge_update"));
    EXPECT_EQ(g.timeout_ms, kTimeoutMs);
    EXPECT_FALSE(host::take_given_up(g)) << "one give-up, handed out once";

    // Its code is not run again: its routines return at once, and nothing more is given up.
    const DWORD again = GetTickCount();
    {
      const host::Running gauge(nullptr, nullptr, 7);
      hung->update();
      hung->draw();
    }
    EXPECT_LT(GetTickCount() - again, kTimeoutMs / 2);
    EXPECT_FALSE(host::take_given_up(g));

    // Another module's routines run, and draw what its variables say.
    {
      const host::Running gauge(nullptr, nullptr, 8);
      pump->show();
      const host::Image off = pump->canvas();
      pump->set_variable(130, 1);
      pump->update();
      pump->generate();
      pump->draw();
      EXPECT_FALSE(pump->canvas() == off) << "the left pump switch did not move";
    }
    EXPECT_EQ(pump->violations(), std::vector<std::string>{});

    // Neither killed nor unloaded: the loader would run the module's entry point.
    {
      const host::Running gauge(nullptr, nullptr, 7);
      hung.reset();
    }
    MEMORY_BASIC_INFORMATION m{};
    ASSERT_TRUE(VirtualQuery(image, &m, sizeof m));
    EXPECT_EQ(m.Type, static_cast<DWORD>(MEM_IMAGE)) << "the given-up module was unloaded";
  }
}

// Hung in the host's code (here a service that sleeps forever, as one waiting on a lock would),
// the thread is not moved: the process ends with the hang's report, as it does outside the live
// scene.
TEST_F(GiveUp, AHangOutsideTheModulesCodeEndsTheProcess) {
  EXPECT_EXIT(
      {
        auto pump = open_gauge("pump_switches");
        pump->set_service_hook([](uint32_t) {
          for (;;) Sleep(10);
        });
        const host::Running gauge(nullptr, nullptr, 7);
        pump->install();
      },
      ::testing::ExitedWithCode(70), "the process ends: a hang in gauge_install");
}

}  // namespace
}  // namespace zel::test
