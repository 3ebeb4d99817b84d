// The corpus of broken modules: the well-formed synthetic module broken one thing at a time,
// each with the finding `gaugehost check` must give for it and the exit status it must end with
// (under the default --fail-on warning).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zel::test {

struct BrokenModule {
  const char* name;     // the file is NAME.gau
  const char* finding;  // the id of the finding it must give
  int exit_status;
  std::vector<uint8_t> (*make)();
};

std::span<const BrokenModule> broken_modules();

// Modules that are well formed on file but break the contract when they run: each gives no
// finding without --run and the finding `finding` with it.
struct RunModule {
  const char* name;
  const char* finding;
  std::vector<uint8_t> (*make)();
};

std::span<const RunModule> run_modules();

// The well-formed module the corpus is made from: it gives no finding at any severity.
std::vector<uint8_t> good_module();

}  // namespace zel::test
