// Members that cannot be written: a write refused at the Nth member write
// (strace injects the error), once or from then on, a write that moves
// fewer bytes than asked, and members whose file cannot be created. Every
// such run names each damaged member, ends incomplete with exit code 200
// and keeps the release, the obsolete files and the nodelist; a second run
// once the fault is gone leaves exactly the tree of a clean installation.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>

#include "scenario.h"
#include "tree.h"

using namespace robust;

namespace {

// One entry per write the installer makes to a member file, in order:
// the member (0 to 11) and the bytes it carries.
struct MemberWrite {
    size_t member;
    long bytes;
};

std::vector<MemberWrite> MemberWrites(const std::vector<long>& sizes) {
    std::vector<MemberWrite> writes;
    for (size_t n = 0; n < sizes.size(); ++n) {
        long remaining = sizes[n];
        do {
            long chunk = std::min(remaining, 16384L);
            remaining -= chunk;
            writes.push_back({n, chunk});
        } while (remaining != 0);
    }
    return writes;
}

class WriteFault : public ::testing::Test {
protected:
    // The files that are no member must be exactly as they were, the
    // release among them; the nodelist was not migrated.
    void ExpectNothingElseTouched(const ScratchDir& dir, const std::map<std::string, std::string>& before) {
        std::map<std::string, std::string> after = SnapshotEntries(dir.path());
        for (const auto& [name, line] : before) {
            auto found = after.find(name);
            if (found == after.end())
                ADD_FAILURE() << "gone: " << line;
            else
                EXPECT_EQ(found->second, line);
        }
        EXPECT_FALSE(dir.exists("ZVNL.AUT"));
    }

    // The faulty run's transcript, what it kept, and the second run.
    void ExpectIncompleteThenRepaired(
        const Release& release, const ScratchDir& dir, const Outcome& outcome,
        const std::vector<bool>& failed, const std::map<std::string, std::string>& before,
        const std::function<void()>& lift = [] {}) {
        EXPECT_EQ(outcome.exitCode, 200);
        EXPECT_EQ(host::MaskLabels(outcome.output),
                  NewInstallationHead() + ExtractionWithFailures(release.sizes, failed) + IncompleteEnd());
        ExpectNothingElseTouched(dir, before);
        lift();
        Outcome again = RunAgain(dir);
        EXPECT_EQ(again.exitCode, 0) << again.output;
        EXPECT_EQ(TreeChanges(CleanInstallationTree(release), SnapshotEntries(dir.path())),
                  std::vector<std::string>{});
    }

