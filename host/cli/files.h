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
// Writes the bytes (to standard output for "-"); throws FileError naming it and the reason. A
// file is written under a temporary name beside it and then renamed over it, so that a command
// that fails or is stopped part way leaves the old file whole.
void write_file_or_throw(const std::string& path, const std::vector<uint8_t>& bytes, const char* what);
// Whether standard output goes to a terminal (a console, or the terminal that dist/gaugehost
// says it is passing the output on to): a picture is not written there.
bool stdout_is_terminal();
// Reads, once at start, what dist/gaugehost says of the terminal, and clears it for the
// processes gaugehost starts.
void note_terminal_output();
// Whether the two names are the same file: the same full path (the case of letters aside), or,
// where both exist, the same file of the volume (a link, a short name).
bool same_file(const std::string& a, const std::string& b);

// Throws UsageError where the output that `option` names is the file `input` (`what`: "the
// module", "the reference picture"): gaugehost writes nothing over a file it reads.
void refuse_overwriting(const std::string& out, const char* option, const std::string& input, const std::string& what);

// The full path of a name, as Windows resolves it against the current folder.
std::string full_path_of(const std::string& path);
// Whether an operand is a pattern for a shell to expand (a * or ?, and no file of that name):
// what cmd.exe hands over as typed, or a pattern quoted on Linux.
bool is_glob(const std::string& operand);
// The files and folders the pattern names, expanded part by part as a shell does, sorted
// within each part; none where nothing matches.
std::vector<std::string> expand_glob(const std::string& pattern);

// Whether the file is there (as a file, not a folder).
bool file_exists(const std::string& path);
bool is_folder(const std::string& path);
// The .gau files in a folder (not in its subfolders), sorted by name.
std::vector<std::string> gauge_files_in(const std::string& folder);

}  // namespace zel::cli
