// Scratch directories, members, the stand-in installer and the runners for
// the zv-release tests.
#include "tests/release/fixture.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "installer/release.h"
#include "tests/spec/names.h"
#include "tests/support/run.h"
#include "tools/release/examine.h"
#include "tools/release/files.h"
#include "tools/release/signals.h"

namespace {

// Sizes chosen to hit the edges of the copy: empty, one byte, and one
// member longer than the tool's 1 MiB piece.
const size_t Sizes[kMembers] = {(1u << 20) + 17, 0, 1, 255, 256, 4096, 3, 70000, 12, 100, 9, 5000};

}  // namespace

// The program is pattern bytes with its first ten overwritten by an MZ header, so `size` must be
// at least 10. The header gives the length as 512-byte pages and the bytes used in the last one:
// 1000 bytes make (1000 + 511) / 512 = 2 pages with 488 in the last, and 512 + 488 = 1000. An
// exact multiple of 512 gives 0, which in MZ means a full last page.
std::string StandInProgram(size_t size, uint32_t seed) {
    std::string program = Pattern(size, seed);
    const size_t pages = (size + 511) / 512, lastPage = size % 512;
    const uint16_t words[] = {0x5A4D, uint16_t(lastPage), uint16_t(pages), 0, 2};  // "MZ", sizes, 2 paragraphs
    // Low byte first, whatever the host's order: 0x5A4D becomes 4D 5A, the letters "MZ".
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) {
        program[2 * i] = char(words[i] & 0xFF);
        program[2 * i + 1] = char(words[i] >> 8);
    }
    return program;
}

// The environment variable takes precedence over the path built in; set but empty, it counts as
// unset.
std::string ReleaseTool() {
    const char* copy = std::getenv("ZV_RELEASE_TOOL");
    return copy != nullptr && *copy != 0 ? copy : ZV_RELEASE_TOOL;
}

// Returns while the child still runs; Finish must follow, to reap it and close the two
// descriptors. Input and output go through temporary files rather than pipes, so a child that
// writes much never waits for a reader.
Running StartTool(const std::vector<std::string>& args, const RunOptions& options) {
    Running run;
    run.deadlineMs = options.deadlineMs;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    FILE* in = std::tmpfile();
    std::fwrite(options.input.data(), 1, options.input.size(), in);
    std::rewind(in);
    int terminal = -1, far = -1;
    if (options.stderrTerminal && openpty(&terminal, &far, nullptr, nullptr, nullptr) != 0)
        ADD_FAILURE() << "no pseudo-terminal";
    // Text still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    run.pid = fork();
    if (run.pid == 0) {
        // The directory and the umask are set before the output file is opened: a relative
        // stdoutPath is resolved in cwd, and its mode 0644 is cut by the umask.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(120);
        struct rlimit fileLimit = {rlim_t(options.fileLimit), rlim_t(options.fileLimit)};
        setrlimit(RLIMIT_FSIZE, &fileLimit);
        umask(mode_t(options.umask));
        // With a stdoutPath the temporary file stays empty, and so does the output that Finish
        // returns.
        int into = options.stdoutPath.empty()
                       ? fileno(out)
                       : open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (into < 0) _exit(122);
        dup2(fileno(in), 0);
        dup2(into, 1);
        dup2(far >= 0 ? far : fileno(err), 2);
        if (far >= 0) {
            // The pseudo-terminal is read back through err.
            close(terminal);
        }
        std::vector<std::string> argv{options.program};
        argv.insert(argv.end(), args.begin(), args.end());
        support::ExecIn(".", argv, options.environment);
    }
    std::fclose(in);
    // fclose closes its own descriptor, so a duplicate keeps the file readable. It shares the file
    // offset that the child moves by writing, which is why Drain has to seek back to the start.
    run.outFd = dup(fileno(out));
    std::fclose(out);
    if (terminal >= 0) {
        // With the far end still open here, reading the terminal after the child has gone would
        // block instead of ending.
        close(far);
        run.errFd = terminal;
        std::fclose(err);
    } else {
        run.errFd = dup(fileno(err));
        std::fclose(err);
    }
    return run;
}

