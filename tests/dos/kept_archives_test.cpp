// Earlier backup archives in DOSBox-X on a FAT image, across runs of the
// release on the same disk: each one moves to the first free .Z01 to .Z99
// name before PKZIP runs, whole and unchanged, and where none is free the
// installer asks without running PKZIP for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "../e2e/harness.h"
#include "dosbox_x.h"
#include "fat_image.h"
#include "scenario.h"
#include "tests/support/zip_entries.h"

using namespace dos;

namespace {

const std::string CfgProblem = "*** Unable to create OLD-CFG.ZIP *** USER OPTION:  A)bort or C)ontinue?\r\n";
const std::string Aborted = "\r\n" + CfgProblem + "\r\nZelvane installation aborted.\r\n";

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

// One disk across several runs: the image lives in keep/ between them, so
// that a test can change it (mtools) before the next run.
class Disk {
public:
    Disk() : image_(keep_.file("c.img")) {
        image_.put("ZV-1057B.EXE", DosRelease());
        image_.put("ZV.EXE", DosOldMainProgram());
        for (const auto& [name, bytes] : OldFiles) image_.put(name, bytes);
    }
    const FatImage& image() const { return image_; }
    // The release's own ZV.EXE is a sample member, which DOS would run as
    // code at the export of a second run: the ZV stand-in takes its place,
    // as the new main program, which exports too.
    void PrepareSecondRun() const {
        image_.put("ZV-1057B.EXE", DosRelease());
        image_.put("ZV.EXE", DosOldMainProgram());
    }
    // PKZIP.BAT ahead of the stand-in on the PATH: a PKZIP that makes nothing.
    void BreakPkzip() { brokenPkzip_ = true; }

    // Runs the release with the answers; the exit code, and the output.
    int Run(const std::string& answers, std::string* output) {
        e2e::ScratchDir run;
        for (const char* dir : {"in", "in/BIN", "in/WRAP"}) mkdir(run.file(dir).c_str(), 0755);
        run.write("in/c.img", e2e::ReadFile(image_.path()));
        run.write("in/BIN/PKZIP.EXE", DosArchiver());
        if (brokenPkzip_) run.write("in/WRAP/PKZIP.BAT", "@echo off\r\necho made nothing\r\n");
        run.write("in/ANS.TXT", answers);
        run.write("in/T.BAT", ExitCodeBatch("ZV-1057B.EXE", "D:", "D:\\WRAP;D:\\BIN"));
        run.write("dosbox.conf", DosBoxXConfiguration());
        SessionEnd end = RunDosBoxX(run.path());
        EXPECT_TRUE(end.ok) << end.problem << "\n" << end.log;
        if (!end.ok) return -1;
        keep_.write("c.img", run.read("out/c.img"));
        *output = run.read("out/OUT.TXT");
        return ReadExitCode(run.file("out"));
    }

