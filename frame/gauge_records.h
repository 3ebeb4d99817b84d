// The records that a gauge module shares with the panel host, byte for byte.
//
// Every record is built from 32-bit little-endian words with 4-byte alignment: a double follows
// the field before it directly, even at an offset that is not a multiple of 8. Words marked
// "host" are 0 in the module's data; the host fills them, and the module reads none of them
// except host_image and text_buffer.
//
// The layouts are declared once, in gauge_records.inc, and instantiated twice:
//  - zel::         with real pointers, for code inside a 32-bit module or host process;
//  - zel::stored:: with every address as a 32-bit word, for reading a module file on any machine.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__i386__) && defined(_WIN32)
#define ZEL_STDCALL __attribute__((stdcall))
#define ZEL_LIVE_RECORDS 1
#else
#define ZEL_STDCALL
#define ZEL_LIVE_RECORDS 0
#endif

namespace zel {

// Identifier numbers that the host expects, supplied unchanged.
inline constexpr uint32_t kImportTableOrdinal = 1;  // the exports' ordinals
inline constexpr uint32_t kLinkageOrdinal = 2;
inline constexpr uint32_t kLinkageId = 0x13;
inline constexpr uint32_t kImportPanelServices = 0x0F;
inline constexpr uint32_t kGaugeVersion = 610;
inline constexpr uint32_t kBackgroundBitmap = 0x1000;
inline constexpr uint32_t kNoBitmap = 0xFFFFFFFF;
inline constexpr uint32_t kPictureStep = 3;  // picture k of an element with bitmap B is B + 3k
// Bit of an element's image_flags: its pictures' pure black (0, 0, 0) pixels stay unpainted. The
// host gives the other bits no meaning; the gauges set them as the simulator's panels do.
inline constexpr uint32_t kImageBlackUnpainted = 0x1;

enum ElementKind : uint32_t {
  kStaticImage = 0,
  kString = 2,
  kSlider = 3,
  kIcon = 4,
  kMovingImage = 5,
};

enum MouseRectKind : uint32_t {
  kMouseEndOfList = 0,
  kMouseParent = 1,
  kMouseChild = 2,
  kMouseEndOfParent = 3,
};

inline constexpr int32_t kNoCursor = -1;
inline constexpr int32_t kHandCursor = 5;
inline constexpr uint32_t kMouseLeftClick = 0x20000000;

// x, y, width and height, in pixels of the background picture.
struct MouseBox {
  int32_t x, y, width, height;
};

namespace stored {
template <class T>
using Addr = uint32_t;
#include "gauge_records.inc"
}  // namespace stored

#if ZEL_LIVE_RECORDS
static_assert(sizeof(void*) == 4, "gauge records are 32-bit");
template <class T>
using Addr = T*;
#include "gauge_records.inc"
#endif

}  // namespace zel
