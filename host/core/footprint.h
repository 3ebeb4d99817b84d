// What a module file holds beyond its pictures: the file's size less the bytes of its bitmap
// resources. The headers, code, records, export and import directories, relocations, version
// resource, resource directory and the padding of every section to the file alignment make it up.
#pragma once

#include <cstdint>

#include "pe_image.h"

namespace zel::host {

struct Footprint {
  uint64_t file_size = 0;
  uint64_t bitmap_bytes = 0;  // the data of every bitmap resource (type 2)
  uint64_t beyond_bitmaps() const { return file_size - bitmap_bytes; }
};

Footprint footprint(const PeImage& pe);

}  // namespace zel::host
