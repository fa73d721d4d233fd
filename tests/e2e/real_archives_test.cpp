// Upgrades through the project's command interpreter and PKZIP: the
// archives are real, hold exactly what the DOS specifications match, and
// an earlier upgrade's archives survive every later run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <cstdint>
#include <map>
#include <set>

#include "tests/spec/layout.h"
#include "tests/spec/names.h"
#include "tests/spec/table.h"
#include "tests/spec/texts.h"
#include "tests/support/content.h"
#include "tests/support/host.h"

using namespace host;
using namespace spec;

namespace {

std::set<std::string> ArchiveMembers(const std::string& archive) {
    std::set<std::string> names;
    FILE* listing = popen(("unzip -Z1 '" + archive + "'").c_str(), "r");
    if (listing == nullptr) return names;
    char line[512];
    while (fgets(line, sizeof line, listing) != nullptr) {
        std::string name = line;
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.insert(name);
    }
    pclose(listing);
    return names;
}

// The bytes of one entry, by unzip -p.
std::string Entry(const std::string& archive, const std::string& name) {
    std::string bytes;
    FILE* out = popen(("unzip -p '" + archive + "' '" + name + "'").c_str(), "r");
    if (out == nullptr) return bytes;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, out)) > 0;) bytes.append(buffer, got);
    pclose(out);
    return bytes;
}

