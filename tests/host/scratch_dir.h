// A folder of the test's own under the system's temporary folder, removed with everything in it
// when the test ends, so that no test leaves files beside the built modules.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image.h"

namespace zel::test {

// Each object owns one new folder, so it cannot be copied: two owners would remove the same files.
// Declare it before whatever keeps its files open, such as a loaded module, since locals are
// destroyed in reverse order and Windows does not delete a module in use.
class ScratchDir {
 public:
  ScratchDir() {
    const auto base = std::filesystem::temp_directory_path();
    for (unsigned n = 0;; ++n) {
      dir_ = base / ("zel-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n));
      // create_directory returns false for a folder that exists, so a second object in this
      // process, or a leftover under the same process id, moves on to the next n. Other errors
      // throw and end the loop.
      if (std::filesystem::create_directory(dir_)) break;
    }
  }
  ~ScratchDir() {
    std::error_code ignored;
    // With an error code passed in, a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string folder() const { return dir_.string(); }

  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path(name);
  }
  // A 24-bit bitmap file of one colour.
  std::string write_bmp(const std::string& name, int width, int height, host::Rgb colour) const {
    // Bitmap rows are padded to four bytes: a width of 5 has 15 bytes of pixels, and (15 + 3) & ~3
    // gives 16.
    const int row = (width * 3 + 3) & ~3;
    std::vector<uint8_t> b(54 + static_cast<size_t>(row) * height);
    auto put = [&](size_t at, uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t at = 54 + static_cast<size_t>(y) * row + x * 3;
        b[at] = colour.b, b[at + 1] = colour.g, b[at + 2] = colour.r;
      }
    return write(name, b);
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace zel::test
