// Packing: what the installer reads back from a release, repeatability per
// seed, case-blind member lookup and where the installer comes from.
#include <sys/stat.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>

#include "tests/release/fixture.h"
#include "tests/spec/layout.h"
#include "tests/spec/table.h"

namespace {

using PackTest = ReleaseTest;

TEST_F(PackTest, InstallerReadsBackEveryMemberInOrderWithoutGaps) {
    RunOptions options;
    // No -o is given, so the tool chooses the output name itself; making root_ the working
    // directory is what puts ZV-1057B.EXE where the test looks for it.
    options.cwd = root_;
    // 0777 less 027 gives the 0750 checked below; an output created without execute bits would
    // come out as 0640 instead.
    options.umask = 027;
    Outcome packed = RunTool({"pack", "--installer", installer_, members_}, options);
    ASSERT_EQ(packed.exitCode, 0) << packed.errors;
    std::string release = ReadBytes(Path("ZV-1057B.EXE"));

    struct stat st;
    ASSERT_EQ(stat(Path("ZV-1057B.EXE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);  // a program, less the umask
    EXPECT_EQ(release.substr(0, 1000), ReadBytes(installer_));

    InstallerView view = ReadAsInstaller(release);
    ASSERT_TRUE(view.valid);
    // Member 1 must start right behind the header and each later one where its predecessor ended.
    // The final sum must equal the file size, so neither a gap nor trailing bytes can pass.
    int32_t expectedOffset = spec::kHeaderSize;
    for (int n = 1; n <= kMembers; ++n) {
        SCOPED_TRACE("member " + std::to_string(n));
        EXPECT_EQ(view.offset[n - 1], expectedOffset);
        EXPECT_EQ(view.members[n - 1], contents_[n - 1]);
        EXPECT_NE(view.key[n - 1], 0);
        expectedOffset += view.length[n - 1];
    }
    EXPECT_EQ(size_t(expectedOffset), release.size());

    // The record in the table bytes the format leaves free: magic, version
    // 3, the CRC-32 of each member's plain data, the installer's size and
    // the CRC-32 of the table's other 252 bytes.
    const spec::PlainTable plain = spec::ReadTable(release);
    const std::string table(plain.begin(), plain.end());
    // The length 8 has to be given because the literal holds zero bytes, at the first of which a
    // plain conversion would stop. Version 3 is four bytes, lowest first.
    EXPECT_EQ(table.substr(spec::kRecordMagicField, 8), std::string("ZVRL\x03\0\0\0", 8));
    for (int n = 1; n <= kMembers; ++n) {
        const std::string& data = contents_[n - 1];
        const Bytef* bytes = reinterpret_cast<const Bytef*>(data.data());
        uint32_t crc = uint32_t(crc32(0L, bytes, uInt(data.size())));
        // The CRC is compared as it lies in memory, which on a little-endian host means lowest
        // byte first, the same order as the other numbers of the record.
        EXPECT_EQ(table.substr(size_t(spec::RecordCrcField(n)), 4),
                  std::string(reinterpret_cast<const char*>(&crc), 4)) << "member " << n;
    }
    // 1,000 is 0x03E8, hence e8 03 00 00 with the lowest byte first.
    EXPECT_EQ(table.substr(spec::kRecordProgramField, 4), std::string("\xe8\x03\0\0", 4));  // 1,000
    // The table's CRC cannot cover its own four bytes, so the parts before and after them are
    // joined before it is computed.
    std::string covered = table.substr(0, spec::kRecordTableCrcField) + table.substr(spec::kRecordTableCrcField + 4);
    uint32_t tableCrc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(covered.data()), uInt(covered.size())));
    EXPECT_EQ(table.substr(spec::kRecordTableCrcField, 4), std::string(reinterpret_cast<const char*>(&tableCrc), 4));
    // Whatever lies between the end of the record and member 1's length field must be zero.
    const size_t recordEnd = size_t(spec::kRecordTableCrcField + 4);
    EXPECT_EQ(table.substr(recordEnd, spec::LengthField(1) - recordEnd), std::string(spec::LengthField(1) - recordEnd, '\0'));
}

TEST_F(PackTest, ListShowsTheTableWithCrcsAndVerifyAcceptsTheRelease) {
    std::string out = Path("r.exe");
    ASSERT_EQ(Pack(out).exitCode, 0);
    std::string bytes = ReadBytes(out);
    InstallerView view = ReadAsInstaller(bytes);
    ASSERT_TRUE(view.valid);

    const char* const shown[kMembers] = {
        "ZV.EXE",       "ZVUTIL.EXE",   "ZV01<FF>.131", "ZV03<FF>.131",
        "ZV04<FF>.131", "ZV05<FF>.131", "MCFILES.ZIP",  "MCFILES.LST",
        "USA-EAST.COS", "ORDER-ZV.USA", "ZVNET.045",    "ZVHELP.TXT",
    };
    Outcome listed = RunTool({"list", out});
    ASSERT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_EQ(listed.errors, "");
    std::vector<std::string> rows = SplitLines(listed.output);
    // Two lines come before the members and one after them: with 12 members that is 15 rows,
    // member 1 in rows[2], member 12 in rows[13] and the closing line in rows[14].
    ASSERT_EQ(rows.size(), size_t(kMembers + 3));
    EXPECT_EQ(rows[0], "release " + out + ": " + std::to_string(bytes.size()) +
                           " bytes, program 1000 bytes, integrity record present, not signed");
    for (int n = 1; n <= kMembers; ++n) {
        const std::string& data = contents_[n - 1];
        uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
        // The widths below add up to 56 characters, so nothing is cut off at 120.
        char expected[120];
        std::snprintf(expected, sizeof expected, "%2d  %-12s  %10d  %10d  0x%02x  %08lx", n,
                      shown[n - 1], int(view.offset[n - 1]), int(view.length[n - 1]),
                      unsigned(view.key[n - 1]), crc);
        EXPECT_EQ(rows[size_t(n) + 1], expected);
    }
    EXPECT_EQ(rows.back(), "release OK");

    // Verify must accept the release both alone and held against the member directory. The first
    // list names its type so that the loop can deduce it for both.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"verify", out}, {"verify", out, members_}}) {
        Outcome verified = RunTool(args);
        EXPECT_EQ(verified.exitCode, 0) << verified.errors;
        EXPECT_EQ(verified.errors, "");
    }
}

TEST_F(PackTest, SameSeedGivesTheSameFileAndAnotherSeedAnotherOne) {
    std::string first = PackedBytes(7);
    EXPECT_EQ(PackedBytes(7), first);

    std::string other = PackedBytes(8);
    EXPECT_NE(other, first);
    // The seed may change the fill and the keys, but never what the installer gets back.
    EXPECT_EQ(ReadAsInstaller(other).members, ReadAsInstaller(first).members);
}

// A constant or short-period fill would make every key alike.
TEST_F(PackTest, StretchBehindTheInstallerIsFilledWithVariedBytes) {
    std::string release = PackedBytes(3);
    std::string stretch = release.substr(1000, size_t(spec::kTableOffset) - 1000);
    std::set<char> values(stretch.begin(), stretch.end());
    // The seed is fixed, so the demand that all 256 byte values occur gives the same answer on
    // every run.
    EXPECT_EQ(values.size(), 256u);
    std::set<uint8_t> keys;
    for (uint8_t key : ReadAsInstaller(release).key) keys.insert(key);
    // Keys are drawn independently and may coincide, so only seven different ones among the twelve
    // are asked for.
    EXPECT_GT(keys.size(), 6u);
}

// Seeds 10 and 17 draw a zero for a member key at first; with a zero key a
// member would lie in the file unscrambled.
TEST_F(PackTest, EveryMemberKeyIsNonZeroForEverySeed) {
    // These seeds take in both 10 and 17. Comparing the members too shows that a key drawn again
    // is also the one its member can be read back with.
    for (uint64_t seed = 0; seed < 32; ++seed) {
        InstallerView view = ReadAsInstaller(PackedBytes(seed));
        ASSERT_TRUE(view.valid) << "seed " << seed;
        for (int n = 1; n <= kMembers; ++n)
            EXPECT_NE(view.key[n - 1], 0) << "seed " << seed << " member " << n;
        EXPECT_EQ(view.members, contents_) << "seed " << seed;
    }
}

// Lowers the whole name, then raises its first character: ZV.EXE becomes Zv.exe. An empty name
// comes back unchanged.
std::string MixedCase(const std::string& name) {
    std::string mixed = AsciiLower(name);
    // toupper is undefined for negative values other than EOF, which a plain char above 0x7F can
    // be, hence the cast.
    if (!mixed.empty()) mixed[0] = char(std::toupper(static_cast<unsigned char>(mixed[0])));
    return mixed;
}

TEST_F(PackTest, MembersAreFoundRegardlessOfLetterCase) {
    std::string upper = PackedBytes(5);
    for (auto rename : {&AsciiLower, &MixedCase}) {
        // On a case-sensitive file system the files of the previous spelling would otherwise stay
        // beside the new ones.
        std::filesystem::remove_all(members_);
        MakeMembers(members_, rename);
        std::string out = Path("r.exe");
        // The same seed as for the first release, so that the two can be compared byte for byte
        // and any influence of the spelling on the output would show.
        ASSERT_EQ(Pack(out, {"--seed", "5"}).exitCode, 0);
        EXPECT_EQ(ReadBytes(out), upper);
        Outcome verified = RunTool({"verify", out, members_});
        EXPECT_EQ(verified.exitCode, 0) << verified.errors;
    }
}

TEST_F(PackTest, InstallerFillingItsWholeRoomIsAccepted) {
    // Exactly the limit, so a size check that also refused equality would fail here.
    std::string installer = StandInProgram(size_t(spec::kProgramLimit), 4);
    WriteBytes(installer_, installer);
    std::string release = PackedBytes(1);
    EXPECT_EQ(release.substr(0, installer.size()), installer);
    InstallerView view = ReadAsInstaller(release);
    ASSERT_TRUE(view.valid);
    EXPECT_EQ(view.members, contents_);
}

TEST_F(PackTest, SuccessfulPackReplacesAnOldReleaseAndLeavesNoTemporaryFile) {
    // A directory of its own, so that the listing at the end holds nothing but what pack left
    // there.
    std::filesystem::create_directory(Path("out"));
    std::string out = Path("out/ZV-1057B.EXE");
    WriteBytes(out, "an older release");
    ASSERT_EQ(Pack(out).exitCode, 0);
    EXPECT_TRUE(ReadAsInstaller(ReadBytes(out)).valid);
    EXPECT_EQ(Entries(Path("out")), std::vector<std::string>{"ZV-1057B.EXE"});
}

// The default installer is the zv-install beside the running zv-release; a
// copy of the tool in a directory of its own shows that without the real one.
TEST_F(PackTest, DefaultInstallerIsTheOneBesideTheTool) {
    std::filesystem::create_directory(Path("bin"));
    std::string tool = Path("bin/zv-release");
    std::filesystem::copy_file(ZV_RELEASE_TOOL, tool);
    // The fixture's installer takes the default's name, so finding its 1,000 bytes at the start of
    // the release proves which file was picked up without --installer.
    std::filesystem::copy_file(installer_, Path("bin/zv-install"));
    Outcome packed = RunTool({"pack", "-o", Path("r.exe"), members_}, "", tool);
    ASSERT_EQ(packed.exitCode, 0) << packed.errors;
    EXPECT_EQ(ReadBytes(Path("r.exe")).substr(0, 1000), ReadBytes(installer_));
}

TEST_F(PackTest, RealInstallerMakesAValidRelease) {
    // Beside the zv-release that runs, which may be a copy or another build.
    std::string installer = std::filesystem::path(ReleaseTool()).parent_path() / "zv-install";
    if (!std::filesystem::exists(installer)) GTEST_SKIP() << "no zv-install beside " << ReleaseTool();
    // Without --installer the tool has to find the program by itself; the file read below only
    // tells what the release must begin with.
    Outcome packed = RunTool({"pack", "-o", Path("r.exe"), members_});
    ASSERT_EQ(packed.exitCode, 0) << packed.errors;
    std::string release = ReadBytes(Path("r.exe"));
    std::string program = ReadBytes(installer);
    EXPECT_EQ(release.substr(0, program.size()), program);
    EXPECT_EQ(ReadAsInstaller(release).members, contents_);
    EXPECT_EQ(RunTool({"verify", Path("r.exe"), members_}).exitCode, 0);
}

}  // namespace

