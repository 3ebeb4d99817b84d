// The version resource (VS_VERSIONINFO) of a module: the fixed file information and the strings.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace zel::host {

struct VersionInfo {
  uint32_t file_version_ms = 0, file_version_ls = 0;
  uint32_t product_version_ms = 0, product_version_ls = 0;
  std::map<std::string, std::string> strings;  // "FileVersion" -> "1.0.0", from every string table
};

// Throws FormatError where the resource is not a version block it can read.
VersionInfo read_version_info(std::span<const uint8_t> resource);

}  // namespace zel::host
