// The module's code, read by disassembly (Capstone, x86 in 32-bit mode) without running it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checks.h"
#include "pe_image.h"

namespace zel::host {

struct CodeRoot {
  std::string name;  // "gauge_install", "entry point"
  uint32_t address;  // at the module's preferred base
};

// Follows the code from every root as the processor would run it (through direct calls and
// jumps and both ways of every conditional branch, never through an indirect one) and adds a
// code.beyond-pentium finding for each instruction that the simulator's minimum machine, a
// Pentium, cannot run: CMOV, FCMOV, FCOMI and FUCOMI, the long NOP, MMX, SSE and later sets.
// Only code that the roots reach is read, so constants that share the code section are never
// taken for instructions.
void scan_code(const PeImage& pe, const std::vector<CodeRoot>& roots, Findings& findings);

// The value of argument `arg` (0: the first) of the first call that the routine at `routine`
// makes through slot `slot` of the panel services table, whose address the routine loads from
// the word at `services_word` (ImportTable word 1). Follows the routine's straight-line code,
// keeping track of what it pushes or stores on the stack; nothing where the code does not show
// the argument as a constant.
std::optional<uint32_t> service_call_argument(const PeImage& pe, uint32_t routine, uint32_t services_word,
                                              uint32_t slot, unsigned arg);

}  // namespace zel::host
