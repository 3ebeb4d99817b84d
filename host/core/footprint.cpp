/*
 * Sums the unnamed type 2 resources, which beyond_bitmaps takes off the file's size.
 */
#include "footprint.h"

namespace zel::host {

Footprint footprint(const PeImage& pe) {
  Footprint f;
  f.file_size = pe.file().size();
  for (const Resource& r : pe.resources)
    if (!r.named && r.type == 2) f.bitmap_bytes += r.size;
  return f;
}

}  // namespace zel::host
