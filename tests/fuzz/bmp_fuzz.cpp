// Arbitrary bytes as a panel background, through the bitmap decoder that `panel`, `live`, `check`
// and `inspect` share: the headers alone, as check and inspect read them, then the whole picture.
// Any crash, leak, undefined behaviour, input that hangs, or allocation larger than a picture at
// the limit (48 MiB; the test runs the fuzzer with a malloc limit of 64 MiB) is a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel::host;
  const std::span<const uint8_t> file(data, size);
  try {
    const BmpInfo info = read_bmp_info(file.first(std::min(size, kBmpHeadBytes)), size, "fuzz.bmp");
    (void)info.kind();
    const Image im = decode_bmp(file, "fuzz.bmp");
    if (im.width() != info.width || im.height() != info.height) __builtin_trap();  // the headers said another size
  } catch (const BitmapError&) {
    // Not a bitmap the decoder reads: it says so.
  }
  return 0;
}
