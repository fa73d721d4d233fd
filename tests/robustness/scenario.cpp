// Releases, starting directories and reference trees for the robustness tests.
#include "scenario.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tree.h"

namespace robust {

// Packs releases, lays out the folders the installer starts in, runs it there, and supplies the
// text and trees the tests compare with. PackedRelease builds one release per list of sizes and
// keeps it in a cache. CleanInstallationTree files its tree under that release's address, so pass
// it the reference PackedRelease returned. Sizes follow the order of MemberNames. Sample and
// SweepSizes widen when FullRun is true.
const std::vector<long> SmallSizes = {40000, 20000, 16384, 16385, 0, 1, 9, 300, 2, 3, 4, 5};

std::vector<std::vector<long>> SweepSizes() {
    std::vector<std::vector<long>> sizes = {SmallSizes};
    if (FullRun()) sizes.push_back({1L << 20, 45, 70000, 16384, 150000, 9000, 40000, 38, 46, 0, 43, 16385});
    return sizes;
}

namespace {

// The releases and the clean trees outlive every test of the program.
struct Cache {
    std::map<std::vector<long>, std::unique_ptr<Release>> releases;
    std::map<const Release*, std::map<std::string, std::string>> cleanTrees;
};
Cache& TheCache() {
    // Allocated once and never deleted, so references handed out stay valid even while other
    // statics are destroyed at exit.
    static Cache* cache = new Cache;
    return *cache;
}

}  // namespace

const Release& PackedRelease(const std::vector<long>& sizes) {
    // Indexing creates an empty slot for a new list of sizes. The release itself sits behind a
    // pointer, so its address holds as the map grows.
    std::unique_ptr<Release>& slot = TheCache().releases[sizes];
    if (!slot) {
        ScratchDir source, out;
        auto release = std::make_unique<Release>();
        release->sizes = sizes;
        release->members = host::MakeMembers(source, sizes);
        if (host::Pack(source.path(), out.file(ReleaseName)) != 0) {
            ADD_FAILURE() << "zv-release could not pack the release";
            // ADD_FAILURE does not leave the function, so a reference must still be returned. The
            // slot stays empty, and the next call with these sizes packs again.
            return *release.release();
        }
        release->bytes = host::ReadFile(out.file(ReleaseName));
        slot = std::move(release);
    }
    return *slot;
}

void PlaceNewInstallation(const ScratchDir& dir, const std::string& releaseBytes) {
    PlaceFile(dir.file(ReleaseName), releaseBytes);
    chmod(dir.file(ReleaseName).c_str(), 0755);
    for (const std::string& name : ObsoleteDataFiles) PlaceFile(dir.file(name), "old data " + name);
    PlaceFile(dir.file("NODELIST.AUT"), "nodelist\r\n");
    PlaceFile(dir.file("LETTER.TXT"), "the user's own file\r\n");
}

void PlaceOldInstallation(const ScratchDir& dir, const std::string& releaseBytes) {
    PlaceNewInstallation(dir, releaseBytes);
    // Each file's text contains its own name, so a test can tell an untouched file from a swapped
    // or overwritten one.
    for (const std::string& name : OldProgramFiles) PlaceFile(dir.file(name), "old " + name);
    PlaceFile(dir.file("ZELVANE.PRM"), "Zelvane 1.31\r\n");
    PlaceFile(dir.file("NODE1.DSI"), "node\r\n");
    PlaceFile(dir.file("USERS.DAT"), "users");
}

Outcome RunRelease(const ScratchDir& dir, const std::string& answers,
                   const std::map<std::string, std::string>& env, const std::vector<std::string>& wrapper) {
    std::string release = dir.file(ReleaseName);
    if (wrapper.empty()) return host::RunIn(dir.path(), release, {}, answers, env);
    // wrapper[0] is the program to start. The release goes last, as the command that the wrapper
    // runs.
    std::vector<std::string> args(wrapper.begin() + 1, wrapper.end());
    args.push_back(release);
    return host::RunIn(dir.path(), wrapper[0], args, answers, env);
}

std::vector<std::string> InjectingIntoMemberWrites(const ScratchDir& dir, const std::string& injection) {
    std::vector<std::string> wrapper = {
        "/usr/bin/strace", "-o", "/dev/null", "-e", "trace=write", "-e", "inject=write:" + injection};
    // strace matches the path the descriptor resolves to.
    char resolved[PATH_MAX];
    std::string base = realpath(dir.path().c_str(), resolved) ? resolved : dir.path();
    // The -P filters limit tracing to the members' paths, so a when=3 in the injection counts
    // member writes and not progress lines.
    for (const std::string& name : MemberNames) {
        wrapper.push_back("-P");
        wrapper.push_back(base + "/" + name);
    }
    return wrapper;
}

bool StraceCanInject() {
    // strace passes on the exit status of the program it traces, so 0 means it could start, accept
    // the injection and trace /bin/true.
    return system(
               "/usr/bin/strace -o /dev/null -e trace=write -e inject=write:error=ENOSPC:when=1 "
               "/bin/true 2>/dev/null") == 0;
}

const std::map<std::string, std::string>& CleanInstallationTree(const Release& release) {
    auto found = TheCache().cleanTrees.find(&release);
    if (found != TheCache().cleanTrees.end()) return found->second;
    ScratchDir dir;
    PlaceNewInstallation(dir, release.bytes);
    Outcome outcome = RunRelease(dir, "y\n");
    EXPECT_EQ(outcome.exitCode, 0) << "the clean installation failed:\n" << outcome.output;
    return TheCache().cleanTrees[&release] = SnapshotEntries(dir.path());
}

Outcome RunAgain(const ScratchDir& dir) {
    struct stat status;
    bool installed = stat(dir.file("ZV.EXE").c_str(), &status) == 0 && S_ISREG(status.st_mode);
    // With ZV.EXE present the installer opens with the upgrade menu: 1 picks an entry, the two c
    // answers pass the export and configuration problems that an unset COMSPEC brings, and y is
    // the last confirmation.
    return RunRelease(dir, installed ? "1\nc\nc\ny\n" : "y\n", {{"COMSPEC", support::Unset}});
}

std::string NewInstallationHead() {
    return CrLfLines({spec::Banner, ""}) + spec::NewPrompt + "\r\n";
}

// failed needs an entry for each size. A failed member still shows its full progress before its
// error line.
std::string ExtractionWithFailures(const std::vector<long>& sizes, const std::vector<bool>& failed) {
    std::string text;
    for (size_t n = 0; n < sizes.size(); ++n) {
        text += "<label>" + MemberNames[n] + "\r\n" + spec::ProgressFor(sizes[n]);
        if (failed[n]) text += "*** Unable to write " + MemberNames[n] + "\r\n";
    }
    return text;
}

std::string IncompleteEnd() {
    return CrLfLines({"", spec::Incomplete});
}

std::string CompleteEnd() {
    return "--- NOTE: NODELIST.AUT renamed to ZVNL.AUT\r\n" + spec::Closing;
}

bool FullRun() {
    const char* full = getenv("ZV_ROBUSTNESS_FULL");
    return full != nullptr && std::string(full) == "1";
}

std::vector<long> Sample(long first, long last) {
    std::vector<long> points;
    if (last < first) return points;
    long count = last - first + 1;
    // Rounds count / 11 up, which keeps a short run to 12 points at most. For 1 to 16 the stride
    // is 26 / 11 = 2, giving 1, 3, ... 15, and then 16 is added below.
    long stride = FullRun() || count <= 12 ? 1 : (count + 10) / 11;
    for (long p = first; p <= last; p += stride) points.push_back(p);
    if (points.back() != last) points.push_back(last);
    return points;
}

void Figure(const std::string& what, long count) {
    std::printf("[figure] %s: %ld\n", what.c_str(), count);
    std::fflush(stdout);
}

std::string Hex(long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lX", value);
    return text;
}

}  // namespace robust
