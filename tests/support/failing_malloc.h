// Makes malloc run out for code linked into a test program with
// -Wl,--wrap=malloc (the support library's own malloc calls among them):
// MallocFailAt(n) fails the n-th request from now. Include it in exactly one
// source file of such a program.
#ifndef TESTS_SUPPORT_FAILING_MALLOC_H
#define TESTS_SUPPORT_FAILING_MALLOC_H

#include <cstddef>

#include "fail_knob.h"

namespace {
FailKnob mallocKnob;
}  // namespace

extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __wrap_malloc(std::size_t size) { return mallocKnob.Fails() ? nullptr : __real_malloc(size); }

// The n-th malloc request from now fails (1: the next one).
inline void MallocFailAt(long n) { mallocKnob.Arm(n); }

#endif
