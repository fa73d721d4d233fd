// Checking releases: verify names every fault of a spoiled release or of a
// members directory that no longer matches it, and no command reads a
// table out of a file that is no release.
#include <filesystem>
#include <fstream>

#include "tests/release/fixture.h"
#include "tests/spec/layout.h"
#include "tests/spec/table.h"
#include "tools/release/examine.h"

namespace fs = std::filesystem;

namespace {

// Each case gets a scene of its own, so a spoil may damage either the release or the members
// directory without touching the next case.
struct Scene {
    std::string release, members;
    InstallerView view;  // of the release before it was spoiled
};

// n counts from 1, as the messages do, while the offsets count from 0: member 8 is read from
// offset[7]. n must be at least 1.
int64_t MemberStart(const Scene& s, int n) { return s.view.offset[n - 1]; }

// says and codes run in parallel, one entry for each expected line. A text in says is only the
// beginning of its line and stops before values that are awkward to state in advance, such as a
// computed CRC-32.
struct FaultCase {
    const char* name;
    void (*spoil)(const Scene&);
    std::vector<std::string> says;  // one per line, in order; $M the members directory
    std::vector<FaultCode> codes;   // of each line
};

// Offsets in the messages count from the member's start: a flip at (1 << 20) + 5 is reported at
// 1048581. A changed member key alters the member from its first byte on, hence offset 0. In the
// recorded CRC case, 4 * 4 steps over four CRCs of four bytes each and so hits that of member 5.
const FaultCase Faults[] = {
    {"flipped byte in the middle of a member",
     [](const Scene& s) { FlipByte(s.release, MemberStart(s, 8) + 35000); },
     {"member 8 MCFILES.LST: CRC-32 ",
      "member 8 MCFILES.LST: differs from $M/MCFILES.LST at offset 35000"},
     {FaultCode::MemberCrcDiffers, FaultCode::DiffersFromDir}},
    {"flipped byte behind the first 1 MiB piece",
     [](const Scene& s) { FlipByte(s.release, MemberStart(s, 1) + (1 << 20) + 5, char(0x80)); },
     {"member 1 ZV.EXE: CRC-32 ", "member 1 ZV.EXE: differs from $M/ZV.EXE at offset 1048581"},
     {FaultCode::MemberCrcDiffers, FaultCode::DiffersFromDir}},
    {"changed member key", [](const Scene& s) { FlipByte(s.release, spec::kMemberKeyBase + 3); },
     {"member 3 ZV01<FF>.131: CRC-32 ",
      "member 3 ZV01<FF>.131: differs from $M/ZV01<FF>.131 at offset 0"},
     {FaultCode::MemberCrcDiffers, FaultCode::DiffersFromDir}},
    {"truncated by one byte",
     [](const Scene& s) { fs::resize_file(s.release, fs::file_size(s.release) - 1); },
     {"TotalLength is ", "member 12 ZVHELP.TXT: 5000 bytes at "},
     {FaultCode::TotalLengthNotTheSize, FaultCode::MemberOutsideTheFile}},
    {"extended by one byte",
     [](const Scene& s) { std::ofstream(s.release, std::ios::binary | std::ios::app) << 'x'; },
     {"TotalLength is "},
     {FaultCode::TotalLengthNotTheSize}},
    {"record magic spoiled", [](const Scene& s) { FlipByte(s.release, spec::kTableOffset + 4); },
     {"the record's magic is damaged; its table CRC-32 still holds"},
     {FaultCode::RecordMagicDamaged}},
    {"record magic and a free table byte spoiled",
     [](const Scene& s) {
         // With the magic alone damaged, the table's CRC-32 still gives the record away, as in the
         // case before. The second flip takes that sign away too, so the expected fault changes
         // from a damaged magic to no record at all.
         FlipByte(s.release, spec::kTableOffset + 4);
         FlipByte(s.release, spec::kTableOffset + 100);
     },
     {"the table holds no CRC-32 record"},
     {FaultCode::NoRecord}},
    // The magic is there, so it is no release without a record as well.
    {"record of a version never written, sealed",
     [](const Scene& s) {
         // The version is set before the table's CRC-32 is computed, so the sum is taken over the
         // changed table. In the other order the stored sum would be stale, and the case would no
         // longer be about the version alone.
         std::string bytes = ReadBytes(s.release);
         spec::SetTableField(bytes, spec::kRecordVersionField, 4);
         spec::SetTableField(bytes, spec::kRecordTableCrcField, spec::TableCrc(spec::ReadTable(bytes)));
         WriteBytes(s.release, bytes);
     },
     {"the record has version 4, not 1 to 3"},
     {FaultCode::RecordVersionUnknown}},
    {"recorded CRC changed", [](const Scene& s) { FlipByte(s.release, spec::kTableOffset + 12 + 4 * 4); },
     {"the table's CRC-32 is ", "member 5 ZV04<FF>.131: CRC-32 "},
     {FaultCode::TableCrcDiffers, FaultCode::MemberCrcDiffers}},
    {"file in DIR differs",
     [](const Scene& s) { FlipByte(s.members + "/" + MemberName(6), 5); },
     {"member 6 ZV05<FF>.131: differs from $M/ZV05<FF>.131 at offset 5"},
     {FaultCode::DiffersFromDir}},
    {"file in DIR shorter",
     [](const Scene& s) { fs::resize_file(s.members + "/ORDER-ZV.USA", 50); },
     {"member 10 ORDER-ZV.USA: 100 bytes, but $M/ORDER-ZV.USA has 50"},
     {FaultCode::LengthDiffersFromDir}},
    {"file in DIR missing", [](const Scene& s) { fs::remove(s.members + "/ZVNET.045"); },
     {"member 11 ZVNET.045: not found in $M"},
     {FaultCode::NotInDir}},
};

using VerifyTest = ReleaseTest;

TEST_F(VerifyTest, ReportsEachFaultOnALineOfItsOwn) {
    int index = 0;
    for (const FaultCase& c : Faults) {
        SCOPED_TRACE(c.name);
        Scene scene;
        // The running number gives case0, case1 and so on, since the case names hold spaces and
        // are meant for the trace only.
        std::string dir = Path("case" + std::to_string(index++));
        scene.members = dir + "/members";
        scene.release = dir + "/ZV-1057B.EXE";
        MakeMembers(scene.members);
        Outcome packed =
            RunTool({"pack", "-o", scene.release, "--installer", installer_, scene.members});
        ASSERT_EQ(packed.exitCode, 0) << packed.errors;
        // Read before the spoil, which finds its member through these offsets; a damaged table
        // could not be relied on for them.
        scene.view = ReadAsInstaller(ReadBytes(scene.release));
        ASSERT_TRUE(scene.view.valid);
        c.spoil(scene);

        // The same faults are checked twice: here as codes inside the test's process, in exact
        // order and number, and below as the lines the tool prints.
        EXPECT_EQ(FaultCodes(scene.release, scene.members), c.codes);

        Outcome verified = RunTool({"verify", scene.release, scene.members});
        EXPECT_EQ(verified.exitCode, 1);
        EXPECT_EQ(verified.output, "");
        std::vector<std::string> lines = SplitLines(verified.errors);
        // This has to stop the test on a mismatch, because the loop below indexes says by the
        // line's number.
        ASSERT_EQ(lines.size(), c.says.size()) << verified.errors;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string says = c.says[i];
            // Each search starts again from the front, so the path put in must not itself contain
            // $M, or the loop would not end.
            for (size_t at; (at = says.find("$M")) != std::string::npos;)
                says.replace(at, 2, scene.members);
            std::string prefix = "zv-release: " + scene.release + ": ";
            // rfind with position 0 matches only at the very start of the line, which makes this a
            // prefix test.
            EXPECT_EQ(lines[i].rfind(prefix + says, 0), 0u) << lines[i];
        }
    }
}

