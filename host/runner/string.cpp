// String elements: a text box filled by the module's text callback.
//
// At every update the host lends the element a buffer of kTextBufferSize bytes, cleared to
// zero, writes its address into text_buffer and calls the text callback with var1's value (var2
// is kept current but feeds nothing). The text is what stands in the buffer up to its first zero
// byte; the host reads no byte past the buffer. A callback that leaves no zero byte in the
// buffer, or writes into the guard bytes that follow it, breaks the contract.
//
// The box (box_width by box_height pixels at the element's x, y) is filled with colour2, and the
// text set over it in colour1, centred in the box both ways and clipped to it, in the record's
// font_name and font_weight with a character height (ascent plus descent) of box_height pixels,
// anti-aliased. Where the system has no face of that name, Arial is set in Liberation Sans, its
// metric-compatible replacement; another missing face leaves the box without text. The box is
// then drawn by the rule of every picture: with bit 0 of image_flags set, its pure black pixels
// stay unpainted. colour3 and the numbers at bytes 284 to 292 are not used.
#include <windows.h>
#include <dwrite.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "element_kinds.h"

namespace zel::host {
namespace {

constexpr size_t kTextBufferSize = 64;
constexpr size_t kGuardSize = 16;
constexpr char kGuard = static_cast<char>(0xA5);

// The buffer lives as long as the session: lent again at each install, it keeps its address.
void install_string(Session&, ElementState& st) {
  if (st.buffer.size() != kTextBufferSize + kGuardSize) st.buffer.assign(kTextBufferSize + kGuardSize, 0);
}

void update_string(Session& s, ElementState& st) {
  auto* e = reinterpret_cast<StringElement*>(st.element);
  e->var1.value = s.variable(e->var1.token);
  e->var2.value = s.variable(e->var2.token);
  if (!e->text_callback) {
    s.violation("string element at " + hex(reinterpret_cast<uintptr_t>(e)) + " names no text callback");
    return;
  }
  std::fill(st.buffer.begin(), st.buffer.begin() + kTextBufferSize, 0);
  std::fill(st.buffer.begin() + kTextBufferSize, st.buffer.end(), kGuard);
  e->text_buffer = st.buffer.data();
  st.result = s.call_text_callback(e->text_callback, e->var1.value);

  const char* text = st.buffer.data();
  const void* end = std::memchr(text, 0, kTextBufferSize);
  const std::string what = "text callback " + hex(reinterpret_cast<uintptr_t>(e->text_callback));
  if (std::any_of(st.buffer.begin() + kTextBufferSize, st.buffer.end(), [](char c) { return c != kGuard; }))
    s.violation(what + " wrote past the end of the host's " + std::to_string(kTextBufferSize) +
                "-byte text buffer");
  else if (!end)
    s.violation(what + " left no terminating zero in the host's " + std::to_string(kTextBufferSize) +
                "-byte text buffer");
  st.text.assign(text, end ? static_cast<const char*>(end) : text + kTextBufferSize);
}

// The text is set with DirectWrite, which rasterises glyphs without a device context: a GDI
// context for the display makes Wine wait for its desktop process, seconds on a machine without
// a display. DirectWrite is found at run time, as gaugehost links only the system libraries that
// the compiler adds by default.
template <class T>
struct ComRef {
  T* p = nullptr;
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  T** out() { return &p; }
};

struct TextSystem {
  IDWriteFactory* factory = nullptr;     // kept for the life of the process
  IDWriteFontCollection* fonts = nullptr;
};

const TextSystem& text_system() {
  static const TextSystem t = [] {
    TextSystem t;
    // From the system folder only, never a file of that name beside the program.
    HMODULE m = LoadLibraryExA("dwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    using Create = HRESULT WINAPI(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);
    auto* create =
        m ? reinterpret_cast<Create*>(reinterpret_cast<void*>(GetProcAddress(m, "DWriteCreateFactory"))) : nullptr;
    if (!create || FAILED(create(DWRITE_FACTORY_TYPE_ISOLATED, __uuidof(IDWriteFactory),
                                 reinterpret_cast<IUnknown**>(&t.factory))))
      return TextSystem{};
    if (FAILED(t.factory->GetSystemFontCollection(&t.fonts, FALSE))) t.fonts = nullptr;
    return t;
  }();
  return t;
}

// The family of `name`, or of its metric-compatible replacement where the system lacks it (as
// Debian's fonts-liberation stand in for Arial).
bool find_family(IDWriteFontCollection* fonts, const std::string& name, UINT32& index) {
  struct Replacement {
    const char* face;
    const wchar_t* with;
  };
  static constexpr Replacement kReplacements[] = {{"arial", L"Liberation Sans"}};
  std::wstring wide(name.begin(), name.end());
  BOOL exists = FALSE;
  if (SUCCEEDED(fonts->FindFamilyName(wide.c_str(), &index, &exists)) && exists) return true;
  for (const Replacement& r : kReplacements)
    if (lstrcmpiA(name.c_str(), r.face) == 0 && SUCCEEDED(fonts->FindFamilyName(r.with, &index, &exists)) && exists)
      return true;
  return false;
}

// The text's coverage of each pixel of a width by height box, per channel (a grey level on
// Wine, sub-pixel coverage where the system renders so): the text centred in the box, its
// character height (ascent plus descent) the box's height. Empty if the face is not there.
Image text_coverage(const StringElement& e, const std::string& text, int width, int height) {
  const TextSystem& t = text_system();
  if (!t.fonts) return {};
  const std::string name(e.font_name, strnlen(e.font_name, sizeof e.font_name));
  UINT32 index = 0;
  if (!find_family(t.fonts, name, index)) return {};
  ComRef<IDWriteFontFamily> family;
  ComRef<IDWriteFont> font;
  ComRef<IDWriteFontFace> face;
  // A weight of 0 is Windows' "any weight": the normal one.
  const uint32_t w = e.font_weight == 0 ? 400 : std::min<uint32_t>(e.font_weight, 999);
  const auto weight = static_cast<DWRITE_FONT_WEIGHT>(w);
  if (FAILED(t.fonts->GetFontFamily(index, family.out())) ||
      FAILED(family->GetFirstMatchingFont(weight, DWRITE_FONT_STRETCH_NORMAL, DWRITE_FONT_STYLE_NORMAL, font.out())) ||
      FAILED(font->CreateFontFace(face.out())))
    return {};
  DWRITE_FONT_METRICS m;
  face->GetMetrics(&m);
  const float em = static_cast<float>(height) * m.designUnitsPerEm / (m.ascent + m.descent);

  std::vector<UINT32> code_points(text.begin(), text.end());
  for (UINT32& c : code_points) c &= 0xFF;  // the bytes as Latin-1
  std::vector<UINT16> glyphs(code_points.size());
  std::vector<DWRITE_GLYPH_METRICS> metrics(code_points.size());
  if (FAILED(face->GetGlyphIndices(code_points.data(), static_cast<UINT32>(code_points.size()), glyphs.data())) ||
      FAILED(face->GetGdiCompatibleGlyphMetrics(em, 1.0f, nullptr, FALSE, glyphs.data(),
                                                static_cast<UINT32>(glyphs.size()), metrics.data(), FALSE)))
    return {};
  std::vector<float> advances;
  float line = 0;
  for (const DWRITE_GLYPH_METRICS& g : metrics) {
    advances.push_back(std::round(g.advanceWidth * em / m.designUnitsPerEm));
    line += advances.back();
  }
  const DWRITE_GLYPH_RUN run{face.p, em, static_cast<UINT32>(glyphs.size()), glyphs.data(), advances.data(),
                             nullptr, FALSE, 0};
  // Whole-pixel origin and baseline keep the stems on pixel columns.
  const float x = std::floor((width - line) / 2 + 0.5f);
  const float baseline = std::round(em * m.ascent / m.designUnitsPerEm);
  ComRef<IDWriteGlyphRunAnalysis> analysis;
  if (FAILED(t.factory->CreateGlyphRunAnalysis(&run, 1.0f, nullptr, DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC,
                                               DWRITE_MEASURING_MODE_GDI_CLASSIC, x, baseline, analysis.out())))
    return {};
  const RECT box{0, 0, width, height};
  std::vector<BYTE> rgb(static_cast<size_t>(width) * height * 3);
  if (FAILED(analysis->CreateAlphaTexture(DWRITE_TEXTURE_CLEARTYPE_3x1, &box, rgb.data(),
                                          static_cast<UINT32>(rgb.size()))))
    return {};
  Image out(width, height);
  for (int y = 0; y < height; ++y)
    for (int px = 0; px < width; ++px) {
      const BYTE* p = &rgb[(static_cast<size_t>(y) * width + px) * 3];
      out.set(px, y, {p[0], p[1], p[2]});
    }
  return out;
}

// The coverage of the last texts set, by everything that decides it: a gauge's readout changes
// far more seldom than a window is drawn.
const Image& cached_text_coverage(const StringElement& e, const std::string& text, int width, int height) {
  struct Key {
    std::string face;
    uint32_t weight;
    std::string text;
    int width, height;
    bool operator<(const Key& o) const {
      return std::tie(face, weight, text, width, height) < std::tie(o.face, o.weight, o.text, o.width, o.height);
    }
  };
  static std::map<Key, Image> cache;
  constexpr size_t kMaxEntries = 256;
  Key key{std::string(e.font_name, strnlen(e.font_name, sizeof e.font_name)), e.font_weight, text, width, height};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() >= kMaxEntries) cache.clear();
  return cache.emplace(std::move(key), text_coverage(e, text, width, height)).first->second;
}

Rgb from_colour_word(uint32_t w) {
  return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16)};
}

uint8_t blend(uint8_t under, uint8_t over, uint8_t coverage) {
  return static_cast<uint8_t>((under * (255 - coverage) + over * coverage + 127) / 255);
}

void draw_string(const Session&, const ElementState& st, Image& canvas) {
  const auto* e = reinterpret_cast<const StringElement*>(st.element);
  const int width = static_cast<int>(std::min<uint32_t>(e->box_width, 4096));
  const int height = static_cast<int>(std::min<uint32_t>(e->box_height, 4096));
  if (width == 0 || height == 0) return;
  const Rgb ink = from_colour_word(e->colour1), ground = from_colour_word(e->colour2);
  Image box(width, height, ground);
  if (!st.text.empty()) {
    const Image& coverage = cached_text_coverage(*e, st.text, width, height);
    if (!coverage.empty())
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const Rgb c = coverage.at(x, y);
          box.set(x, y, {blend(ground.r, ink.r, c.r), blend(ground.g, ink.g, c.g), blend(ground.b, ink.b, c.b)});
        }
  }
  canvas.draw(box, e->header.x, e->header.y, e->header.image_flags & kImageBlackUnpainted);
}

}  // namespace

const ElementKindOps kStringOps = {install_string, update_string, draw_string};

}  // namespace zel::host
