// The passphrase from the terminal with its echo off, or from the first
// line of standard input. Read a byte at a time with read(2), so that no
// buffer of the C library keeps a copy of it.
#include "tools/release/passphrase.h"

#include <poll.h>
#include <pthread.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "tools/release/files.h"

namespace {

volatile sig_atomic_t caught = 0;
void Catch(int signal) { caught = signal; }

// While the echo is off, these restore the terminal before they end the
// program, which a user would otherwise be left typing blind into.
const int QuietSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int kQuietSignals = sizeof QuietSignals / sizeof QuietSignals[0];

enum class LineEnd { Line, NoInput, TooLong, Interrupted };

// With `waiting`, the quiet signals are blocked but while the line is
// waited for: ppoll lets them in only while it waits, so that one that came
// before the wait ends it at once instead of being caught before a read
// that would then wait for ever.
LineEnd ReadLine(Secret& line, const sigset_t* waiting = nullptr) {
    bool any = false, tooLong = false;
    line.used = 0;
    for (;;) {
        if (waiting) {
            pollfd input = {0, POLLIN, 0};
            if (::ppoll(&input, 1, nullptr, waiting) < 0) {
                if (errno != EINTR) throw SystemFailure("cannot read the passphrase", errno);
                if (caught) return LineEnd::Interrupted;
                continue;
            }
        }
        unsigned char byte;
        ssize_t got = ::read(0, &byte, 1);
        if (got < 0 && errno == EINTR) {
            if (caught) return LineEnd::Interrupted;
            continue;
        }
        if (got < 0) throw SystemFailure("cannot read the passphrase", errno);
        if (got == 0) break;
        any = true;
        if (byte == '\n') break;
        // The rest of a line too long is read all the same, so that it
        // does not reach the shell as a command.
        if (line.used + 1 >= line.size()) tooLong = true;
        if (!tooLong) line.data()[line.used++] = byte;
        byte = 0;
    }
    if (tooLong) return LineEnd::TooLong;
    while (line.used > 0 && line.data()[line.used - 1] == '\r') line.data()[--line.used] = 0;
    return any ? LineEnd::Line : LineEnd::NoInput;
}

LineEnd AskAtTerminal(const std::string& prompt, Secret& line) {
    termios before;
    if (::tcgetattr(0, &before) != 0) throw SystemFailure("cannot use the terminal", errno);
    termios quiet = before;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;  // the line end shows, so the next text starts on a line of its own

    caught = 0;
    sigset_t quietSet, waiting;
    sigemptyset(&quietSet);
    for (int signal : QuietSignals) sigaddset(&quietSet, signal);
    ::pthread_sigmask(SIG_BLOCK, &quietSet, &waiting);
    struct sigaction catching = {}, previous[kQuietSignals];
    catching.sa_handler = Catch;  // no SA_RESTART: the wait returns at once
    sigemptyset(&catching.sa_mask);
    bool installed[kQuietSignals] = {};
    for (int i = 0; i < kQuietSignals; ++i) {
        ::sigaction(QuietSignals[i], nullptr, &previous[i]);
        // A signal the program was started to ignore stays ignored.
        if (previous[i].sa_handler != SIG_IGN)
            installed[i] = ::sigaction(QuietSignals[i], &catching, nullptr) == 0;
    }
    // Quiet before the prompt shows, so that nothing typed after it echoes.
    ::tcsetattr(0, TCSAFLUSH, &quiet);
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    LineEnd end = LineEnd::Interrupted;
    std::string failure;
    try {
        end = ReadLine(line, &waiting);
    } catch (const Failure& error) {
        failure = error.what();
    }
    ::tcsetattr(0, TCSAFLUSH, &before);
    for (int i = 0; i < kQuietSignals; ++i)
        if (installed[i]) ::sigaction(QuietSignals[i], &previous[i], nullptr);
    // One that came while the line was being read, after the wait, is
    // taken now by the handler that was there before.
    ::pthread_sigmask(SIG_SETMASK, &waiting, nullptr);
    if (caught) {
        // The handler that was there before (removing a temporary file,
        // say) ends the program as it would have.
        sodium_memzero(line.data(), line.size());
        ::raise(caught);
    }
    if (!failure.empty()) throw Failure(failure);
    return end;
}

}  // namespace

Secret ReadPassphrase(const std::string& prompt, bool confirm, const std::string& missing) {
    Secret line(kPassphraseMax);
    const bool terminal = ::isatty(0);
    LineEnd end = terminal ? AskAtTerminal(prompt, line) : ReadLine(line);
    if (end == LineEnd::Interrupted) throw Failure("interrupted while reading the passphrase");
    if (end == LineEnd::NoInput) throw Failure(missing);
    if (end == LineEnd::TooLong)
        throw Failure("the passphrase is longer than the " + std::to_string(kPassphraseMax - 1) +
                      " bytes that zv-release reads");
    if (terminal && confirm) {
        Secret again(kPassphraseMax);
        LineEnd second = AskAtTerminal("The same passphrase again: ", again);
        if (second == LineEnd::Interrupted) throw Failure("interrupted while reading the passphrase");
        if (second != LineEnd::Line || again.used != line.used ||
            sodium_memcmp(again.data(), line.data(), line.used) != 0)
            throw Failure("the two passphrases differ; nothing was written");
    }
    return line;
}
