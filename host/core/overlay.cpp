#include "overlay.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <stb/stb_easy_font.h>

#include "known_names.h"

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

void draw_label(Image& im, int x, int y, const std::string& text, Rgb colour, int size) {
  std::vector<char> t(text.begin(), text.end());
  t.push_back(0);
  const int w = stb_easy_font_width(t.data()), h = stb_easy_font_height(t.data());
  // A dark backing that lets what is under it show, so that the legend a label sits on stays
  // readable through it.
  for (int py = y; py <= y + (h + 1) * size; ++py)
    for (int px = x; px <= x + (w + 2) * size; ++px)
      if (px >= 0 && py >= 0 && px < im.width() && py < im.height()) {
        const Rgb c = im.at(px, py);
        im.set(px, py, {static_cast<uint8_t>(c.r * 2 / 5), static_cast<uint8_t>(c.g * 2 / 5), static_cast<uint8_t>(c.b * 2 / 5)});
      }
  std::vector<float> quads(16 * 4 * t.size() * 4);  // four vertices of 16 bytes per quad
  unsigned char rgba[4] = {colour.r, colour.g, colour.b, 255};
  const int n = stb_easy_font_print(1, 1, t.data(), rgba, quads.data(), static_cast<int>(quads.size() * sizeof(float)));
  for (int q = 0; q < n; ++q) {
    const float* v = &quads[static_cast<size_t>(q) * 16];  // x, y, z, colour for each vertex
    fill(im, x + static_cast<int>(v[0]) * size, y + static_cast<int>(v[1]) * size, x + static_cast<int>(v[8]) * size - 1,
         y + static_cast<int>(v[9]) * size - 1, colour);
  }
}

namespace {

// The id, and its name after it where the set names it and the label still fits the box.
std::string label(uint32_t id, const char* name, const char* prefix, int box_width, int size) {
  const std::string bare = prefix + hex_id(id);
  if (!name) return bare;
  std::string named = bare + " " + name;
  std::vector<char> t(named.begin(), named.end());
  t.push_back(0);
  return (stb_easy_font_width(t.data()) + 2) * size <= box_width ? named : bare;
}

}  // namespace

void draw_mouse_overlay(Image& im, const MouseMap& map, int scale) {
  // Text grows with the picture, so that labels are as legible at --scale 8 as at 2.
  const int size = std::max(1, scale / 2);
  // Parents first, children over them; the outer parent is the whole gauge and gets no outline.
  for (const MouseArea& p : map.parents()) {
    const std::string text = label(p.help_id, help_name(p.help_id), "help ", p.box.width * scale - 4, size);
    if (p.depth == 1) {
      if (p.help_id) draw_label(im, 2, 2, text, kHelpAreaColour, size);
      continue;
    }
    outline(im, p.box.x * scale, p.box.y * scale, (p.box.x + p.box.width) * scale - 1,
            (p.box.y + p.box.height) * scale - 1, kHelpAreaColour);
    draw_label(im, p.box.x * scale + 2, p.box.y * scale + 2, text, kHelpAreaColour, size);
  }
  for (const MouseArea& c : map.children()) {
    outline(im, c.box.x * scale, c.box.y * scale, (c.box.x + c.box.width) * scale - 1,
            (c.box.y + c.box.height) * scale - 1, kClickAreaColour);
    draw_label(im, c.box.x * scale + 2, c.box.y * scale + 2,
               label(c.event_id, event_name(c.event_id), "", c.box.width * scale - 4, size), kClickAreaColour, size);
  }
}

}  // namespace zel::host
