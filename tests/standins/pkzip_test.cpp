// pkzip as the backup phase runs it, through zv-command with dosbin on the
// PATH: DOS specifications expanded against the current directory, and an
// archive that Info-ZIP accepts holding exactly the files they match.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace standins_test;

// The order matters: make() uses the first six values as indexes into its attribute table, so
// Hidden (1) picks "0x02". ReadOnlyMode and Directory have no table entry and must stay behind
// those six.
enum Kind { Plain, Hidden, System, HiddenArchive, ReadOnlyAttribute, ArchiveAttribute, ReadOnlyMode, Directory };

// The default kind lets a case list write {"A.DAT"} for an ordinary file and name a kind only
// where it matters.
struct Entry {
    std::string name;
    Kind kind = Plain;
};

class PkzipTest : public ::testing::Test {
protected:
    // Makes the entries; false when an attribute cannot be kept here.
    bool make(const std::vector<Entry>& entries) const {
        static const char* const attributes[] = {"", "0x02", "0x04", "0x22", "0x01", "0x20"};
        for (const Entry& entry : entries) {
            if (entry.kind == Directory) {
                work_.makeDirectory(entry.name);
                continue;
            }
            // The name is part of the contents, so two files never hold the same bytes. Only
            // ReadOnlyMode changes the host's permission bits; ReadOnlyAttribute stays 0644, which
            // keeps the two ways of being read-only apart.
            work_.write(entry.name, "contents of " + entry.name + "\r\n", entry.kind == ReadOnlyMode ? 0444 : 0644);
            // The tests on kind come first so that ReadOnlyMode never indexes past the table's six
            // entries. The file has to exist before its attribute can be set. On failure the
            // entries made so far stay in the directory.
            if (entry.kind != Plain && entry.kind != ReadOnlyMode &&
                !work_.setDosAttributes(entry.name, attributes[entry.kind]))
                return false;
        }
        return true;
    }

    Outcome pkzip(const std::string& archive, const std::vector<std::string>& specs) const {
        std::vector<std::string> argv = {ZvCommand, "/c", "PKZIP", archive};
        argv.insert(argv.end(), specs.begin(), specs.end());
        return RunIn(work_.path(), argv, {{"PATH", DosPath()}});
    }

