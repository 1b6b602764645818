// A lock for the support library and the engine that needs no C++ run-time
// library: a process-wide pthread mutex, constant-initialised (no start-up
// code, nothing to destroy at exit), held for a scope by LockHold. The
// engine's C callers link with the C compiler alone, so std::mutex (whose
// lock can throw) does not fit here.
#ifndef KORVAN_UTILITY_LOCK_H
#define KORVAN_UTILITY_LOCK_H

#include <pthread.h>

namespace korvan {

class Lock {
public:
    constexpr Lock() noexcept = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // A default mutex fails only on misuse (it is always initialised and
    // never destroyed), so the results are not looked at.
    void Take() noexcept { pthread_mutex_lock(&mutex_); }
    void Give() noexcept { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

// Holds `lock` from its construction to the end of its scope.
class LockHold {
public:
    explicit LockHold(Lock& lock) noexcept : lock_(lock) { lock_.Take(); }
    ~LockHold() { lock_.Give(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    Lock& lock_;
};

}  // namespace korvan

#endif
