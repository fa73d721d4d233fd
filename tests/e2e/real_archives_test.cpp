// A level-3 upgrade through the project's command interpreter and PKZIP:
// the archives are real, and hold exactly what the DOS specifications match.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <cstdint>
#include <map>
#include <set>

#include "harness.h"
#include "tests/support/content.h"

using namespace e2e;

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
