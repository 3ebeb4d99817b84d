// Readable names for the host numbers that this set's seven gauges use: host variable tokens,
// command events and help ids. The numbers are the simulator's; the names are what a panel
// builder reads beside them in gaugehost's output. A number the set does not use has no name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zel::host {

struct KnownNumber {
  uint32_t number;
  const char* name;
};

std::span<const KnownNumber> known_tokens();
std::span<const KnownNumber> known_events();
std::span<const KnownNumber> known_help_ids();

// The name of a number, or null where the set does not know it.
const char* token_name(uint32_t token);
const char* event_name(uint32_t event);
const char* help_name(uint32_t help_id);

// "0x101bf (65983)", and " left fuel pump ON" after it where the number has a name.
std::string describe_event(uint32_t event);
std::string describe_help(uint32_t help_id);
// "130", and " (left fuel pump switch)" after it where the token has a name.
std::string describe_token(uint32_t token);

}  // namespace zel::host