// A file too short for the header, or whose table has no record and does
// not fit the file, is no release: one line, and no table made of garbage.
TEST_F(VerifyTest, NotAReleaseIsOneLineForVerifyListAndExtract) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string says;
        FaultCode code;
    };
    // One byte less than the header is the longest file that is still too short. The random bytes
    // are long enough to get past that check and are refused for their table instead.
    const Case cases[] = {
        {"shorter than the header", Pattern(size_t(spec::kHeaderSize) - 1, 3),
         "not a release file: " + std::to_string(spec::kHeaderSize - 1) + " bytes, shorter than the " +
             std::to_string(spec::kHeaderSize) + "-byte header",
         FaultCode::ShorterThanTheHeader},
        {"random bytes", Pattern(40000, 4), "not a release file: no producer's record", FaultCode::NoRecordAndNoFit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = Path("r.exe");
        WriteBytes(file, c.bytes);
        std::optional<Fault> refused = OpenRelease(file).notARelease;
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->code, c.code);
        // The first list names its type because the loop deduces the element type from it; the
        // bare braces after it are then converted to the same type.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"list", file}, {"verify", file}, {"extract", file, Path("x")}}) {
            Outcome outcome = RunTool(args);
            EXPECT_EQ(outcome.exitCode, 1) << args[0];
            EXPECT_EQ(outcome.output, "") << args[0];
            EXPECT_EQ(outcome.errors.rfind("zv-release: " + file + ": " + c.says, 0), 0u)
                << outcome.errors;
            EXPECT_EQ(SplitLines(outcome.errors).size(), 1u) << outcome.errors;
        }
        // The refusal has to come before extract makes its output directory.
        EXPECT_FALSE(fs::exists(Path("x")));
    }
}

}  // namespace

namespace {

// A large member is checked in two halves at once; a flipped byte in
// either half, or at the seam, is found, and a sound one passes.
TEST_F(VerifyTest, LargeMemberIsCheckedInBothHalves) {
    // Resized before packing, so that the release holds the member at its full 9 MiB.
    std::filesystem::resize_file(members_ + "/ZV.EXE", 9u << 20);
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    // No members directory is given, so the CRC-32 alone has to reveal the damage below. This
    // first run shows that the release passes before any flip.
    Outcome sound = RunTool({"verify", release});
    EXPECT_EQ(sound.exitCode, 0) << sound.errors;
    int64_t start = ReadAsInstaller(ReadBytes(release)).offset[0];
    // In bytes of the member: 1048576 inside the first half, 4718591 and 4718592 on either side of
    // the seam, and 9437183, the last byte.
    for (int64_t at : {int64_t(1) << 20, (int64_t(9) << 20) / 2 - 1, (int64_t(9) << 20) / 2,
                       (int64_t(9) << 20) - 1}) {
        SCOPED_TRACE(at);
        FlipByte(release, start + at);
        Outcome damaged = RunTool({"verify", release});
        EXPECT_EQ(damaged.exitCode, 1);
        EXPECT_EQ(damaged.errors.rfind("zv-release: " + release + ": member 1 ZV.EXE: CRC-32 ", 0), 0u)
            << damaged.errors;
        // Flipping the same byte again restores it, so each pass sees exactly one damaged byte and
        // one packed release serves all the offsets.
        FlipByte(release, start + at);
    }
}

}  // namespace
