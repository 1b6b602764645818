// What a run must not leave behind however it ends: the work directory and
// its files, the temporary names outputs are written under, and the outputs
// a section has completed before it ends. Registered paths are removed by
// RemoveAllDebris, which a signal handler may call, since it neither
// allocates nor takes locks.
#ifndef SCANFORGE_CLEANUP_H
#define SCANFORGE_CLEANUP_H

#include <signal.h>

// Registers a path (a file, or a directory that is removed once every
// registered file is gone); returns its slot, or -1 when the path is too long or
// every slot is taken. Register a path before creating what it names.
int RegisterDebris(const char* path, bool directory = false);
// Forgets a slot without touching the path (-1 is ignored).
void ForgetDebris(int slot);
// Removes the path of a slot now and forgets the slot (-1 is ignored).
void RemoveDebris(int slot);
// Removes every registered path, the files before the directories, and
// forgets them all. Async-signal-safe.
void RemoveAllDebris();

// InstallSignalCleanup (generator.h) makes the signals a run may meet empty
// the registry before the program ends as the signal would have ended it.

// Blocks those four signals while it lives, so that creating something and
// registering it happen as one step.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;  // the mask before
};

#endif