bool ArchiveTestsClean(const std::string& archive) {
    int status = system(("unzip -tq '" + archive + "' >/dev/null").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RealArchives, LevelThreeSavesWhatTheSpecificationsMatch) {
    ScratchDir source, dir;
    MakeMembers(source, {300, 20000, 9, 9, 9, 9, 0, 1, 2, 3, 4, 5});
    ASSERT_EQ(Pack(source.path(), dir.file("ZV-1057B.EXE")), 0);
    // The old installation, with its main program able to export.
    dir.write("ZV.EXE", ReadFile(ZV_STANDIN_MAIN));
    chmod(dir.file("ZV.EXE").c_str(), 0644);
    const std::vector<std::string> old = {
        "ZVMAILER.EXE", "ZVMAILER.OVR", "ZVEDIT.EXE",   "ZVEDIT.OVR",   "ZVUTIL.EXE",   "ZV00\xFF.131",
        "ZV01\xFF.131", "ZV02\xFF.131", "ZV03\xFF.131", "ZV04\xFF.131", "ZV05\xFF.131", "ZELVANE.PRM",
        "NODE1.DSI",    "zvnet.dsi",    "NODELIST.AUT", "USERS.DAT",    "MSGS.IX",      "ZELVANE.CFG",
        "README.TXT",   "HIDDEN.DAT",
    };
    for (const std::string& name : old) dir.write(name, "old " + name + "\r\n");
    dir.write("ZELVANE.PRM", "Zelvane 1.31\r\n");
    bool hiddenFile = setxattr(dir.file("HIDDEN.DAT").c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0;
    ASSERT_EQ(mkdir(dir.file("SUB.DAT").c_str(), 0755), 0);

    Outcome outcome = RunIn(dir.path(), dir.file("ZV-1057B.EXE"), {}, "3\ny\n",
                            {{"COMSPEC", ZV_COMMAND},
                             {"PATH", std::string(ZV_DOSBIN) + ":" + getenv("PATH")}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output.find("*** Unable"), std::string::npos) << outcome.output;

    EXPECT_EQ(dir.read("ZELVANE.AUT"), "Zelvane 1.31\r\nNODE1.DSI\r\nzvnet.dsi\r\n");
    for (const char* archive : {"OLD-CFG.ZIP", "OLD-SOFT.ZIP", "OLD-DATA.ZIP"})
        EXPECT_TRUE(ArchiveTestsClean(dir.file(archive))) << archive;
    EXPECT_EQ(ArchiveMembers(dir.file("OLD-CFG.ZIP")),
              (std::set<std::string>{"NODELIST.AUT", "ZELVANE.AUT", "NODE1.DSI", "zvnet.dsi"}));
    EXPECT_EQ(ArchiveMembers(dir.file("OLD-SOFT.ZIP")),
              (std::set<std::string>{"ZV.EXE", "ZVMAILER.EXE", "ZVEDIT.EXE", "ZVMAILER.OVR",
                                     "ZVEDIT.OVR", "ZV00\xFF.131", "ZV01\xFF.131", "ZV02\xFF.131",
                                     "ZV03\xFF.131", "ZV04\xFF.131", "ZV05\xFF.131"}));
    std::set<std::string> data = {"USERS.DAT", "MSGS.IX", "ZELVANE.PRM", "ZELVANE.CFG", "ZELVANE.AUT"};
    if (!hiddenFile) data.insert("HIDDEN.DAT");
    EXPECT_EQ(ArchiveMembers(dir.file("OLD-DATA.ZIP")), data);
}

const char* const Backups[] = {"OLD-CFG", "OLD-SOFT", "OLD-DATA"};

// An old installation whose main program exports, with data files that an
// upgrade removes at its end as obsolete: afterwards OLD-DATA.ZIP holds the
// only copy of them, and OLD-SOFT.ZIP of the old programs.
struct OldInstallation {
    ScratchDir source, dir, tools;
    std::map<std::string, std::string> files = {
        {"ZELVANE.PRM", "Zelvane 1.31\r\n"},   {"NODE1.DSI", "node\r\n"},
        {"ZVMAILER.EXE", "old mailer"},        {"ZVEDIT.OVR", "old editor overlay"},
        {"ZV02\xFF.131", "old overlay 2"},     {"ZVNODEL.DAT", support::Pattern(70000, 7)},
        {"DATABASE.DAT", "the user database"}, {"ZVQUEUE.DAT", "queued mail"},
        {"DATABASE.IX", "its index"},
    };
    OldInstallation() {
        MakeMembers(source, {300, 20000, 9, 9, 9, 9, 0, 1, 2, 3, 4, 5});
        PlaceRelease();
        files["ZV.EXE"] = ReadFile(ZV_STANDIN_MAIN);
        for (const auto& [name, bytes] : files) dir.write(name, bytes, name == "ZV.EXE" ? 0755 : 0644);
    }
    void PlaceRelease() { EXPECT_EQ(Pack(source.path(), dir.file("ZV-1057B.EXE")), 0); }
    // tools comes first on the PATH, so a PKZIP put there is the one that runs.
    Outcome Run(const std::string& answers) {
        return RunIn(dir.path(), dir.file("ZV-1057B.EXE"), {}, answers,
                     {{"COMSPEC", ZV_COMMAND},
                      {"PATH", tools.path() + ":" + ZV_DOSBIN + ":" + getenv("PATH")}});
    }
    std::map<std::string, std::string> Archives() const {
        std::map<std::string, std::string> archives;
        for (const std::string& name : dir.names())
            if (name.rfind("OLD-", 0) == 0) archives[name] = dir.read(name);
        return archives;
    }
};


// The release run again at level 3 after a complete level-3 upgrade (a
// second copy of it): each archive of the first run moves to its .Z01,
// whole and unchanged, so the data files that the first run removed are
// still saved. With a PKZIP that makes nothing the prompt comes, and A
// leaves every earlier archive as it was.
TEST(RealArchives, ASecondUpgradeKeepsTheFirstOnesArchivesUnderZ01) {
    for (bool pkzipWorks : {true, false}) {
        SCOPED_TRACE(pkzipWorks ? "PKZIP works" : "PKZIP makes nothing");
        OldInstallation old;
        Outcome first = old.Run("3\ny\n");
        ASSERT_EQ(first.exitCode, 0) << first.output;
        for (const char* gone : {"ZVNODEL.DAT", "DATABASE.DAT", "ZVQUEUE.DAT", "ZVMAILER.EXE"})
            ASSERT_FALSE(old.dir.exists(gone)) << gone;
        const std::map<std::string, std::string> earlier = old.Archives();
        ASSERT_EQ(earlier.size(), 3u);

        old.PlaceRelease();
        if (!pkzipWorks) old.tools.write("PKZIP", "#!/bin/sh\nexit 0\n", 0755);
        Outcome second = old.Run(pkzipWorks ? "3\ny\n" : "3\nA\n");
        std::map<std::string, std::string> archives = old.Archives();
        if (pkzipWorks) {
            EXPECT_EQ(second.exitCode, 0) << second.output;
            EXPECT_EQ(second.output.find("*** Unable"), std::string::npos) << second.output;
            EXPECT_EQ(archives.size(), 6u);
            for (const char* stem : Backups) {
                SCOPED_TRACE(stem);
                EXPECT_TRUE(archives[std::string(stem) + ".Z01"] == earlier.at(std::string(stem) + ".ZIP"));
                EXPECT_TRUE(ArchiveTestsClean(old.dir.file(std::string(stem) + ".ZIP")));
            }
            const std::string data = old.dir.file("OLD-DATA.Z01");
            EXPECT_TRUE(ArchiveTestsClean(data));
            for (const char* name : {"ZVNODEL.DAT", "DATABASE.DAT", "ZVQUEUE.DAT", "DATABASE.IX"})
                EXPECT_TRUE(Entry(data, name) == old.files[name]) << name;
            EXPECT_TRUE(Entry(old.dir.file("OLD-SOFT.Z01"), "ZVMAILER.EXE") == "old mailer");
        } else {
            EXPECT_EQ(second.exitCode, 200);
            const std::string aborted = "\r\n" + CfgProblem + "\r\nZelvane installation aborted.\r\n";
            ASSERT_GE(second.output.size(), aborted.size());
            EXPECT_EQ(second.output.substr(second.output.size() - aborted.size()), aborted);
            std::map<std::string, std::string> expected = earlier;
            expected["OLD-CFG.Z01"] = expected["OLD-CFG.ZIP"];
            expected.erase("OLD-CFG.ZIP");
            EXPECT_TRUE(archives == expected);
        }
    }
}

// A level-2 upgrade that stops during extraction (a directory where a
// member goes) leaves the new ZV.EXE, so the next run offers the upgrade
// again and archives the half-new installation: the old programs stay in
// OLD-SOFT.Z01.
TEST(RealArchives, ARerunAfterAnIncompleteUpgradeKeepsTheOldProgramsInZ01) {
    OldInstallation old;
    old.dir.makeDirectory("ZVHELP.TXT");
    Outcome first = old.Run("2\ny\n");
    ASSERT_EQ(first.exitCode, 200) << first.output;
    ASSERT_NE(first.output.find("Installation incomplete"), std::string::npos);
    const std::string software = old.dir.read("OLD-SOFT.ZIP");
    ASSERT_EQ(Entry(old.dir.file("OLD-SOFT.ZIP"), "ZVMAILER.EXE"), "old mailer");
    ASSERT_FALSE(old.dir.exists("ZVMAILER.EXE"));

    rmdir(old.dir.file("ZVHELP.TXT").c_str());
    Outcome second = old.Run("2\ny\n");
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("Which option do you desire? "), std::string::npos);
    EXPECT_TRUE(old.dir.read("OLD-SOFT.Z01") == software);
    const std::string kept = old.dir.file("OLD-SOFT.Z01");
    EXPECT_TRUE(ArchiveTestsClean(kept));
    EXPECT_EQ(Entry(kept, "ZVMAILER.EXE"), "old mailer");
    EXPECT_EQ(Entry(kept, "ZVEDIT.OVR"), "old editor overlay");
    EXPECT_EQ(Entry(kept, "ZV02\xFF.131"), "old overlay 2");
    EXPECT_EQ(ArchiveMembers(old.dir.file("OLD-SOFT.ZIP")).count("ZVMAILER.EXE"), 0u) << "the half-new installation";
}

bool StraceCanInject() {
    return system("/usr/bin/strace -o /dev/null -e trace=write -e inject=write:signal=SIGINT:when=99 /bin/true "
                  "2>/dev/null") == 0;
}

// zip stopped by a signal at its 100th write (of about 260), while it
// stores a 4 MiB node database into OLD-DATA.ZIP: SIGKILL leaves zip's
// temporary file and SIGINT none, but neither leaves an archive under its
// name. The installer asks about it, and A ends the upgrade with every old
// file in place.
TEST(RealArchives, AnArchiverStoppedHalfWayLeavesNoArchiveAndAbortKeepsEveryOldFile) {
    if (!StraceCanInject()) GTEST_SKIP() << "strace cannot inject signals here";
    for (const char* signal : {"SIGKILL", "SIGINT"}) {
        SCOPED_TRACE(signal);
        ScratchDir source, dir, tools;
        MakeMembers(source, {300, 20000, 9, 9, 9, 9, 0, 1, 2, 3, 4, 5});
        ASSERT_EQ(Pack(source.path(), dir.file("ZV-1057B.EXE")), 0);
        dir.write("ZV.EXE", ReadFile(ZV_STANDIN_MAIN));
        std::map<std::string, std::string> old = {
            {"ZELVANE.PRM", "Zelvane 1.31\r\n"}, {"NODE1.DSI", "node\r\n"},   {"ZVMAILER.EXE", "old mailer"},
            {"ZV01\xFF.131", "old overlay"},      {"USERS.DAT", "users\r\n"}, {"ZVNODEL.DAT", support::Pattern(4 << 20, 12345)},
        };
        for (const auto& [name, bytes] : old) dir.write(name, bytes);
        old["ZV.EXE"] = ReadFile(ZV_STANDIN_MAIN);
        // zip on the PATH behind pkzip: the real one, stopped in the data archive.
        tools.write("zip", std::string("#!/bin/sh\n"
                                       "case \"$3\" in\n"
                                       "*OLD-DATA.ZIP) exec /usr/bin/strace -f -qq -o /dev/null -e trace=write "
                                       "-e inject=write:signal=") +
                               signal + ":when=100 /usr/bin/zip \"$@\" ;;\n"
                                        "*) exec /usr/bin/zip \"$@\" ;;\n"
                                        "esac\n");
        chmod(tools.file("zip").c_str(), 0755);

        Outcome outcome = RunIn(dir.path(), dir.file("ZV-1057B.EXE"), {}, "3\nA\n",
                                {{"COMSPEC", ZV_COMMAND},
                                 {"PATH", std::string(ZV_DOSBIN) + ":" + tools.path() + ":" + getenv("PATH")}});
        EXPECT_EQ(outcome.exitCode, 200) << outcome.output;
        const std::string prompt = "*** Unable to create OLD-DATA.ZIP *** USER OPTION:  A)bort or C)ontinue?\r\n";
        const std::string aborted = "\r\n" + prompt + "\r\nZelvane installation aborted.\r\n";
        ASSERT_GE(outcome.output.size(), aborted.size()) << outcome.output;
        EXPECT_EQ(outcome.output.substr(outcome.output.size() - aborted.size()), aborted);
        EXPECT_EQ(outcome.output.find("*** Unable to create OLD-CFG.ZIP"), std::string::npos);
        for (const auto& [name, bytes] : old) EXPECT_TRUE(dir.read(name) == bytes) << name;
        EXPECT_TRUE(dir.exists("ZV-1057B.EXE"));
        EXPECT_FALSE(dir.exists("OLD-DATA.ZIP"));
        for (const char* archive : {"OLD-CFG.ZIP", "OLD-SOFT.ZIP"})
            EXPECT_TRUE(ArchiveTestsClean(dir.file(archive))) << archive;
    }
}

}  // namespace