    std::map<std::string, std::string> Files() const {
        e2e::ScratchDir out;
        image_.copyOut(out.path());
        std::map<std::string, std::string> files;
        for (const std::string& name : out.names()) files[name] = out.read(name);
        return files;
    }
    uint8_t Attribute(const std::string& name) const {
        for (const DirectoryEntry& entry : image_.rootDirectory())
            if (entry.name == name) return entry.attribute;
        return 0xFF;
    }

private:
    e2e::ScratchDir keep_;
    FatImage image_;
    bool brokenPkzip_ = false;
};

std::map<std::string, std::string> Archives(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> archives;
    for (const auto& [name, bytes] : files)
        if (name.rfind("OLD-", 0) == 0) archives[name] = bytes;
    return archives;
}

std::string EntryOf(const std::string& archive, const std::string& name) {
    std::map<std::string, support::ZipEntry> entries;
    std::string problem;
    if (!support::ReadZipEntries(archive, &entries, &problem)) return "<" + problem + ">";
    return entries.count(name) ? entries[name].bytes : "<no entry " + name + ">";
}

std::string EndOf(const std::string& text, size_t size) { return text.substr(text.size() - std::min(size, text.size())); }

class DosBoxXKeptArchives : public DosBoxXFixture<> {};

// The release run again at level 3 after a complete level-3 upgrade: the
// first run's archives move to .Z01, so the data files it removed are
// still saved; with a PKZIP that makes nothing, A at the prompt leaves
// every earlier archive as it was.
TEST_F(DosBoxXKeptArchives, ASecondUpgradeKeepsTheFirstOnesArchivesUnderZ01) {
    for (bool pkzipWorks : {true, false}) {
        SCOPED_TRACE(pkzipWorks ? "PKZIP works" : "PKZIP makes nothing");
        Disk disk;
        std::string output;
        ASSERT_EQ(disk.Run("3\r\ny\r\n", &output), 0) << output;
        const std::map<std::string, std::string> earlier = Archives(disk.Files());
        ASSERT_EQ(earlier.size(), 3u);
        ASSERT_EQ(disk.Files().count("ZVNODEL.DAT"), 0u) << "removed as obsolete";

        disk.PrepareSecondRun();
        if (!pkzipWorks) disk.BreakPkzip();
        const int code = disk.Run(pkzipWorks ? "3\r\ny\r\n" : "3\r\nA\r\n", &output);
        const std::map<std::string, std::string> archives = Archives(disk.Files());
        EXPECT_EQ(disk.image().check(), "");
        if (pkzipWorks) {
            EXPECT_EQ(code, 0) << output;
            EXPECT_EQ(output.find("*** Unable"), std::string::npos) << output;
            ASSERT_EQ(archives.size(), 6u);
            for (const char* stem : {"OLD-CFG", "OLD-SOFT", "OLD-DATA"})
                EXPECT_TRUE(archives.at(std::string(stem) + ".Z01") == earlier.at(std::string(stem) + ".ZIP")) << stem;
            const std::string& data = archives.at("OLD-DATA.Z01");
            for (const char* name : {"ZVNODEL.DAT", "DATABASE.DAT", "ZVQUEUE.DAT"})
                EXPECT_EQ(EntryOf(data, name), std::find_if(OldFiles.begin(), OldFiles.end(), [&](const auto& f) {
                                                   return f.first == name;
                                               })->second) << name;
            EXPECT_EQ(EntryOf(archives.at("OLD-SOFT.Z01"), "ZVMAILER.EXE"), "old mailer");
        } else {
            EXPECT_EQ(code, 200);
            EXPECT_EQ(EndOf(output, Aborted.size()), Aborted) << output;
            std::map<std::string, std::string> expected = earlier;
            expected["OLD-CFG.Z01"] = expected["OLD-CFG.ZIP"];
            expected.erase("OLD-CFG.ZIP");
            EXPECT_TRUE(archives == expected);
        }
    }
}

// A level-2 upgrade stopped during extraction (a directory where a member
// goes) leaves the new ZV.EXE; the next run offers the upgrade again and
// archives the half-new installation, and the old programs stay in
// OLD-SOFT.Z01.
TEST_F(DosBoxXKeptArchives, ARerunAfterAnIncompleteUpgradeKeepsTheOldProgramsInZ01) {
    Disk disk;
    disk.image().makeDirectory("ZVHELP.TXT");
    std::string output;
    ASSERT_EQ(disk.Run("2\r\ny\r\n", &output), 200) << output;
    ASSERT_NE(output.find("Installation incomplete"), std::string::npos) << output;
    const std::string software = disk.Files()["OLD-SOFT.ZIP"];
    ASSERT_EQ(EntryOf(software, "ZVMAILER.EXE"), "old mailer");

    EXPECT_EQ(RunTool({"mrd", "-i", disk.image().path(), "::ZVHELP.TXT"}), 0);
    disk.PrepareSecondRun();
    EXPECT_EQ(disk.Run("2\r\ny\r\n", &output), 0) << output;
    std::map<std::string, std::string> files = disk.Files();
    EXPECT_TRUE(files["OLD-SOFT.Z01"] == software);
    EXPECT_EQ(EntryOf(files["OLD-SOFT.Z01"], "ZVEDIT.OVR"), "old editor overlay");
    EXPECT_EQ(EntryOf(files["OLD-SOFT.Z01"], "ZV02\xFF.131"), "old overlay 2");
    EXPECT_EQ(EntryOf(files["OLD-SOFT.ZIP"], "ZVMAILER.EXE"), "<no entry ZVMAILER.EXE>") << "the half-new installation";
    EXPECT_EQ(disk.image().check(), "");
}

// What DOS's rename on a FAT disk takes for a free name: no entry of any
// kind, so a hidden file and a directory are passed over like an ordinary
// file; with every name taken, PKZIP does not run for the archive and A
// changes nothing. A read-only, hidden or system archive is renamed and
// keeps its attributes, as on the host (this DOSBox-X also deletes
// read-only files on an image, so a DOS that refuses the rename is
// LOGGER's part, in request_log_test).
TEST_F(DosBoxXKeptArchives, AnEarlierArchiveTakesTheFirstNameThatNoEntryHas) {
    const struct {
        const char* name;
        std::function<void(const FatImage&)> arrange;
        const char* keptAs;  // nullptr: no name free
    } cases[] = {
        {"hidden file and directory in the way",
         [](const FatImage& image) {
             image.put("OLD-CFG.Z01", "hidden");
             image.setAttributes("OLD-CFG.Z01", "+h");
             image.makeDirectory("OLD-CFG.Z02");
             image.put("OLD-CFG.Z04", "later");
         },
         "OLD-CFG.Z03"},
        {"read-only archive", [](const FatImage& image) { image.setAttributes("OLD-CFG.ZIP", "+r"); }, "OLD-CFG.Z01"},
        // The search for ordinary files passes these over, and PKZIP
        // would replace them.
        {"hidden archive", [](const FatImage& image) { image.setAttributes("OLD-CFG.ZIP", "+h"); }, "OLD-CFG.Z01"},
        {"system archive", [](const FatImage& image) { image.setAttributes("OLD-CFG.ZIP", "+s"); }, "OLD-CFG.Z01"},
        {"hidden, system and read-only archive",
         [](const FatImage& image) { image.setAttributes("OLD-CFG.ZIP", "+h +s +r"); }, "OLD-CFG.Z01"},
        {"every name taken",
         [](const FatImage& image) {
             for (int n = 1; n <= 99; ++n)
                 image.put("OLD-CFG.Z" + std::string(n < 10 ? "0" : "") + std::to_string(n), "kept " + std::to_string(n));
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk;
        disk.image().put("OLD-CFG.ZIP", "earlier archive");
        c.arrange(disk.image());
        std::map<std::string, std::string> before = disk.Files();
        const uint8_t attributes = disk.Attribute("OLD-CFG.ZIP") & 0x07;
        std::string output;
        const int code = disk.Run(c.keptAs ? "1\r\ny\r\n" : "1\r\nA\r\n", &output);
        std::map<std::string, std::string> after = disk.Files();
        if (c.keptAs) {
            EXPECT_EQ(code, 0) << output;
            EXPECT_EQ(output.find("*** Unable"), std::string::npos) << output;
            EXPECT_EQ(after[c.keptAs], "earlier archive");
            EXPECT_NE(after["OLD-CFG.ZIP"], "earlier archive");
            EXPECT_EQ(disk.Attribute(c.keptAs) & 0x07, attributes) << "read-only, hidden and system kept";
            for (const auto& [name, bytes] : before)
                if (name.rfind("OLD-CFG.Z0", 0) == 0) {
                    EXPECT_EQ(after[name], bytes) << name;
                }
        } else {
            EXPECT_EQ(code, 200);
            const std::string saving = "--- Saving Configuration in OLD-CFG.ZIP\r\n";
            EXPECT_NE(output.find(saving + Aborted), std::string::npos) << "no PKZIP output:\n" << output;
            after.erase("ZELVANE.AUT");
            EXPECT_TRUE(after == before) << "nothing renamed or removed";
        }
        EXPECT_EQ(disk.image().check(), "");
    }
}

}  // namespace
