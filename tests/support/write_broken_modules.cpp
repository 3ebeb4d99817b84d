// Writes the corpus of broken modules into a folder, for the fuzzer's seeds and for the
// command-line tests: good.gau, NAME.gau for each broken module, and expected.txt with one line
// "NAME FINDING EXIT_STATUS" for each; NAME.gau for each module that breaks the contract only
// when it runs, and expected-run.txt with one line "NAME FINDING" for each.
// usage: write_broken_modules FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "broken_modules.h"

namespace {

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_broken_modules FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::ofstream expected(dir + "/expected.txt", std::ios::binary);
  bool ok = write(dir + "/good.gau", zel::test::good_module()) && static_cast<bool>(expected);
  for (const auto& b : zel::test::broken_modules()) {
    ok = ok && write(dir + "/" + b.name + ".gau", b.make());
    expected << b.name << ' ' << b.finding << ' ' << b.exit_status << '\n';
  }
  std::ofstream expected_run(dir + "/expected-run.txt", std::ios::binary);
  ok = ok && static_cast<bool>(expected_run);
  for (const auto& r : zel::test::run_modules()) {
    ok = ok && write(dir + "/" + r.name + ".gau", r.make());
    expected_run << r.name << ' ' << r.finding << '\n';
  }
  if (!ok) {
    std::fprintf(stderr, "write_broken_modules: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
