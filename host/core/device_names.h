// Names that Windows (and Wine) open as devices, not files, in any folder and with any extension:
// `COM1.gau`, `dist/AUX`, `nul.cfg`. Opening one waits on the device (a serial port, the
// console) and can hang for ever, so every reader of gaugehost refuses them without opening.
#pragma once

#include <string>
#include <string_view>

namespace zel::host {

// The device that `path` names ("COM1"), or empty for a file's name.
inline std::string device_named(std::string_view path) {
  const size_t slash = path.find_last_of("/\\:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));  // the extension does not matter
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string upper;
  for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const char* d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
    if (upper == d) return upper;
  // COM1 to COM9 and LPT1 to LPT9 (COM0 and LPT0 are files), and the ports Windows names by a
  // superscript digit (COM¹ to COM³, in UTF-8).
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return {};
  const std::string_view number = std::string_view(upper).substr(3);
  if ((number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" || number == "\xC2\xB2" ||
      number == "\xC2\xB3")
    return upper;
  return {};
}

// The reason a reader gives for refusing `path`, or empty where it names a file.
inline std::string device_refusal(std::string_view path) {
  const std::string d = device_named(path);
  return d.empty() ? d : d + " is the name of a device, not of a file";
}

}  // namespace zel::host
