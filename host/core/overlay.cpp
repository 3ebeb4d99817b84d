#include "overlay.h"

#include <cstdio>
#include <vector>

#include <stb/stb_easy_font.h>

namespace zel::host {
namespace {

void outline(Image& im, int x0, int y0, int x1, int y1, Rgb c) {
  for (int x = x0; x <= x1; ++x) im.set(x, y0, c), im.set(x, y1, c);
  for (int y = y0; y <= y1; ++y) im.set(x0, y, c), im.set(x1, y, c);
}

void fill(Image& im, int x0, int y0, int x1, int y1, Rgb c) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) im.set(x, y, c);
}

std::string hex_id(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

}  // namespace

void draw_label(Image& im, int x, int y, const std::string& text, Rgb colour) {
  std::vector<char> t(text.begin(), text.end());
  t.push_back(0);
  const int w = stb_easy_font_width(t.data()), h = stb_easy_font_height(t.data());
  fill(im, x, y, x + w + 1, y + h, {16, 16, 16});
  std::vector<float> quads(16 * 4 * t.size() * 4);  // four vertices of 16 bytes per quad
  unsigned char rgba[4] = {colour.r, colour.g, colour.b, 255};
  const int n = stb_easy_font_print(static_cast<float>(x + 1), static_cast<float>(y + 1), t.data(), rgba,
                                    quads.data(), static_cast<int>(quads.size() * sizeof(float)));
  for (int q = 0; q < n; ++q) {
    const float* v = &quads[static_cast<size_t>(q) * 16];  // x, y, z, colour for each vertex
    fill(im, static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[8]) - 1, static_cast<int>(v[9]) - 1, colour);
  }
}

void draw_mouse_overlay(Image& im, const MouseMap& map, int scale) {
  // Parents first, children over them; the outer parent is the whole gauge and gets no outline.
  for (const MouseArea& p : map.parents()) {
    if (p.depth == 1) {
      if (p.help_id) draw_label(im, 2, 2, "help " + hex_id(p.help_id), kHelpAreaColour);
      continue;
    }
    outline(im, p.box.x * scale, p.box.y * scale, (p.box.x + p.box.width) * scale - 1,
            (p.box.y + p.box.height) * scale - 1, kHelpAreaColour);
    draw_label(im, p.box.x * scale + 2, p.box.y * scale + 2, "help " + hex_id(p.help_id), kHelpAreaColour);
  }
  for (const MouseArea& c : map.children()) {
    outline(im, c.box.x * scale, c.box.y * scale, (c.box.x + c.box.width) * scale - 1,
            (c.box.y + c.box.height) * scale - 1, kClickAreaColour);
    draw_label(im, c.box.x * scale + 2, c.box.y * scale + 2, hex_id(c.event_id), kClickAreaColour);
  }
}

}  // namespace zel::host
