// Text for legends, from Debian's Liberation and DejaVu fonts through stb_truetype. Capital
// letters are scaled to an exact pixel height so that a legend's rows are where the panel
// drawing puts them.
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include "picgen.h"

#ifndef ZEL_FONT_DIR
#define ZEL_FONT_DIR "/usr/share/fonts/truetype"
#endif

namespace picgen {
namespace {

struct LoadedFont {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  int cap_units = 0;  // height of 'H' in font units
};

const char* font_file(Face f) {
  switch (f) {
    case Face::SansBold: return ZEL_FONT_DIR "/liberation/LiberationSans-Bold.ttf";
    case Face::Sans: return ZEL_FONT_DIR "/liberation/LiberationSans-Regular.ttf";
    case Face::SansCondensedBold: return ZEL_FONT_DIR "/liberation/LiberationSansNarrow-Bold.ttf";
    case Face::Mono: return ZEL_FONT_DIR "/dejavu/DejaVuSansMono-Bold.ttf";
  }
  throw std::logic_error("unknown face");
}

const LoadedFont& font(Face f) {
  static std::map<Face, std::unique_ptr<LoadedFont>> cache;
  auto& slot = cache[f];
  if (!slot) {
    auto lf = std::make_unique<LoadedFont>();
    std::ifstream in(font_file(f), std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open font ") + font_file(f));
    lf->data.assign(std::istreambuf_iterator<char>(in), {});
    if (!stbtt_InitFont(&lf->info, lf->data.data(), stbtt_GetFontOffsetForIndex(lf->data.data(), 0)))
      throw std::runtime_error(std::string("cannot read font ") + font_file(f));
    int x0, y0, x1, y1;
    stbtt_GetCodepointBox(&lf->info, 'H', &x0, &y0, &x1, &y1);
    lf->cap_units = y1 - y0;
    slot = std::move(lf);
  }
  return *slot;
}

// Coverage of one glyph, positioned with its pen at pen_x (fractional) on `baseline`.
struct Glyph {
  int x0, y0, w, h;
  std::vector<unsigned char> alpha;
};

Glyph rasterise(const LoadedFont& f, float scale, int cp, float shift_x) {
  Glyph g{};
  int x1, y1;
  stbtt_GetCodepointBitmapBoxSubpixel(&f.info, cp, scale, scale, shift_x, 0, &g.x0, &g.y0, &x1, &y1);
  g.w = x1 - g.x0;
  g.h = y1 - g.y0;
  if (g.w > 0 && g.h > 0) {
    g.alpha.resize(static_cast<size_t>(g.w) * g.h);
    stbtt_MakeCodepointBitmapSubpixel(&f.info, g.alpha.data(), g.w, g.h, g.w, scale, scale, shift_x, 0, cp);
  }
  return g;
}

// Lays out the text and calls put(x, y, coverage) for every covered pixel, relative to the pen
// origin at x = 0 on the baseline. Returns ink extent [ink_left, ink_right].
template <class Put>
std::pair<int, int> layout(std::string_view text, const TextStyle& s, Put put) {
  const LoadedFont& f = font(s.face);
  const float scale = static_cast<float>(s.cap_height) / f.cap_units;
  double pen = 0;
  int ink_left = 1 << 30, ink_right = -(1 << 30);
  for (size_t i = 0; i < text.size(); ++i) {
    const int cp = static_cast<unsigned char>(text[i]);
    // Solid text places each letter at its exact pen position (thresholding keeps it crisp);
    // smooth text snaps the pen to whole pixels so that vertical stems stay sharp.
    const int pen_px = static_cast<int>(std::floor(pen));
    const float shift = s.render == Render::Solid ? static_cast<float>(pen - pen_px) : 0.0f;
    Glyph g = rasterise(f, scale, cp, shift);
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) {
        const unsigned char a = g.alpha[static_cast<size_t>(y) * g.w + x];
        if (!a) continue;
        if (s.render == Render::Solid && a < 128) continue;
        const int px = pen_px + g.x0 + x;
        ink_left = std::min(ink_left, px);
        ink_right = std::max(ink_right, px);
        put(px, g.y0 + y, a / 255.0);
      }
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&f.info, cp, &adv, &lsb);
    pen += adv * scale + s.tracking;
    if (i + 1 < text.size())
      pen += scale * stbtt_GetCodepointKernAdvance(&f.info, cp, static_cast<unsigned char>(text[i + 1]));
  }
  if (ink_left > ink_right) ink_left = ink_right = 0;
  return {ink_left, ink_right};
}

}  // namespace

int text_width(std::string_view text, const TextStyle& style) {
  auto [l, r] = layout(text, style, [](int, int, double) {});
  return r - l + 1;
}

void draw_text(Canvas& c, int left, int top, std::string_view text, const TextStyle& style) {
  auto [l, r] = layout(text, style, [](int, int, double) {});
  (void)r;
  const int ox = left - l, baseline = top + style.cap_height;
  layout(text, style, [&](int x, int y, double a) {
    if (style.render == Render::Solid)
      c.set(ox + x, baseline + y, style.colour);
    else
      c.blend(ox + x, baseline + y, style.colour, a);
  });
}

void draw_text_centred(Canvas& c, double centre_x, int top, std::string_view text, const TextStyle& style) {
  const int w = text_width(text, style);
  draw_text(c, static_cast<int>(std::lround(centre_x + 0.5 - w / 2.0)), top, text, style);
}

}  // namespace picgen
