// gaugehost render in three parts: the command line (render_command.cpp), drawing the frames
// (render_frames.cpp) and comparing with a reference picture (render_compare.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image.h"

namespace zel::host {
class Session;
}

namespace zel::cli {

enum class Unpainted { Backdrop, Transparent, Checkerboard };

struct Sweep {
  uint32_t token = 0;
  double from = 0, to = 0, step = 0;
  size_t frames() const;
};

struct RenderRequest {
  std::string file, out;
  std::vector<std::pair<uint32_t, double>> sets;
  host::Rgb backdrop = host::kDefaultBackdrop;
  Unpainted unpainted = Unpainted::Backdrop;
  bool overlay = false;
  int scale = 1, delay_ms = 50;
  std::optional<Sweep> sweep;
  // --compare
  std::string compare, diff;
  int tolerance = 0;
  bool update_reference = false;
};

// The frames as the gauge draws them, under the module guard: one, or one for each value of the
// sweep. `transparent` marks (not black) the pixels the gauge leaves unpainted, when asked for.
std::vector<host::Image> draw_frames(host::Session& s, const RenderRequest& r, host::Image& transparent);

// The reference picture, read before the module runs; none where --update-reference is to write
// it. Throws FileError.
std::optional<host::Image> read_reference(const RenderRequest& r);
// Compares the picture with the reference (or writes the reference); returns the exit status.
int compare_with_reference(const host::Image& picture, const std::optional<host::Image>& reference,
                           const RenderRequest& r);

}  // namespace zel::cli
