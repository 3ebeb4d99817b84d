// Windows exception codes in words, as every report of a fault names them: the live window's
// scene process, `check --run` and the guard of the commands that run module code.
#pragma once

#include <windows.h>

namespace zel::host {

struct ExceptionName {
  DWORD code;
  const char* article;  // "a" or "an", for reports that say "... ended with an access violation"
  const char* name;
};

inline constexpr ExceptionName kExceptionNames[] = {
    {EXCEPTION_ACCESS_VIOLATION, "an", "access violation"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "an", "illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "a", "privileged instruction"},
    {EXCEPTION_STACK_OVERFLOW, "a", "stack overflow"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "an", "integer division by zero"},
    {EXCEPTION_INT_OVERFLOW, "an", "integer overflow"},
    {EXCEPTION_BREAKPOINT, "a", "breakpoint"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "a", "misaligned access"},
    // The x87 faults only where a routine unmasked them in the control word.
    {EXCEPTION_FLT_INVALID_OPERATION, "an", "unmasked x87 invalid operation"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "an", "unmasked x87 division by zero"},
    {EXCEPTION_FLT_OVERFLOW, "an", "unmasked x87 overflow"},
    {EXCEPTION_FLT_UNDERFLOW, "an", "unmasked x87 underflow"},
    {EXCEPTION_FLT_INEXACT_RESULT, "an", "unmasked x87 inexact result"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "an", "unmasked x87 denormal operand"},
    {EXCEPTION_FLT_STACK_CHECK, "an", "x87 stack fault"},
};

// The name of `code`; nullptr where gaugehost has none. Allocates nothing, so that a handler
// can use it after the module has broken the heap or the stack.
inline const ExceptionName* exception_name(DWORD code) {
  for (const ExceptionName& e : kExceptionNames)
    if (e.code == code) return &e;
  return nullptr;
}

}  // namespace zel::host
