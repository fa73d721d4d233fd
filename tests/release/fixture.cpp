// Scratch directories, members, the stand-in installer and the runner for
// the zv-release tests.
#include "tests/release/fixture.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "installer/release.h"
#include "messages/messages.h"

namespace {

// Sizes chosen to hit the edges of the copy: empty, one byte, and one
// member longer than the tool's 1 MiB piece.
const size_t kSizes[kMembers] = {(1u << 20) + 17, 0, 1, 255, 256, 4096, 3, 70000, 12, 100, 9, 5000};

std::string ReadStream(FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

}  // namespace

Outcome RunTool(const std::vector<std::string>& args, const std::string& cwd,
                const std::string& program) {
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(120);
        // No test needs a file of more than a few MiB; a producer that wrongly
        // accepts the sparse oversize member then fails at once instead of
        // writing 2 GiB.
        struct rlimit fileLimit = {64 << 20, 64 << 20};
        setrlimit(RLIMIT_FSIZE, &fileLimit);
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome;
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadStream(out);
    outcome.err = ReadStream(err);
    return outcome;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Pattern(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string MemberName(int n) { return ReleaseManifest[n - 1]; }

std::string AsciiLower(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

InstallerView ReadAsInstaller(const std::string& releaseBytes) {
    InstallerView view;
    if (releaseBytes.size() < size_t(kHeaderSize)) return view;
    std::memcpy(ReleaseHeader, releaseBytes.data(), kHeaderSize);
    UnscrambleTable();
    view.valid = ReleaseIsValid(int32_t(releaseBytes.size()));
    if (!view.valid) return view;
    for (int16_t n = 1; n <= kMembers; ++n) {
        view.offset.push_back(MemberOffset(n));
        view.length.push_back(MemberLength(n));
        view.key.push_back(MemberKey(n));
        std::string data = releaseBytes.substr(size_t(MemberOffset(n)), size_t(MemberLength(n)));
        for (char& byte : data) byte = char(byte ^ MemberKey(n));
        view.members.push_back(data);
    }
    return view;
}

void ReleaseTest::SetUp() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zv-release-test-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    root_ = pattern;
    members_ = Path("members");
    installer_ = Path("installer.bin");
    WriteBytes(installer_, "MZ" + Pattern(998, 99));
    for (int n = 1; n <= kMembers; ++n) contents_.push_back(Pattern(kSizes[n - 1], uint32_t(n)));
    MakeMembers(members_);
}

void ReleaseTest::TearDown() { std::filesystem::remove_all(root_); }

void ReleaseTest::MakeMembers(const std::string& dir, std::string (*rename)(const std::string&)) {
    std::filesystem::create_directories(dir);
    for (int n = 1; n <= kMembers; ++n) {
        std::string name = rename ? rename(MemberName(n)) : MemberName(n);
        WriteBytes(dir + "/" + name, contents_[n - 1]);
    }
}

Outcome ReleaseTest::Pack(const std::string& out, const std::vector<std::string>& extra) {
    std::vector<std::string> args{"pack", "-o", out, "--installer", installer_};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(members_);
    return RunTool(args);
}

std::string ReleaseTest::PackedBytes(uint64_t seed) {
    std::string out = Path("seed-" + std::to_string(seed) + ".exe");
    Outcome packed = Pack(out, {"--seed", std::to_string(seed)});
    EXPECT_EQ(packed.code, 0) << packed.err;
    std::string bytes = ReadBytes(out);
    std::filesystem::remove(out);
    return bytes;
}
