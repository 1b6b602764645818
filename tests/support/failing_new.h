// A replacement operator new for test programs that make the standard
// containers run out of memory: NewFailAt(n) fails the n-th request from now.
// Include it in exactly one source file of a program (it defines the
// replacement functions, which must not be inline).
#ifndef TESTS_SUPPORT_FAILING_NEW_H
#define TESTS_SUPPORT_FAILING_NEW_H

#include <cstdlib>
#include <new>

#include "fail_knob.h"

namespace {
FailKnob newKnob;
}  // namespace

void* operator new(std::size_t size)
{
    if (newKnob.Fails())
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// These deletes pair with the new above, which takes its memory from malloc.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The n-th request for container memory from now fails (1: the next one).
inline void NewFailAt(long n) { newKnob.Arm(n); }

#endif