namespace {

// Stops at the end, at an error or once kOutputKept is reached. The limit is tested before each
// read, so the text can exceed it by up to 4095 bytes. A terminal cannot seek, hence `fromStart`.
std::string Drain(int fd, bool fromStart) {
    std::string text;
    if (fromStart) lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got;
    while (text.size() < kOutputKept && (got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    return text;
}

}  // namespace

Outcome Finish(Running& run) {
    Outcome outcome;
    int status = 0;
    bool terminal = isatty(run.errFd);
    std::string err;
    // The time counts from this call, not from StartTool.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.deadlineMs);
    for (;;) {
        if (terminal) {
            // A terminal holds little; it is read while the run goes on.
            pollfd ready = {run.errFd, POLLIN, 0};
            if (poll(&ready, 1, 5) > 0 && (ready.revents & POLLIN)) {
                char buffer[4096];
                ssize_t got = read(run.errFd, buffer, sizeof buffer);
                // Past the limit the bytes are still read, then dropped, so that the child does
                // not block on a full terminal.
                if (got > 0 && err.size() < kOutputKept) err.append(buffer, size_t(got));
            }
        } else {
            usleep(2000);
        }
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // After the kill the wait may block, as the child is sure to end. The outcome is still
            // filled in, with SIGKILL as its signal and whatever was written before.
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &status, 0);
            ADD_FAILURE() << "the run outlasted its deadline of " << run.deadlineMs << " ms";
            break;
        }
    }
    outcome.exitCode = support::ExitCodeOf(status);
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.output = Drain(run.outFd, true);
    // What the terminal gave during the run is gone from it, so only the remainder is drained and
    // appended.
    outcome.errors = terminal ? err + Drain(run.errFd, false) : Drain(run.errFd, true);
    close(run.outFd);
    close(run.errFd);
    return outcome;
}

Outcome RunTool(const std::vector<std::string>& args, const RunOptions& options) {
    Running run = StartTool(args, options);
    return Finish(run);
}

// `args` leaves out the program's own name, which StartTool puts in front.
Outcome RunTool(const std::vector<std::string>& args, const std::string& cwd,
                const std::string& program) {
    RunOptions options;
    options.cwd = cwd;
    options.program = program;
    return RunTool(args, options);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The mask is XORed in: 0x01 turns the lowest bit over, and a second call with the same mask
// restores the byte.
void FlipByte(const std::string& path, int64_t offset, char mask) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(offset);
    char byte = char(file.get());
    // Reading moved the position on by one, and a file stream needs a seek between a read and a
    // write.
    file.seekp(offset);
    file.put(char(byte ^ mask));
}

// Four bytes replace four, so the offsets of the table and the members still hold.
void SpoilProgram(const std::string& release) {
    std::string bytes = ReadBytes(release);
    bytes.replace(0, 4, "ZVHE");
    WriteBytes(release, bytes);
}

// Without a name only `stdout-close-error` takes effect, since the other faults first match the
// file against it.
std::map<std::string, std::string> FailingInput(const std::string& fault, const std::string& name) {
    std::map<std::string, std::string> environment{{"LD_PRELOAD", ZV_FAILING_READS}, {"ZV_FAULT", fault}};
    if (!name.empty()) environment["ZV_FAULT_NAME"] = name;
    return environment;
}

// A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Members count from 1. With 0 or a number past the last, `at` throws.
std::string MemberName(int n) { return spec::MemberNames.at(size_t(n - 1)); }

