// fold_relocations MODULE: the build's last step for a gauge module. Moves the relocations out of
// the section of their own that the linker gives them, into the unused end of another section
// (see fold_relocations.h), rewriting the file in place; a module with nothing to fold is left
// as it is, with a line saying why.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fold_relocations.h"
#include "pe_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fold_relocations MODULE\n");
    return 2;
  }
  const std::filesystem::path path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fold_relocations: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  try {
    const auto folded = zel::host::fold_relocations(file);
    if (!folded) {
      std::printf("fold_relocations: %s keeps its relocation section: no other section has room for them\n", argv[1]);
      return 0;
    }
    // Written beside the module and renamed over it, so that a failure leaves the linked file.
    const std::filesystem::path temporary = path.string() + ".folding";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(folded->file.data()), static_cast<std::streamsize>(folded->file.size()));
      if (!out.flush()) {
        std::fprintf(stderr, "fold_relocations: cannot write %s\n", temporary.c_str());
        return 1;
      }
    }
    std::filesystem::rename(temporary, path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fold_relocations: %s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