namespace {

// The bar is for a person watching a terminal: only there, only for work
// over 16 MiB, and wiped at the end so that the terminal is left clean.
TEST_F(PackTest, ProgressBarOnlyOnATerminalAndOnlyForLargeReleases) {
    std::string small = Path("small.exe"), large = Path("large.exe");
    ASSERT_EQ(Pack(small).exitCode, 0);
    // 17 MiB for this member alone puts the release over the bar's threshold. The small release
    // must be packed before this, while the members still have their original sizes.
    std::filesystem::resize_file(members_ + "/ZV.EXE", 17u << 20);
    // Carriage return, then the terminal sequence that erases to the end of the line: four bytes,
    // the count used for the ending below.
    const char* const clear = "\r\033[K";
    struct Case {
        std::vector<std::string> args;
        bool terminal, bar;
    };
    // The order matters: the first case writes the large release that the later ones read. The
    // last two each lack one condition, the terminal or the size, and either alone must suppress
    // the bar.
    const Case cases[] = {
        {{"pack", "-o", large, "--installer", installer_, members_}, true, true},
        {{"verify", large}, true, true},
        {{"extract", large, Path("x")}, true, true},
        {{"verify", large}, false, false},
        {{"verify", small}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.terminal ? " on a terminal " : " into a file ") + c.args[1]);
        RunOptions options;
        options.stderrTerminal = c.terminal;
        Outcome outcome = RunTool(c.args, options);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
        if (!c.bar) {
            EXPECT_EQ(outcome.errors, "");
            continue;
        }
        // rfind from position 0 matches only at the very start, so the output has to open with the
        // wipe and the command's name.
        EXPECT_EQ(outcome.errors.rfind(clear + c.args[0] + " [", 0), 0u) << outcome.errors;
        // ZV.EXE by itself would show as 17.0, so 17.1 means that the other members are counted
        // too.
        for (const char* part : {"%", " of 17.1 MiB", " MiB/s"})
            EXPECT_NE(outcome.errors.find(part), std::string::npos) << part;
        // Shorter output would make the subtraction below wrap around and substr throw.
        ASSERT_GE(outcome.errors.size(), 4u);
        EXPECT_EQ(outcome.errors.substr(outcome.errors.size() - 4), clear);
        // The bar redraws itself on a single line; a line feed would leave remains that the final
        // wipe cannot reach.
        EXPECT_EQ(outcome.errors.find('\n'), std::string::npos);
    }
}

}  // namespace
