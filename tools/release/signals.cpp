// The handlers of signals.h and the one temporary file they remove.
#include "tools/release/signals.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "tools/release/progress.h"

namespace {

// The signals that end the program, with 128 + the signal.
const int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The one temporary file that exists at a time, for the signal handler,
// which may use nothing but these and async-signal-safe calls.
char temporaryName[NAME_MAX + 1];
volatile sig_atomic_t temporaryDir = -1;
volatile sig_atomic_t haveTemporary = 0;

// Everything a handler cleans up before the program ends.
void CleanUp() {
    if (haveTemporary) ::unlinkat(temporaryDir, temporaryName, 0);
    ClearProgressOnSignal();
}

extern "C" void OnSignal(int signal) {
    CleanUp();
    ::_exit(128 + signal);
}

// A mapped file that was cut short under the reader: a failure like any
// other, one line and exit code 1, with the temporary file removed.
extern "C" void OnBusError(int) {
    CleanUp();
    static const char CutShortLine[] = "zv-release: an input was cut short while being read\n";
    ssize_t ignored = ::write(2, CutShortLine, sizeof CutShortLine - 1);
    (void)ignored;
    ::_exit(1);
}

}  // namespace

void RemoveTemporaryOnSignals() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : EndingSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : EndingSignals) ::sigaction(signal, &action, nullptr);
    action.sa_handler = OnBusError;
    ::sigaction(SIGBUS, &action, nullptr);
}

// pthread_sigmask, not sigprocmask: the commands run threads. SIGBUS is
// held too, against one sent from outside: nothing done while signals are
// held reads a mapped file, so none can be raised by the kernel then.
SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : EndingSignals) sigaddset(&held, signal);
    sigaddset(&held, SIGBUS);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
}

void TakeBusErrorsHere() {
    sigset_t bus;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    ::pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void NoteTemporary(int dirFd, const std::string& name) {
    std::memcpy(temporaryName, name.c_str(), name.size() + 1);
    temporaryDir = dirFd;
    haveTemporary = 1;
}

void ForgetTemporary() { haveTemporary = 0; }
