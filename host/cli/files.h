// Files as gaugehost's commands read and write them: by their Unicode names, with the reason
// when it fails. "-" as an output is standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wide_text.h"

namespace zel::cli {

using host::narrow;
using host::widen;

// Reads the whole file; returns false with the reason ("no such file", "it is a folder", ...).
bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string& why);
// Reads the whole file or throws FileError naming it and the reason.
std::vector<uint8_t> read_file_or_throw(const std::string& path, const char* what);
// Writes the bytes (to standard output for "-"); throws FileError naming it and the reason.
void write_file_or_throw(const std::string& path, const std::vector<uint8_t>& bytes, const char* what);
// Whether the file is there (as a file, not a folder).
bool file_exists(const std::string& path);
bool is_folder(const std::string& path);
// The .gau files in a folder (not in its subfolders), sorted by name.
std::vector<std::string> gauge_files_in(const std::string& folder);

}  // namespace zel::cli
