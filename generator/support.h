// What every generator module shares: the support library (handler frames,
// memory, record log) and Fatal, the one way a stage reports a failure.
#ifndef SCANFORGE_SUPPORT_H
#define SCANFORGE_SUPPORT_H

#include "utility.h"

// The generator is the support library's own program: its modules call the
// library's functions by their plain names.
using namespace korvan;

// Fatal's `err` when the failure has no system error to report.
constexpr int kNoSystemError = -1;

// Prints the message (a printf format and its arguments) on the standard
// error stream; when `err` is a system error number, follows it with
// "Errno=%d: " and the system's text for it on a line of its own. Then
// raises `code` through the handler stack (DoError). Never returns.
[[noreturn]] void Fatal(short code, int err, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

#endif
