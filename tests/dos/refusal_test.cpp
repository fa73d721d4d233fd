// Refusals in DOS before the dialogue, and the cancellations of the upgrade
// menu, compared with the host build's: one message, exit code 200, and the
// directory as it was.
#include <gtest/gtest.h>

#include "scenario.h"
#include "tests/spec/layout.h"
#include "tests/spec/table.h"
#include "tests/support/host.h"

using namespace dos;

namespace {

// The y would carry a run that wrongly passed the argument check through to an installation with
// exit code 0, so 200 shows that the refusal came first. The tail of blanks alone takes that path
// on purpose.
TEST(DosRefusal, RefusesArgumentsAndIgnoresTrailingBlanksAsTheHostBuildDoes) {
    const struct {
        const char* tail;
        int exitCode;
    } cases[] = {{"/", 200}, {"?", 200}, {"  x ", 200}, {"a b", 200}, {"   ", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.tail + "]");
        Scenario scenario;
        scenario.tail = c.tail;
        scenario.answers = "y\r\n";
        EXPECT_EQ(ExpectSameOnBothSides(scenario).exitCode, c.exitCode);
    }
}

TEST(DosRefusal, RefusesAReleaseOfTheWrongLengthAsTheHostBuildDoes) {
    const struct {
        const char* how;
        // Gets the bytes of the whole release and returns what the run is to find in its place.
        std::function<std::string(const std::string&)> alter;
    } cases[] = {
        {"shorter than the header", [](const std::string& r) { return r.substr(0, spec::kHeaderSize - 1); }},
        {"header only", [](const std::string& r) { return r.substr(0, spec::kHeaderSize); }},
        {"one byte cut", [](const std::string& r) { return r.substr(0, r.size() - 1); }},
        {"one byte appended", [](const std::string& r) { return r + "x"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Scenario scenario;
        scenario.alterRelease = c.alter;
        scenario.answers = "y\r\n";
        Outcome outcome = ExpectSameOnBothSides(scenario);
        EXPECT_EQ(outcome.exitCode, 200);
        // The scenario adds no files of its own, so a second entry would be a member extracted in
        // spite of the refusal.
        EXPECT_EQ(outcome.files.size(), 1u) << "the release file alone, unchanged";
    }
}

TEST(DosRefusal, CancelsAtTheUpgradeMenuAsTheHostBuildDoes) {
    const char* answers[] = {"9\r\n", "0\r\n", "x\r\n", " 1\r\n", "\r\n\r\n9\r\n", ""};
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        Scenario scenario;
        // ZV.EXE makes this an old installation and so brings up the upgrade menu; without it the
        // new-installation question would come instead.
        scenario.files = {{"ZV.EXE", OldMainProgram}, {"ZELVANE.PRM", "Zelvane 1.31\r\nmore\r\n"}};
        scenario.answers = answer;
        EXPECT_EQ(ExpectSameOnBothSides(scenario).exitCode, 200);
    }
}

// The version line shows what the first line of ZELVANE.PRM holds, or
// Unknown when there is none.
TEST(DosRefusal, ShowsTheInstalledVersionAsTheHostBuildDoes) {
    // An empty string makes an empty ZELVANE.PRM, while nullptr makes no file at all. \x1A is the
    // DOS end-of-file character, here before any text.
    const char* versions[] = {"Zelvane 1.31\r\nmore\r\n", "no line end", "\x1A", "", nullptr};
    for (const char* version : versions) {
        SCOPED_TRACE(version ? version : "(no file)");
        Scenario scenario;
        scenario.files = {{"ZV.EXE", OldMainProgram}};
        if (version) scenario.files.push_back({"ZELVANE.PRM", version});
        scenario.answers = "9\r\n";
        EXPECT_EQ(ExpectSameOnBothSides(scenario).exitCode, 200);
    }
}

// A release damaged after it was packed, beside an old installation that
// an upgrade would replace: the one line, exit code 200, every old file and
// the release as they were, on both sides.
struct DamageCase {
    // Becomes part of the GoogleTest test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::function<std::string(const std::string&)> alter;
};

std::string FlipAt(std::string release, size_t at) {
    // The exclusive or flips one bit, so the byte changes whatever it was (0x41 becomes 0x49) and
    // the length stays the same. at must lie inside the release.
    release[at] = char(release[at] ^ 0x08);
    return release;
}

size_t MemberStart(const std::string& release, int n) {
    return spec::TableField(release, spec::OffsetField(n));
}

std::vector<DamageCase> DamageCases() {
    std::vector<DamageCase> cases;
    // One name for each member that has bytes, in order. Member4 is left out, so it must be the
    // only one with size 0 in MemberSizes: another empty member would shift the names, and with
    // none empty next would run past the end.
    static const char* const names[] = {"Member1", "Member2",  "Member3",  "Member5", "Member6",
                                        "Member7", "Member8",  "Member9",  "Member10", "Member11",
                                        "Member12"};
    int next = 0;
    for (int n = 1; n <= 12; ++n) {
        if (MemberSizes[n - 1] == 0) continue;
        long last = MemberSizes[n - 1] - 1;
        // Damages the member's last byte, which a check that stops early would miss: a member of
        // 100 bytes at offset 1000 is changed at 1099. n and last are captured by value because
        // the function runs long after the loop.
        cases.push_back({names[next++], [n, last](const std::string& r) { return FlipAt(r, MemberStart(r, n) + last); }});
    }
    cases.push_back({"TableFreeByte", [](const std::string& r) { return FlipAt(r, spec::kTableOffset + 120); }});
    // Here the members stay whole and only the value recorded for member 3 is wrong.
    cases.push_back({"RecordMemberCrc", [](const std::string& r) { return FlipAt(r, spec::kTableOffset + spec::RecordCrcField(3)); }});
    cases.push_back({"CutInsideTheLastMember", [](const std::string& r) {
                         std::string cut = r.substr(0, r.size() - 5);
                         // Makes the length field agree with the shortened file, 995 for a release
                         // of 1000 bytes, so that comparing lengths cannot find this damage.
                         spec::SetTableField(cut, spec::kTotalLengthField, uint32_t(cut.size()));
                         return cut;
                     }});
    return cases;
}

class DosDamagedRelease : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DosDamagedRelease, IsRefusedBeforeTheBannerAsTheHostBuildDoes) {
    Scenario scenario;
    scenario.files = {{"ZV.EXE", OldMainProgram}, {"ZVUTIL.EXE", "old utility"}, {"ZELVANE.PRM", "Zelvane 1.31\r\n"}};
    scenario.alterRelease = GetParam().alter;
    // These answers would confirm a level-3 upgrade if the release were accepted.
    scenario.answers = "3\r\ny\r\n";
    Outcome outcome = ExpectSameOnBothSides(scenario);
    EXPECT_EQ(outcome.exitCode, 200);
    EXPECT_EQ(outcome.output, "Release file invalid\r\n");
    // The three old files and the release; an archive or an export would make it more.
    EXPECT_EQ(outcome.files.size(), 4u);
    EXPECT_EQ(outcome.files["ZV.EXE"], OldMainProgram);
    EXPECT_EQ(outcome.files["ZVUTIL.EXE"], "old utility");
    // Expected alike for every case, though each alters the release differently: it stands for a
    // release left as the run found it, not for particular bytes.
    EXPECT_EQ(outcome.files["ZV-1057B.EXE"], ReleaseItself);
}

INSTANTIATE_TEST_SUITE_P(Cases, DosDamagedRelease, ::testing::ValuesIn(DamageCases()),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
