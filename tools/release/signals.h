// The signals of zv-release and what they clean up. SIGINT, SIGTERM and
// SIGHUP end the program with 128 + the signal; SIGBUS from a mapped input
// cut short is a failure like any other, one line and exit code 1. Either
// way the handler first removes the one temporary file there may be and
// clears a progress bar on the screen.
#ifndef ZV_TOOLS_RELEASE_SIGNALS_H
#define ZV_TOOLS_RELEASE_SIGNALS_H

#include <signal.h>

#include <string>

// Installs the handlers.
void RemoveTemporaryOnSignals();

// The temporary file a handler removes: `name` inside the open directory
// `dirFd`, until it is forgotten. One at a time; both are called with the
// signals held.
void NoteTemporary(int dirFd, const std::string& name);
void ForgetTemporary();

// While a temporary file is being created or renamed, SIGINT, SIGTERM,
// SIGHUP and SIGBUS wait on this thread, so that the handler never misses a
// file that exists or removes a finished one. A thread started meanwhile
// keeps them held for good, but for SIGBUS (see TakeBusErrorsHere).
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// For a thread started with the signals held that reads mapped files: a
// SIGBUS the kernel raises for such a read must reach the handler, which
// it cannot while held (the program would end without it).
void TakeBusErrorsHere();

#endif
