// Earlier backup archives across runs of the release on one disk, in
// DOSBox-X on a FAT image as the host build does in a directory: each one
// moves to the first free .Z01 to .Z99 name before PKZIP runs, whole and
// unchanged, and where none is free the installer asks without running
// PKZIP for it.
#include <gtest/gtest.h>

#include "dosbox_x.h"
#include "scenario.h"
#include "tests/fake/zip_image.h"
#include "tests/spec/texts.h"

using namespace dos;

namespace {

const std::string Aborted = "\r\n" + spec::CfgProblem + spec::Aborted;

// An old installation with data files that an upgrade removes at its end as
// obsolete, so that afterwards only OLD-DATA.ZIP holds them.
const std::vector<std::pair<std::string, std::string>> OldFiles = {
    {"ZELVANE.PRM", "Zelvane 1.31 Single-line\r\n"},
    {"ZVNODE1.DSI", "session 1\r\n"},
    {"ZVMAILER.EXE", "old mailer"},
    {"ZVEDIT.OVR", "old editor overlay"},
    {"ZV02\xFF.131", "old overlay 2"},
    {"ZVNODEL.DAT", "node database"},
    {"DATABASE.DAT", "the user database"},
    {"ZVQUEUE.DAT", "queued mail"},
};

std::map<std::string, std::string> Archives(const Outcome& outcome) {
    std::map<std::string, std::string> archives;
    for (const auto& [name, entries] : outcome.files)
        if (name.rfind("OLD-", 0) == 0) archives[name] = entries;
    return archives;
}

// Whether an archive, as an outcome shows it, holds the entry with these bytes.
bool Holds(const std::string& archive, const std::string& name, const std::string& bytes) {
    return archive.find("\n" + name + ": " + bytes) != std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class DosBoxXKeptArchives : public DosBoxXFixture<> {};

// The release run again at level 3 after a complete level-3 upgrade: the
// first run's archives move to .Z01, so the data files it removed are
// still saved; with a PKZIP that makes nothing, A at the prompt leaves
// every earlier archive as it was.
TEST_F(DosBoxXKeptArchives, ASecondUpgradeKeepsTheFirstOnesArchivesUnderZ01AsTheHostBuildDoes) {
    for (bool pkzipWorks : {true, false}) {
        SCOPED_TRACE(pkzipWorks ? "PKZIP works" : "PKZIP makes nothing");
        Rerun first, second;
        first.files = OldFiles;
        first.answers = "3\r\ny\r\n";
        second.pkzipMakesNothing = !pkzipWorks;
        second.answers = pkzipWorks ? "3\r\ny\r\n" : "3\r\nA\r\n";
        const std::vector<Outcome> runs = ExpectSameOnBothSidesRunByRun({first, second});
        ASSERT_EQ(runs[0].exitCode, 0) << runs[0].output;
        const std::map<std::string, std::string> earlier = Archives(runs[0]);
        ASSERT_EQ(earlier.size(), 3u);
        ASSERT_EQ(runs[0].files.count("ZVNODEL.DAT"), 0u) << "removed as obsolete";

        const std::map<std::string, std::string> archives = Archives(runs[1]);
        if (pkzipWorks) {
            EXPECT_EQ(runs[1].exitCode, 0) << runs[1].output;
            EXPECT_EQ(runs[1].output.find("*** Unable"), std::string::npos) << runs[1].output;
            ASSERT_EQ(archives.size(), 6u);
            for (const char* stem : {"OLD-CFG", "OLD-SOFT", "OLD-DATA"})
                EXPECT_EQ(archives.at(std::string(stem) + ".Z01"), earlier.at(std::string(stem) + ".ZIP")) << stem;
            for (const auto& [name, bytes] : OldFiles) {
                if (name == "ZVNODEL.DAT" || name == "DATABASE.DAT" || name == "ZVQUEUE.DAT") {
                    EXPECT_TRUE(Holds(archives.at("OLD-DATA.Z01"), name, bytes)) << name;
                }
            }
            EXPECT_TRUE(Holds(archives.at("OLD-SOFT.Z01"), "ZVMAILER.EXE", "old mailer"));
        } else {
            EXPECT_EQ(runs[1].exitCode, 200);
            EXPECT_TRUE(EndsWith(runs[1].output, Aborted)) << runs[1].output;
            std::map<std::string, std::string> expected = earlier;
            expected["OLD-CFG.Z01"] = expected["OLD-CFG.ZIP"];
            expected.erase("OLD-CFG.ZIP");
            EXPECT_EQ(archives, expected);
        }
    }
}

// A level-2 upgrade stopped during extraction (a directory where a member
// goes) leaves the new ZV.EXE; the next run offers the upgrade again and
// archives the half-new installation, and the old programs stay in
// OLD-SOFT.Z01.
TEST_F(DosBoxXKeptArchives, ARerunAfterAnIncompleteUpgradeKeepsTheOldProgramsInZ01AsTheHostBuildDoes) {
    Rerun first, second;
    first.files = OldFiles;
    first.directories = {"ZVHELP.TXT"};
    first.answers = "2\r\ny\r\n";
    second.removedDirectories = {"ZVHELP.TXT"};
    second.answers = "2\r\ny\r\n";
    const std::vector<Outcome> runs = ExpectSameOnBothSidesRunByRun({first, second});
    ASSERT_EQ(runs[0].exitCode, 200) << runs[0].output;
    ASSERT_NE(runs[0].output.find(spec::Incomplete), std::string::npos) << runs[0].output;
    const std::string software = Archives(runs[0]).at("OLD-SOFT.ZIP");
    ASSERT_TRUE(Holds(software, "ZVMAILER.EXE", "old mailer")) << software;

    EXPECT_EQ(runs[1].exitCode, 0) << runs[1].output;
    const std::map<std::string, std::string> archives = Archives(runs[1]);
    EXPECT_EQ(archives.at("OLD-SOFT.Z01"), software);
    EXPECT_TRUE(Holds(software, "ZVEDIT.OVR", "old editor overlay"));
    EXPECT_TRUE(Holds(software, "ZV02\xFF.131", "old overlay 2"));
    EXPECT_EQ(archives.at("OLD-SOFT.ZIP").find("\nZVMAILER.EXE: "), std::string::npos) << "the half-new installation";
}

// What rename takes for a free name: no entry of any kind, so a hidden file
// and a directory are passed over like an ordinary file; with every name
// taken, PKZIP does not run for the archive and A changes nothing. A
// read-only, hidden or system archive is renamed and keeps its attributes.
// (DOSBox-X's search with the archive attribute lists hidden and system
// files too, which DOS's and DOSBox 0.74's leave out; upgrade_test shows
// those on 0.74, where the earlier installer replaced them. This DOSBox-X also
// deletes read-only files on an image, so a DOS that refuses the rename is
// LOGGER's part, in request_log_test.)
TEST_F(DosBoxXKeptArchives, AnEarlierArchiveTakesTheFirstNameThatNoEntryHasAsTheHostBuildDoes) {
    const fake::Bytes zip = fake::SmallZip();
    const std::string earlierArchive(zip.begin(), zip.end());
    std::vector<std::pair<std::string, std::string>> everyName;
    for (int n = 1; n <= 99; ++n)
        everyName.push_back({"OLD-CFG.Z" + std::string(n < 10 ? "0" : "") + std::to_string(n), "kept " + std::to_string(n)});
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> directories;
        std::vector<std::pair<std::string, std::string>> attributes;
        const char* keptAs;  // nullptr: no name free
        bool readOnly;       // the earlier archive is, and stays so under its new name
    } cases[] = {
        {"hidden file and directory in the way", {{"OLD-CFG.Z01", "hidden"}, {"OLD-CFG.Z04", "later"}}, {"OLD-CFG.Z02"},
         {{"OLD-CFG.Z01", "+h"}}, "OLD-CFG.Z03", false},
        {"read-only archive", {}, {}, {{"OLD-CFG.ZIP", "+r"}}, "OLD-CFG.Z01", true},
        // The search for ordinary files passes these over, and PKZIP would
        // replace them; they are kept with their attributes.
        {"hidden archive", {}, {}, {{"OLD-CFG.ZIP", "+h"}}, "OLD-CFG.Z01", false},
        {"system archive", {}, {}, {{"OLD-CFG.ZIP", "+s"}}, "OLD-CFG.Z01", false},
        {"hidden, system and read-only archive", {}, {}, {{"OLD-CFG.ZIP", "+h +s +r"}}, "OLD-CFG.Z01", true},
        {"every name taken", everyName, {}, {}, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rerun run;
        run.files = c.files;
        run.files.insert(run.files.begin(), {"OLD-CFG.ZIP", earlierArchive});
        run.directories = c.directories;
        run.attributes = c.attributes;
        run.answers = c.keptAs ? "1\r\ny\r\n" : "1\r\nA\r\n";
        const Outcome outcome = ExpectSameOnBothSidesRunByRun({run}).at(0);
        for (const auto& [name, bytes] : c.files) EXPECT_EQ(outcome.files.at(name), ComparableFile(name, bytes)) << name;
        if (c.keptAs) {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
            EXPECT_EQ(outcome.output.find("*** Unable"), std::string::npos) << outcome.output;
            EXPECT_EQ(outcome.files.at(c.keptAs), ComparableFile(c.keptAs, earlierArchive));
            EXPECT_NE(outcome.files.at("OLD-CFG.ZIP"), ComparableFile("OLD-CFG.ZIP", earlierArchive));
            EXPECT_EQ(outcome.readOnly.count(c.keptAs) == 1, c.readOnly);
            for (const auto& [name, flags] : c.attributes) {
                if (name != "OLD-CFG.ZIP") continue;
                EXPECT_EQ(outcome.hidden.count(c.keptAs) == 1, flags.find("+h") != std::string::npos);
                EXPECT_EQ(outcome.system.count(c.keptAs) == 1, flags.find("+s") != std::string::npos);
            }
        } else {
            EXPECT_EQ(outcome.exitCode, 200);
            EXPECT_NE(outcome.output.find("--- Saving Configuration in OLD-CFG.ZIP\r\n" + Aborted), std::string::npos)
                << "no PKZIP output:\n" << outcome.output;
            EXPECT_EQ(outcome.files.at("OLD-CFG.ZIP"), ComparableFile("OLD-CFG.ZIP", earlierArchive));
        }
    }
}

}  // namespace
