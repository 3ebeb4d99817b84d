// picgen GAUGE OUTDIR [--png[=ZOOM]]
// Draws the pictures of the gauge in folder GAUGE and writes each as OUTDIR/bitmap_XXXX.bmp
// (XXXX the resource id in lower-case hex), and OUTDIR/bitmaps.rc, the resource script that
// lists them, so that a gauge's bitmap ids are written down once, where its pictures are drawn;
// with --png also a PNG of each for looking at, ZOOM times enlarged.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include <stb/stb_image_write.h>

#include "picgen.h"

namespace {

class FileSink : public picgen::PictureSink {
 public:
  FileSink(std::string dir, int png_zoom) : dir_(std::move(dir)), zoom_(png_zoom) {}
  void add(uint32_t id, const picgen::Canvas& c, picgen::Depth depth) override {
    if (!ids_.insert(id).second) throw std::runtime_error("picture id drawn twice");
    if (id == 0 || id > 0xFFFF) throw std::runtime_error("picture id out of the resource range");
    char name[32];
    std::snprintf(name, sizeof name, "bitmap_%04x", id);
    const auto bytes = picgen::encode_bmp(c, depth);
    const std::string path = dir_ + "/" + name + ".bmp";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    if (zoom_ > 0) {
      const int w = c.width() * zoom_, h = c.height() * zoom_;
      std::vector<uint8_t> rgb;
      rgb.reserve(static_cast<size_t>(w) * h * 3);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const auto p = c.at(x / zoom_, y / zoom_);
          rgb.insert(rgb.end(), {p.r, p.g, p.b});
        }
      const std::string png_path = dir_ + "/" + name + ".png";
      if (!stbi_write_png(png_path.c_str(), w, h, 3, rgb.data(), w * 3))
        throw std::runtime_error("cannot write " + png_path);
    }
  }

  // The resource script of the pictures written, in id order.
  void write_resource_script(const std::string& gauge) const {
    const std::string path = dir_ + "/bitmaps.rc";
    std::ofstream out(path);
    out << "// The bitmaps of " << gauge << ", written by the picture generator.\n"
        << "LANGUAGE 0x09, 0x01\n";
    for (uint32_t id : ids_) {
      char line[64];
      std::snprintf(line, sizeof line, "0x%04x BITMAP \"bitmap_%04x.bmp\"\n", id, id);
      out << line;
    }
    if (!out) throw std::runtime_error("cannot write " + path);
  }

 private:
  std::string dir_;
  int zoom_;
  std::set<uint32_t> ids_;
};

}  // namespace

int main(int argc, char** argv) {
  int zoom = 0;
  if (argc == 4 && std::strcmp(argv[3], "--png") == 0) zoom = 1;
  if (argc == 4 && std::strncmp(argv[3], "--png=", 6) == 0) zoom = std::atoi(argv[3] + 6);
  if (argc < 3 || argc > 4 || (argc == 4 && (zoom < 1 || zoom > 16))) {
    std::fprintf(stderr, "usage: picgen GAUGE OUTDIR [--png[=ZOOM]]\ngauges:");
    for (auto& g : picgen::registry()) std::fprintf(stderr, " %s", g.gauge);
    std::fprintf(stderr, "\n");
    return 2;
  }
  for (auto& g : picgen::registry()) {
    if (std::strcmp(g.gauge, argv[1]) != 0) continue;
    try {
      FileSink sink(argv[2], zoom);
      g.draw(sink);
      sink.write_resource_script(argv[1]);
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "picgen %s: %s\n", argv[1], e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "picgen: no pictures registered for gauge '%s'\n", argv[1]);
  return 2;
}