    // Runs the sweep of one kind of injection over the Nth member write,
    // up to the first N past the last write, where the run completes.
    // Only the writes that eligible accepts are sampled.
    void Sweep(
        const std::string& kind, const std::function<std::string(long)>& injection,
        const std::function<std::vector<bool>(const std::vector<MemberWrite>&, long)>& damaged,
        const std::function<bool(const MemberWrite&)>& eligible = [](const MemberWrite&) { return true; }) {
        if (!StraceCanInject()) GTEST_SKIP() << "strace cannot inject faults here (no ptrace?)";
        long runs = 0;
        for (const std::vector<long>& sizes : SweepSizes()) {
            const Release& release = PackedRelease(sizes);
            std::vector<MemberWrite> writes = MemberWrites(sizes);
            std::vector<long> points;
            for (long i = 1; i <= long(writes.size()); ++i)
                if (eligible(writes[size_t(i - 1)])) points.push_back(i);
            points.push_back(long(writes.size()) + 1);
            for (long index : Sample(0, long(points.size()) - 1)) {
                long n = points[size_t(index)];
                SCOPED_TRACE(kind + " at member write " + std::to_string(n) + " of " +
                             std::to_string(writes.size()));
                ScratchDir dir;
                PlaceNewInstallation(dir, release.bytes);
                std::map<std::string, std::string> before = SnapshotEntries(dir.path());
                Outcome outcome = RunRelease(dir, "y\n", {}, InjectingIntoMemberWrites(dir, injection(n)));
                ++runs;
                std::vector<bool> failed = damaged(writes, n);
                if (std::find(failed.begin(), failed.end(), true) == failed.end()) {
                    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
                    EXPECT_EQ(TreeChanges(CleanInstallationTree(release), SnapshotEntries(dir.path())),
                              std::vector<std::string>{});
                } else {
                    ExpectIncompleteThenRepaired(release, dir, outcome, failed, before);
                }
            }
        }
        Figure("member writes failed (" + kind + ")", runs);
    }
};

// A write that fails hits only a member with bytes to write; a failed
// write of nothing leaves the empty member as it should be.
std::vector<bool> HitAt(const std::vector<MemberWrite>& writes, long n, bool onwards) {
    std::vector<bool> failed(12, false);
    for (long i = n; i <= long(writes.size()); ++i) {
        if (writes[size_t(i - 1)].bytes > 0) failed[writes[size_t(i - 1)].member] = true;
        if (!onwards) break;
    }
    return failed;
}

TEST_F(WriteFault, DiskFullAtOneWriteIsReportedAndRepairedByASecondRun) {
    Sweep(
        "ENOSPC once", [](long n) { return "error=ENOSPC:when=" + std::to_string(n); },
        [](const std::vector<MemberWrite>& writes, long n) { return HitAt(writes, n, false); });
}

TEST_F(WriteFault, DiskFullFromOneWriteOnIsReportedForEveryLaterMember) {
    Sweep(
        "ENOSPC from then on", [](long n) { return "error=ENOSPC:when=" + std::to_string(n) + "+"; },
        [](const std::vector<MemberWrite>& writes, long n) { return HitAt(writes, n, true); });
}

TEST_F(WriteFault, AnIoErrorAtOneWriteIsReportedLikeAFullDisk) {
    Sweep(
        "EIO once", [](long n) { return "error=EIO:when=" + std::to_string(n); },
        [](const std::vector<MemberWrite>& writes, long n) { return HitAt(writes, n, false); });
}

// The write is not made and reports a single byte: a short write. Only
// writes of more than one byte can come up short.
TEST_F(WriteFault, AShortWriteIsReported) {
    Sweep(
        "short write", [](long n) { return "retval=1:when=" + std::to_string(n); },
        [](const std::vector<MemberWrite>& writes, long n) { return HitAt(writes, n, false); },
        [](const MemberWrite& write) { return write.bytes > 1; });
}

// Root passes the kernel's permission checks; these cases need the
// capabilities that let it do so dropped, and files owned by another user.
const char DropCapabilities[] = "--bounding-set=-dac_override,-dac_read_search,-fowner";

bool CanActWithoutCapabilities(std::string* why) {
    if (geteuid() != 0) {
        *why = "not root: cannot give files to another user";
        return false;
    }
    ScratchDir probe;
    probe.write("theirs", "x");
    struct passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || chown(probe.file("theirs").c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        *why = "no user nobody to own the files";
        return false;
    }
    chmod(probe.file("theirs").c_str(), 0644);
    std::string command = std::string("setpriv ") + DropCapabilities + " sh -c 'echo y >>\"" +
                          probe.file("theirs") + "\"' 2>/dev/null";
    if (system(command.c_str()) == 0) {
        *why = "setpriv cannot drop the capabilities here";
        return false;
    }
    return true;
}

// Creation refused: by the installer's own attribute checks, by the file
// system for a directory, and by the system for a file of another user.
TEST_F(WriteFault, MembersThatCannotBeCreatedAreReportedAndTheObstacleKept) {
    const Release& release = PackedRelease();
    struct passwd* nobody = getpwnam("nobody");
    struct Case {
        std::string what;
        std::vector<size_t> members;  // 0 to 11
        std::function<void(const ScratchDir&)> block;
        std::function<void(const ScratchDir&)> lift;
        bool needsCapabilitiesDropped = false;
    };
    auto name = [](size_t member) { return MemberNames[member]; };
    const std::vector<Case> cases = {
        {"read-only by its mode",
         {1},
         [&](const ScratchDir& d) {
             PlaceFile(d.file(name(1)), "kept");
             chmod(d.file(name(1)).c_str(), 0444);
         },
         [&](const ScratchDir& d) { unlink(d.file(name(1)).c_str()); }},
        {"read-only by its DOS attribute",
         {3},
         [&](const ScratchDir& d) {
             PlaceFile(d.file(name(3)), "kept");
             setxattr(d.file(name(3)).c_str(), "user.DOSATTRIB", "0x21", 4, 0);
         },
         [&](const ScratchDir& d) { unlink(d.file(name(3)).c_str()); }},
        {"a directory of that name",
         {11},
         [&](const ScratchDir& d) { mkdir(d.file(name(11)).c_str(), 0755); },
         [&](const ScratchDir& d) { rmdir(d.file(name(11)).c_str()); }},
        {"a directory holding a file",
         {6},
         [&](const ScratchDir& d) {
             mkdir(d.file(name(6)).c_str(), 0755);
             PlaceFile(d.file(name(6)) + "/INSIDE.TXT", "kept");
         },
         [&](const ScratchDir& d) {
             unlink((d.file(name(6)) + "/INSIDE.TXT").c_str());
             rmdir(d.file(name(6)).c_str());
         }},
        // Neither keeps what is written to it: the bytes would be lost
        // (or, once the pipe is full, the installer would wait forever).
        // A link to either is replaced instead (e2e's planted entries).
        {"a named pipe of that name",
         {7},
         [&](const ScratchDir& d) { mkfifo(d.file(name(7)).c_str(), 0644); },
         [&](const ScratchDir& d) { unlink(d.file(name(7)).c_str()); }},
        {"a device of that name",
         {0},
         [&](const ScratchDir& d) {
             if (mknod(d.file(name(0)).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) ADD_FAILURE() << "no mknod";
         },
         [&](const ScratchDir& d) { unlink(d.file(name(0)).c_str()); }},
        {"a file of another user that the system will not open",
         {9},
         [&](const ScratchDir& d) {
             PlaceFile(d.file(name(9)), "kept");
             if (nobody && chown(d.file(name(9)).c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
             }
         },
         [&](const ScratchDir& d) { unlink(d.file(name(9)).c_str()); },
         true},
        {"a directory of another user that refuses new files",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         [&](const ScratchDir& d) {
             // Searchable by all, writable by its owner only.
             chmod(d.path().c_str(), 0755);
             if (nobody && chown(d.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
             }
         },
         [&](const ScratchDir& d) {
             if (chown(d.path().c_str(), 0, 0) != 0) ADD_FAILURE() << "cannot give the directory back";
         },
         true},
    };
    std::string why;
    bool unprivileged = CanActWithoutCapabilities(&why);
    int ran = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsCapabilitiesDropped && !unprivileged) {
            std::printf("skipped \"%s\": %s\n", c.what.c_str(), why.c_str());
            continue;
        }
        ScratchDir dir;
        PlaceNewInstallation(dir, release.bytes);
        c.block(dir);
        std::map<std::string, std::string> before = SnapshotEntries(dir.path());
        std::vector<std::string> wrapper;
        if (c.needsCapabilitiesDropped) wrapper = {"/usr/bin/setpriv", DropCapabilities};
        Outcome outcome = RunRelease(dir, "y\n", {}, wrapper);
        std::vector<bool> failed(12, false);
        for (size_t member : c.members) failed[member] = true;
        ExpectIncompleteThenRepaired(release, dir, outcome, failed, before, [&] { c.lift(dir); });
        ++ran;
    }
    Figure("members that could not be created", ran);
}

}  // namespace

// An upgrade removes the old program files before it extracts, but not a
// read-only one, which then cannot be replaced either: the run ends
// incomplete with the release and the backups kept, and once the file is
// made writable a second upgrade completes.
TEST_F(WriteFault, AnUpgradeThatCannotReplaceAReadOnlyProgramKeepsTheReleaseForASecondRun) {
    const Release& release = PackedRelease();
    ScratchDir dir, tools;
    PlaceOldInstallation(dir, release.bytes);
    chmod(dir.file("ZV.EXE").c_str(), 0444);
    tools.write("command",
                "#!/bin/sh\ncase \"$2\" in\nZV) printf 'exported\\r\\n' >\"$4\" ;;\n"
                "PKZIP) " + host::WriteWholeArchive("\"$3\"") + " ;;\nesac\n");
    chmod(tools.file("command").c_str(), 0755);
    std::map<std::string, std::string> env = {{"COMSPEC", tools.file("command")}};

    Outcome outcome = RunRelease(dir, "1\ny\n", env);
    EXPECT_EQ(outcome.exitCode, 200);
    std::vector<bool> failed(12, false);
    failed[0] = true;
    const std::string extraction = ExtractionWithFailures(release.sizes, failed) + IncompleteEnd();
    std::string masked = host::MaskLabels(outcome.output);
    EXPECT_EQ(masked.substr(masked.size() - std::min(masked.size(), extraction.size())), extraction);
    EXPECT_EQ(dir.read("ZV.EXE"), "old ZV.EXE");
    EXPECT_TRUE(dir.exists(ReleaseName));
    EXPECT_TRUE(dir.exists("OLD-CFG.ZIP"));
    EXPECT_TRUE(dir.exists("NODELIST.AUT"));
    for (const std::string& name : ObsoleteDataFiles) EXPECT_TRUE(dir.exists(name)) << name;
    for (size_t n = 1; n < 12; ++n)
        EXPECT_TRUE(dir.read(MemberNames[n]) == release.members.at(MemberNames[n])) << Shown(MemberNames[n]);

    chmod(dir.file("ZV.EXE").c_str(), 0644);
    Outcome again = RunRelease(dir, "1\ny\n", env);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    for (const auto& [name, bytes] : release.members) EXPECT_TRUE(dir.read(name) == bytes) << Shown(name);
    EXPECT_FALSE(dir.exists(ReleaseName));
}
