// Text between UTF-8, as gaugehost holds it, and the UTF-16 of the Windows API.
#pragma once

#include <string>

namespace zel::host {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

}  // namespace zel::host