// Only A to Z change, whatever the locale; a byte such as FF in a member's name stays as it is.
std::string AsciiLower(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

// Runs the installer's own code over its global ReleaseHeader, which each call overwrites; the
// view therefore holds copies. The table must be unscrambled before it is validated, and the
// member functions are asked only once it is valid.
InstallerView ReadAsInstaller(const std::string& releaseBytes) {
    InstallerView view;
    if (releaseBytes.size() < sizeof ReleaseHeader) return view;
    std::memcpy(ReleaseHeader, releaseBytes.data(), sizeof ReleaseHeader);
    UnscrambleTable();
    view.valid = ReleaseIsValid(int32_t(releaseBytes.size()));
    if (!view.valid) return view;
    // Members count from 1 but the vectors from 0: offset[5] belongs to member 6.
    for (int16_t n = 1; n <= kMembers; ++n) {
        view.offset.push_back(MemberOffset(n));
        view.length.push_back(MemberLength(n));
        view.key.push_back(MemberKey(n));
        std::string data = releaseBytes.substr(size_t(MemberOffset(n)), size_t(MemberLength(n)));
        // XOR with the member's key undoes the scrambling, so `members` holds plain contents while
        // the release holds them scrambled.
        for (char& byte : data) byte = char(byte ^ MemberKey(n));
        view.members.push_back(data);
    }
    return view;
}

// The body runs in a forked copy, so globals it changes stay as they were in the test. Exit code 0
// means that it returned, 120 that the redirection failed, 121 that an exception escaped; a body
// may also call _exit with its own code.
ChildEnd InChild(const std::string& scratch, const std::function<void()>& body) {
    std::string out = scratch + "/child.out", err = scratch + "/child.err";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(120);
        RemoveTemporaryOnSignals();
        try {
            body();
        } catch (...) {
            _exit(121);
        }
        // _exit flushes no stdio buffers, so a body that prints through stdio must flush them
        // itself.
        _exit(0);
    }
    ChildEnd end;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the child outlasted its deadline";
            return end;
        }
        usleep(1000);
    }
    // A signal is reported as a shell does: SIGTERM, 15, gives 143.
    end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    end.output = ReadBytes(out);
    end.errors = ReadBytes(err);
    // Removed so that they do not turn up in a later listing of the scratch directory.
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return end;
}

std::vector<FaultCode> FaultCodes(const std::string& release, const std::string& dir) {
    ExamineOptions options;
    options.dir = dir;
    std::vector<FaultCode> codes;
    for (const Fault& fault : Examine(OpenRelease(release), options).faults) codes.push_back(fault.code);
    return codes;
}

void ReleaseTest::SetUp() {
    scratch_ = std::make_unique<support::ScratchDir>("zv-release-test");
    root_ = scratch_->path();
    ASSERT_FALSE(root_.empty());
    members_ = Path("members");
    installer_ = Path("installer.bin");
    WriteBytes(installer_, StandInProgram(1000, 99));
    // Each member has its own seed, so that contents written under the wrong name would show. They
    // must exist before MakeMembers, which writes them out.
    for (int n = 1; n <= kMembers; ++n) contents_.push_back(Pattern(Sizes[n - 1], uint32_t(n)));
    MakeMembers(members_);
}

void ReleaseTest::TearDown() { scratch_.reset(); }

// `rename` changes only the file name, and null keeps it; file n holds the contents of member n
// either way.
void ReleaseTest::MakeMembers(const std::string& dir, std::string (*rename)(const std::string&)) {
    std::filesystem::create_directories(dir);
    for (int n = 1; n <= kMembers; ++n) {
        std::string name = rename ? rename(MemberName(n)) : MemberName(n);
        WriteBytes(dir + "/" + name, contents_[n - 1]);
    }
}

// The extra arguments go before the members directory, which stays last.
Outcome ReleaseTest::Pack(const std::string& out, const std::vector<std::string>& extra) {
    std::vector<std::string> args{"pack", "-o", out, "--installer", installer_};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(members_);
    return RunTool(args);
}

// The file is removed again, so that Entries does not list it.
std::string ReleaseTest::PackedBytes(uint64_t seed) {
    std::string out = Path("seed-" + std::to_string(seed) + ".exe");
    Outcome packed = Pack(out, {"--seed", std::to_string(seed)});
    EXPECT_EQ(packed.exitCode, 0) << packed.errors;
    std::string bytes = ReadBytes(out);
    std::filesystem::remove(out);
    return bytes;
}

std::vector<std::string> ReleaseTest::Entries(const std::string& dir) const {
    return support::SortedNames(dir.empty() ? root_ : dir);
}

// Installs a seccomp filter that makes the listed system calls fail with `error` without being
// carried out. It cannot be taken off again and passes to child processes, so it belongs in a
// process that is about to end, such as InChild's. False means that the kernel refused one of the
// two steps.
bool FailCalls(const std::vector<long>& numbers, int error) {
    std::vector<sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (long number : numbers) {
        // On a match the next instruction returns the error; otherwise it is skipped and the next
        // number is compared. Two numbers make 1 + 2 * 2 + 1 = 6 instructions, the last allowing
        // everything else.
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(number), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | uint32_t(error)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program = {(unsigned short)filter.size(), filter.data()};
    // Without this flag the kernel refuses a filter from an unprivileged process, so it comes
    // first.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Empty when the body throws nothing; exceptions other than Failure pass through to the caller.
std::string FailureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "";
}
