// The panel host driven as a live window drives it: every module of the set loaded at once, each
// away from its preferred base, through many full lifecycles and many unloads and reloads, with
// every byte of every module's records as it was after the first lifecycle and the process's
// memory flat. ZEL_SOAK_LIFECYCLES sets the lifecycles per gauge (default 10^4; `make bench` runs
// 10^5 and reports the figures).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "test_support.h"

namespace zel::test {
namespace {

size_t lifecycles_per_gauge() {
  const char* env = std::getenv("ZEL_SOAK_LIFECYCLES");
  return env && std::atol(env) > 0 ? static_cast<size_t>(std::atol(env)) : 10000;
}

// The process's committed private memory: its heaps, stacks and the host's own allocations,
// region by region (the process counters of Wine leave it 0).
size_t private_bytes() {
  size_t total = 0;
  MEMORY_BASIC_INFORMATION mbi;
  for (auto* p = static_cast<uint8_t*>(nullptr); VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;) {
    if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) total += mbi.RegionSize;
    auto* next = static_cast<uint8_t*>(mbi.BaseAddress) + mbi.RegionSize;
    if (next <= p) break;
    p = next;
  }
  return total;
}

// A module's writable memory, where its records lie, as it stands now.
struct Records {
  struct Range {
    const uint8_t* at;
    std::vector<uint8_t> bytes;
  };
  std::vector<Range> ranges;
  explicit Records(const host::Session& s) {
    const auto* base = reinterpret_cast<const uint8_t*>(s.module());
    for (const host::Section& sec : s.file().sections)
      if (sec.writable()) ranges.push_back({base + sec.virtual_address, {base + sec.virtual_address, base + sec.virtual_address + sec.virtual_size}});
  }
  bool unchanged() const {
    for (const Range& r : ranges)
      if (std::memcmp(r.at, r.bytes.data(), r.bytes.size()) != 0) return false;
    return true;
  }
};

// Mid-flight values, so that every callback and every picture choice runs.
constexpr std::pair<uint32_t, double> kValues[] = {
    {130, 1}, {165, 1}, {141, 1}, {11, 1}, {14, 1}, {136, 5000}, {144, 2000}, {304, 100},
    {312, 9000}, {310, -4000}, {315, 2000}, {319, 8000}, {83, 90},
};

std::vector<std::unique_ptr<host::Session>> open_all() {
  std::vector<std::unique_ptr<host::Session>> all;
  for (const BuiltModule& m : kBuiltModules) {
    all.push_back(host::Session::open(module_path(m.file_name), {.avoid_preferred_base = true}));
    for (auto [t, v] : kValues) all.back()->set_variable(t, v);
  }
  return all;
}

void lifecycle(host::Session& s) {
  s.install();
  s.initialize();
  s.update();
  s.generate();
  s.draw();
  s.query();
  s.kill();
  s.clear_calls();
}

TEST(PanelSoak, EveryModuleAtOnceThroughLifecyclesAndReloads) {
  const size_t n = lifecycles_per_gauge();
  auto all = open_all();
  ASSERT_GE(all.size(), 2u) << "the soak loads several modules at once";
  std::vector<Records> records;
  for (auto& s : all) {
    EXPECT_NE(reinterpret_cast<uintptr_t>(s->module()), s->file().image_base) << s->path();
    lifecycle(*s);
    ASSERT_FALSE(s->canvas().empty()) << s->path();
    records.emplace_back(*s);
  }
  // Warm up, so that the heap has grown to what one round of lifecycles needs.
  for (int k = 0; k < 50; ++k)
    for (auto& s : all) lifecycle(*s);
  const size_t before = private_bytes();
  std::vector<double> seconds(all.size());
  for (size_t k = 0; k < n; ++k)
    for (size_t g = 0; g < all.size(); ++g) {
      // The host draws again only what changed; every 100th lifecycle draws over another backdrop.
      if (k % 100 == 0) all[g]->set_backdrop({static_cast<uint8_t>(k / 100), 76, 84});
      const auto start = std::chrono::steady_clock::now();
      lifecycle(*all[g]);
      seconds[g] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!records[g].unchanged() || !all[g]->violations().empty()) {
        ADD_FAILURE() << all[g]->path() << ": records changed or contract broken in lifecycle " << k;
        for (const std::string& v : all[g]->violations()) ADD_FAILURE() << v;
        return;
      }
    }
  const size_t after = private_bytes();
  for (size_t g = 0; g < all.size(); ++g)
    std::printf("soak: %-26s %zu lifecycles in %6.2f s, %7.1f us each\n", kBuiltModules[g].file_name, n, seconds[g],
                seconds[g] * 1e6 / n);
  std::printf("soak: private memory %zu -> %zu bytes over the lifecycles\n", before, after);
  EXPECT_LE(after, before + 256 * 1024) << "memory grew over the lifecycles";

  // Unload and reload every module, each away from its preferred base again.
  constexpr int kRounds = 300;
  size_t reload_before = 0;
  const auto reload_start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    all.clear();
    all = open_all();
    if (round == 20) reload_before = private_bytes();
  }
  const double reload_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - reload_start).count();
  const size_t reload_after = private_bytes();
  std::printf("soak: %d rounds of unloading and reloading %zu modules in %.2f s; private memory %zu -> %zu bytes\n",
              kRounds, all.size(), reload_seconds, reload_before, reload_after);
  EXPECT_LE(reload_after, reload_before + 256 * 1024) << "memory grew over the reloads";
  // The last ones loaded run as the first did.
  for (auto& s : all) {
    lifecycle(*s);
    const Records after_first(*s);
    lifecycle(*s);
    EXPECT_TRUE(after_first.unchanged()) << s->path();
  }
  for (auto& s : all) {
    EXPECT_NE(reinterpret_cast<uintptr_t>(s->module()), s->file().image_base) << s->path();
    EXPECT_EQ(s->violations(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zel::test
