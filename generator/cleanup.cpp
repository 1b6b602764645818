// The run's debris registry and the signal handlers that empty it. Exposes
// what cleanup.h lists; the slots are private, fixed-size and written only
// with signals in mind (a slot's path is complete before the slot is marked
// in use).
#include "cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "generator.h"

namespace {

constexpr int kSlots = 32;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

struct Slot {
    char path[PATH_MAX];
    bool directory;
    volatile sig_atomic_t used;
};

Slot slots[kSlots];

void Remove(Slot& s)
{
    if (!s.used)
        return;
    s.used = 0;
    if (s.directory)
        ::rmdir(s.path);
    else
        ::unlink(s.path);
}

void OnSignal(int sig)
{
    RemoveAllDebris();
    // End as the signal would have: the default action, raised again (it
    // is delivered when the handler returns).
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

sigset_t Held()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals)
        sigaddset(&set, sig);
    return set;
}

}  // namespace

int RegisterDebris(const char* path, bool directory)
{
    size_t length = std::strlen(path);
    if (length >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].used)
            continue;
        std::memcpy(slots[i].path, path, length + 1);
        slots[i].directory = directory;
        slots[i].used = 1;
        return i;
    }
    return -1;
}

void ForgetDebris(int slot)
{
    if (slot >= 0 && slot < kSlots)
        slots[slot].used = 0;
}

void RemoveDebris(int slot)
{
    if (slot >= 0 && slot < kSlots)
        Remove(slots[slot]);
}

void RemoveAllDebris()
{
    for (bool directories : {false, true})
        for (Slot& s : slots)
            if (s.used && s.directory == directories)
                Remove(s);
}

void InstallSignalCleanup()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        sigaddset(&action.sa_mask, sig);
    for (int sig : kSignals) {
        // A signal the program was started with ignored (nohup, a
        // background job) stays ignored.
        struct sigaction previous {};
        if (::sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &action, nullptr);
    }
}

SignalsHeld::SignalsHeld()
{
    sigset_t held = Held();
    ::sigprocmask(SIG_BLOCK, &held, &saved_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
