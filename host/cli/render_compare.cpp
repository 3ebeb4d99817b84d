// render --compare: the picture against a reference, for golden-file workflows.
#include <cstdio>

#include "commands.h"
#include "errors.h"
#include "files.h"
#include "render.h"

namespace zel::cli {

std::optional<host::Image> read_reference(const RenderRequest& r) {
  // An empty result has two causes: no comparison was asked for, or the reference is yet to be
  // written. compare_with_reference reads it as the second, so it may be called only when
  // --compare was given; render returns before that otherwise.
  if (r.compare.empty() || (r.update_reference && !file_exists(r.compare))) return std::nullopt;
  try {
    return host::decode_png(read_file_or_throw(r.compare, "the reference picture"), r.compare);
  } catch (const FileError& e) {
    throw FileError(std::string(e.what()) + (r.update_reference ? "" : " (--update-reference writes it)"));
  } catch (const host::FormatError& e) {
    // A reference that exists but does not decode is an error even with --update-reference, so a
    // damaged or mistaken file is not overwritten.
    throw FileError(e.what());
  }
}

int compare_with_reference(const host::Image& picture, const std::optional<host::Image>& reference,
                           const RenderRequest& r) {
  // With -o - the PNG itself goes to standard output, and a message there would corrupt it.
  FILE* say = r.out == "-" ? stderr : stdout;
  if (!reference) {
    write_file_or_throw(r.compare, host::encode_png(picture), "the reference picture");
    std::fprintf(say, "wrote the reference %s\n", r.compare.c_str());
    return status(Exit::Ok);
  }
  const host::ImageDiff d = host::compare_images(picture, *reference, r.tolerance);
  // Pictures of different sizes are never the same, whatever the pixel count says.
  if (d.same_size && d.differing == 0) {
    std::fprintf(say, "same as %s\n", r.compare.c_str());
    return status(Exit::Ok);
  }
  // Only a picture that differs gets here, so a reference that matches within the tolerance is
  // left untouched. Updating counts as success and writes no diff picture.
  if (r.update_reference) {
    write_file_or_throw(r.compare, host::encode_png(picture), "the reference picture");
    std::fprintf(say, "updated the reference %s (%zu pixels differed)\n", r.compare.c_str(), d.differing);
    return status(Exit::Ok);
  }
  // The diff name is empty when the picture goes to standard output and --diff was not given; the
  // message then leaves it out as well.
  if (!r.diff.empty()) write_file_or_throw(r.diff, host::encode_png(d.picture), "the diff picture");
  const std::string diff_text = r.diff.empty() ? "" : "; diff picture " + r.diff;
  if (!d.same_size)
    std::fprintf(say, "differs: the picture is %d by %d, the reference %s is %d by %d%s\n", picture.width(),
                 picture.height(), r.compare.c_str(), reference->width(), reference->height(), diff_text.c_str());
  else
    std::fprintf(say, "differs: %zu of %d pixels, within columns %d to %d and rows %d to %d%s\n", d.differing,
                 picture.width() * picture.height(), d.left, d.right, d.top, d.bottom, diff_text.c_str());
  return status(Exit::Differs);
}

}  // namespace zel::cli
