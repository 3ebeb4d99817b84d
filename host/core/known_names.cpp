/*
 * Gives names to the numbers of tokens, events and help ids, from three constant tables. The
 * lookups share one binary search, so each table must be in rising order, which is checked when
 * the file is compiled. The describe functions add the number itself, so an unknown one still
 * gives readable text.
 */
#include "known_names.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace zel::host {
namespace {

// Sorted by number.
constexpr KnownNumber kTokens[] = {
    {10, "panel lights switch"},
    {11, "strobe lights switch"},
    {13, "pitot heat switch"},
    {14, "landing lights switch"},
    {61, "caution lights bound variable"},
    {83, "heading, degrees"},
    {130, "left fuel pump switch"},
    {136, "left turbine"},
    {141, "left de-ice switch"},
    {144, "left engine temperature"},
    {165, "right fuel pump switch"},
    {171, "right turbine"},
    {176, "right de-ice switch"},
    {179, "right engine temperature"},
    {303, "right fuel"},
    {304, "left fuel"},
    {310, "pitch surface position"},
    {312, "roll surface position"},
    {315, "yaw surface position"},
    {319, "trim position"},
    {335, "trim readout second variable"},
};

// Put a new entry in its place by number; one out of order or repeated stops the build at the
// static_assert below.
constexpr KnownNumber kEvents[] = {
    {0x10018, "strobe lights toggle"},
    {0x10023, "de-ice toggle"},
    {0x100d6, "panel lights toggle"},
    {0x100d7, "landing lights toggle"},
    {0x10142, "pitot heat toggle"},
    {0x101bf, "left fuel pump ON"},
    {0x101c3, "left fuel pump OFF"},
    {0x101c4, "right fuel pump ON"},
    {0x101c8, "right fuel pump OFF"},
};

constexpr KnownNumber kHelpIds[] = {
    {0xa124, "trim"},
    {0xa12c, "roll position"},
    {0xa12d, "pitch position"},
    {0xa12e, "yaw position"},
    {0xa13b, "engine caution lights"},
    {0xa50e, "standby compass"},
};

// Equal neighbours fail as well as falling ones, so a number can't have two names. A table with
// fewer than two entries passes.
constexpr bool sorted(std::span<const KnownNumber> t) {
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i - 1].number >= t[i].number) return false;
  return true;
}
static_assert(sorted(kTokens) && sorted(kEvents) && sorted(kHelpIds), "name tables are looked up by binary search");

const char* find(std::span<const KnownNumber> table, uint32_t n) {
  // The search stops at the first entry not below `n`, which may be a larger number or the end,
  // hence both tests. Token 12 lands on 13 and gives null.
  auto it = std::lower_bound(table.begin(), table.end(), n, [](const KnownNumber& k, uint32_t v) { return k.number < v; });
  return it != table.end() && it->number == n ? it->name : nullptr;
}

// Event 0x10018 gives "0x10018 (65560) strobe lights toggle"; with a null name the text ends after
// the bracket.
std::string hex_and_decimal(uint32_t n, const char* name) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "0x%x (%u)", n, n);
  std::string s = buf;
  if (name) s += std::string(" ") + name;
  return s;
}

}  // namespace

std::span<const KnownNumber> known_tokens() { return kTokens; }
std::span<const KnownNumber> known_events() { return kEvents; }
std::span<const KnownNumber> known_help_ids() { return kHelpIds; }

// The result is null for an unknown number, so callers must test it before making a string of it.
const char* token_name(uint32_t token) { return find(kTokens, token); }
const char* event_name(uint32_t event) { return find(kEvents, event); }
const char* help_name(uint32_t help_id) { return find(kHelpIds, help_id); }

std::string describe_event(uint32_t event) { return hex_and_decimal(event, event_name(event)); }
std::string describe_help(uint32_t help_id) { return hex_and_decimal(help_id, help_name(help_id)); }

// Tokens are shown in decimal only: "83 (heading, degrees)", or just "12" when there is no name.
std::string describe_token(uint32_t token) {
  std::string s = std::to_string(token);
  if (const char* name = token_name(token)) s += std::string(" (") + name + ")";
  return s;
}

}  // namespace zel::host
