// The arguments gaugehost gives the process it starts (a module's path, a folder given to
// --gauges, a --set) reach it as they were typed, whatever quotes and backslashes they hold.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "child_process.h"

namespace zel::test {
namespace {

TEST(ChildProcess, EveryArgumentComesBackAsTheCommandLineParserReadsIt) {
  const wchar_t* const kArguments[] = {
      L"plain",
      L"",
      L"two words",
      L"C:\\gauges\\",            // a folder typed with its trailing backslash
      L"\\\\server\\share\\",      // and a network one
      L"a\\\\b",                  // backslashes before no quote stay as they are
      L"say \"hi\"",
      L"back\\\"slash",           // a backslash before a quote
      L"\\\\\"",                  // two backslashes, then a quote
      L"\"",
      L"\u65e5\u672c.gau",
      L"--set=83=90",
  };
  std::wstring line = L"gaugehost.exe";
  for (const wchar_t* a : kArguments) line += L" " + host::quote_argument(a);
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(count, static_cast<int>(std::size(kArguments)) + 1) << "an argument ran into the next one";
  for (size_t i = 0; i < std::size(kArguments); ++i) EXPECT_EQ(std::wstring(argv[i + 1]), kArguments[i]) << i;
  LocalFree(argv);
}

}  // namespace
}  // namespace zel::test