    // The member names of an archive, sorted, after unzip has tested it.
    std::vector<std::string> members(const std::string& archive) const {
        // These checks are EXPECT and not ASSERT because a fatal assertion returns without a
        // value, which a function returning a vector cannot do.
        Outcome test = RunIn(work_.path(), {"/usr/bin/unzip", "-t", archive}, {{"LC_ALL", "C"}});
        EXPECT_EQ(test.exitCode, 0) << test.output << test.errors;
        // -Z1 prints bare member names, one to a line, with no header or totals to strip.
        Outcome list = RunIn(work_.path(), {"/usr/bin/unzip", "-Z1", archive}, {{"LC_ALL", "C"}});
        EXPECT_EQ(list.exitCode, 0) << list.errors;
        std::vector<std::string> names;
        std::istringstream lines(list.output);
        for (std::string line; std::getline(lines, line);) names.push_back(line);
        // The sort is by byte value: capitals come before small letters, and 0xFF after every
        // other byte. Expected lists must follow the same order.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every name of the directory with the bytes of the files.
    std::map<std::string, std::string> contents() const {
        // Taken before and after a run, two such maps differ if a name was added or removed or a
        // file's bytes changed.
        std::map<std::string, std::string> files;
        for (const std::string& name : work_.names()) files[name] = work_.read(name);
        return files;
    }

    ScratchDir work_;
};

// The archive name stands last so that a case may leave it out. The stored names may be listed in
// any order, since the test sorts a copy.
struct ExpansionCase {
    const char* title;
    std::vector<Entry> entries;
    std::vector<std::string> specs;
    std::vector<std::string> stored;
    std::string archive = "OLD-SOFT.ZIP";
};

// Failures name the case, not its bytes.
void PrintTo(const ExpansionCase& c, std::ostream* os) { *os << c.title; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from PkzipTest.
class PkzipExpansion : public PkzipTest, public ::testing::WithParamInterface<ExpansionCase> {};

TEST_P(PkzipExpansion, StoresExactlyTheMatchedFiles) {
    const ExpansionCase& c = GetParam();
    if (!make(c.entries)) GTEST_SKIP() << "this file system keeps no user.DOSATTRIB attributes";
    Outcome outcome = pkzip(c.archive, c.specs);
    // Fatal, because without an archive the checks below would only add misleading failures.
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output << outcome.errors;
    for (const std::string& name : c.stored)
        EXPECT_NE(outcome.output.find(name), std::string::npos) << "zip's own line for " << name;
    std::vector<std::string> expected = c.stored;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(members(c.archive), expected);
}

// Names are joined from pieces because a hex escape takes in every hex digit after it: "\xFF0.131"
// would not be the byte 0xFF followed by a 0.
const std::string FF = ByteFF;

INSTANTIATE_TEST_SUITE_P(
    Cases, PkzipExpansion,
    ::testing::Values(
        ExpansionCase{"OverlaySpecTakesTheFFNames",
                      {{"ZV00" + FF + ".131"}, {"ZV01" + FF + ".131"}, {"ZV02" + FF + ".131"},
                       {"ZV03" + FF + ".131"}, {"ZV04" + FF + ".131"}, {"ZV05" + FF + ".131"},
                       {"ZV0.131"}, {"ZV012.131"}, {"ZV0123.131"}, {"ZV1" + FF + "0.131"},
                       {"ZV00" + FF + ".130"}, {"ZV00" + FF + ".1311"}},
                      {"ZV0??.131"},
                      {"ZV0.131", "ZV00" + FF + ".131", "ZV01" + FF + ".131", "ZV012.131",
                       "ZV02" + FF + ".131", "ZV03" + FF + ".131", "ZV04" + FF + ".131",
                       "ZV05" + FF + ".131"}},
        ExpansionCase{"AutSpecTakesEveryCaseAndNoLongerExtension",
                      {{"ZELVANE.AUT"}, {"nodelist.aut"}, {"ZVNL.AuT"}, {"A.AUTO"}, {"B.AU"}, {"AUT"},
                       {".AUT"}, {"LONGNAME9.AUT"}},
                      {"*.AUT"},
                      {"ZELVANE.AUT", "ZVNL.AuT", "nodelist.aut"},
                      "OLD-CFG.ZIP"},
        ExpansionCase{"OverlayProgramsByPrefix",
                      {{"ZVMAILER.OVR"}, {"ZVEDIT.OVR"}, {"zv.ovr"}, {"XZV.OVR"}, {"ZVEDIT.OVL"}, {"ZVMAILER"}},
                      {"ZV*.OVR"},
                      {"ZVEDIT.OVR", "ZVMAILER.OVR", "zv.ovr"}},
        ExpansionCase{"EveryExtensionOfOneName",
                      {{"ZELVANE.PRM"}, {"ZELVANE.AUT"}, {"zelvane"}, {"ZELVANE2.PRM"}, {"ZELVAN.PRM"}},
                      {"ZELVANE.*"},
                      {"ZELVANE.AUT", "ZELVANE.PRM", "zelvane"},
                      "OLD-DATA.ZIP"},
        ExpansionCase{"LowerCaseSpecification", {{"ZVEDIT.OVR"}, {"ZV.EXE"}}, {"zv*.ovr", "zv.exe"},
                      {"ZV.EXE", "ZVEDIT.OVR"}},
        ExpansionCase{"HiddenSystemAndDirectoriesLeftOutReadOnlyKept",
                      {{"A.DAT"}, {"H.DAT", Hidden}, {"S.DAT", System}, {"HA.DAT", HiddenArchive},
                       {"R.DAT", ReadOnlyAttribute}, {"W.DAT", ReadOnlyMode}, {"X.DAT", ArchiveAttribute},
                       {"D.DAT", Directory}},
                      {"*.DAT"},
                      {"A.DAT", "R.DAT", "W.DAT", "X.DAT"},
                      "OLD-DATA.ZIP"},
        ExpansionCase{"FileMatchedTwiceStoredOnce",
                      {{"ZELVANE.AUT"}, {"ZELVANE.PRM"}, {"A.DSI"}},
                      {"*.AUT", "*.DSI", "ZELVANE.*", "A.DSI"},
                      {"A.DSI", "ZELVANE.AUT", "ZELVANE.PRM"}},
        ExpansionCase{"NamesZipCouldTakeForOptions",
                      {{"-Q.DAT"}, {"-@"}, {"#1.DAT"}, {"@A.DAT"}, {"A$B.DAT"}, {"%.DAT"}},
                      {"*.DAT", "-@"},
                      {"#1.DAT", "%.DAT", "-@", "-Q.DAT", "@A.DAT", "A$B.DAT"}},
        ExpansionCase{"OneSpecMatchingNothingDoesNotStopTheOthers",
                      {{"ZELVANE.AUT"}},
                      {"*.AUT", "*.DSI"},
                      {"ZELVANE.AUT"},
                      "OLD-CFG.ZIP"},
        ExpansionCase{"EarlierArchiveReplacedNotStored",
                      {{"OLD.ZIP"}, {"X.ZIP"}},
                      {"*.ZIP"},
                      {"X.ZIP"},
                      "OLD.ZIP"}),
    [](const ::testing::TestParamInfo<ExpansionCase>& info) { return std::string(info.param.title); });

TEST_F(PkzipTest, ArchiveOfAnotherCaseIsTheOneReplaced) {
    // The result can be ignored here: plain entries set no attribute, so make() cannot return
    // false.
    make({{"ZELVANE.AUT"}, {"old-cfg.zip"}});
    Outcome outcome = pkzip("OLD-CFG.ZIP", {"*.AUT"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    // The host tells the two spellings apart, so a second archive would show up as a third name.
    // The existing file must keep its lower-case name.
    EXPECT_EQ(work_.names(), (std::vector<std::string>{"ZELVANE.AUT", "old-cfg.zip"}));
    EXPECT_EQ(members("old-cfg.zip"), std::vector<std::string>{"ZELVANE.AUT"});
}

TEST_F(PkzipTest, ArchiveNameWithoutExtensionGetsZip) {
    make({{"ZELVANE.AUT"}});
    ASSERT_EQ(pkzip("BACKUP", {"*.AUT"}).exitCode, 0);
    // Reading BACKUP.ZIP is itself the check on the name, as unzip is given the full name and
    // members() reports a failure if it cannot open it.
    EXPECT_EQ(members("BACKUP.ZIP"), std::vector<std::string>{"ZELVANE.AUT"});
}

TEST_F(PkzipTest, StoredContentsAreTheFiles) {
    make({{"ZV01" + ByteFF + ".131"}});
    ASSERT_EQ(pkzip("OLD-SOFT.ZIP", {"ZV0??.131"}).exitCode, 0);
    // -p writes the member's bytes alone to standard output, so the comparison covers the CR LF
    // ending and the 0xFF byte in the text.
    Outcome extracted = RunIn(work_.path(), {"/usr/bin/unzip", "-p", "OLD-SOFT.ZIP"}, {{"LC_ALL", "C"}});
    EXPECT_EQ(extracted.output, work_.read("ZV01" + ByteFF + ".131"));
}

// The default specifications serve every case but the last, which needs *.ZIP to match the
// archive's own name.
struct NothingCase {
    const char* title;
    std::vector<Entry> entries;
    std::vector<std::string> specs = {"*.AUT", "*.DSI"};
};

// Failures name the case, not its bytes.
void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.title; }

class PkzipNothingToDo : public PkzipTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(PkzipNothingToDo, LeavesNoArchiveAndExits12) {
    if (!make(GetParam().entries)) GTEST_SKIP() << "this file system keeps no user.DOSATTRIB attributes";
    // The snapshot must come after make() and before the run. Comparing whole directories shows
    // both that no archive or temporary file was left and that an earlier archive kept its bytes.
    std::map<std::string, std::string> before = contents();
    Outcome outcome = pkzip("OLD-CFG.ZIP", GetParam().specs);
    EXPECT_EQ(outcome.exitCode, 12);
    EXPECT_NE(outcome.output.find("Nothing to do!\r\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(contents(), before);
}

// In OtherNamesOnly, AUT.DSX and X.AUTO come close to the specifications without matching. In
// DirectoriesOnly and HiddenAndSystemOnly the names do match, so only the kind of entry keeps them
// out.
INSTANTIATE_TEST_SUITE_P(
    Cases, PkzipNothingToDo,
    ::testing::Values(NothingCase{"EmptyDirectory", {}},
                      NothingCase{"OtherNamesOnly", {{"ZELVANE.PRM"}, {"AUT.DSX"}, {"X.AUTO"}}},
                      NothingCase{"DirectoriesOnly", {{"CFG.AUT", Directory}, {"A.DSI", Directory}}},
                      NothingCase{"HiddenAndSystemOnly", {{"ZELVANE.AUT", Hidden}, {"A.DSI", System}}},
                      // The archive is never its own member, so an earlier one stays as it was.
                      NothingCase{"OnlyTheArchiveItself", {{"OLD-CFG.ZIP"}}, {"*.ZIP"}}),
    [](const ::testing::TestParamInfo<NothingCase>& info) { return std::string(info.param.title); });

TEST_F(PkzipTest, NoSpecificationIsAUsageError) {
    make({{"ZELVANE.AUT"}});
    Outcome outcome = pkzip("OLD-CFG.ZIP", {});
    // A missing specification has its own exit code, 16, distinct from the 12 for specifications
    // that match nothing.
    EXPECT_EQ(outcome.exitCode, 16);
    // rfind with position 0 can match only at the start, so this asks whether the error text
    // begins with the usage line.
    EXPECT_EQ(outcome.errors.rfind("usage: pkzip", 0), 0u) << outcome.errors;
    EXPECT_FALSE(work_.exists("OLD-CFG.ZIP"));
}

}  // namespace
