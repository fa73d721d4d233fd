// The installer that pack puts in front of the table must be a DOS (MZ) or
// Linux (ELF) program whose loaded part ends within its own bytes: another
// file is refused, named, before anything is written; and verify and list
// report a release whose program is none.
#include <cstdio>
#include <filesystem>

#include "tests/release/fixture.h"
#include "tests/spec/layout.h"
#include "tests/spec/table.h"

namespace {

void PutLe(std::string& bytes, size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + size_t(i)] = char(value >> (8 * i));
}

// An MZ program of `size` bytes whose header declares `declared`.
std::string Mz(size_t size, size_t declared) {
    std::string program = StandInProgram(size, 7);
    PutLe(program, 2, declared % 512, 2);
    PutLe(program, 4, (declared + 511) / 512, 2);
    return program;
}

// A little-endian ELF program of `size` bytes, 32- or 64-bit, with
// `loads` PT_LOAD segments that take the file from its start to `loadEnd`.
std::string Elf(bool wide, size_t size, uint64_t loadEnd, int loads = 1) {
    std::string program = Pattern(size, 8);
    const size_t header = wide ? 64 : 52, entry = wide ? 56 : 32;
    program.replace(0, 4, "\x7F" "ELF");
    program[4] = wide ? 2 : 1;  // class
    program[5] = 1;             // little-endian
    PutLe(program, wide ? 32 : 28, header, wide ? 8 : 4);  // e_phoff
    PutLe(program, wide ? 54 : 42, entry, 2);             // e_phentsize
    PutLe(program, wide ? 56 : 44, uint64_t(loads), 2);   // e_phnum
    for (int i = 0; i < loads; ++i) {
        size_t at = header + size_t(i) * entry;
        PutLe(program, at, 1, 4);                           // PT_LOAD
        PutLe(program, at + (wide ? 8 : 4), 0, wide ? 8 : 4);  // p_offset
        PutLe(program, at + (wide ? 32 : 16), loadEnd, wide ? 8 : 4);  // p_filesz
    }
    return program;
}

struct InstallerCase {
    const char* name;
    std::string bytes;
    std::string says;  // empty: packed
};

const std::string OverlapsTheTable = ": its program would overlap the table at offset " + std::to_string(spec::kTableOffset);

const InstallerCase Installers[] = {
    {"a text file", "Zelvane help text.\r\n", "is no MZ or ELF program: it begins with 5a 65 6c 76"},
    {"a text file of one byte", "Z", "is no MZ or ELF program: it begins with 5a"},
    {"an MZ program as long as it says", Mz(1000, 1000), ""},
    {"an MZ program longer than it says", Mz(1000, 600), ""},
    {"an MZ header declaring more than the file", Mz(1000, 1001),
     "is an MZ program whose header declares 1001 bytes to load, more than its 1000"},
    {"an MZ header whose image would reach the table", Mz(1000, 30000),
     "is an MZ program whose header declares 30000 bytes to load, more than its 1000" + OverlapsTheTable},
    {"an MZ program of whole pages", Mz(1024, 1024), ""},
    {"an MZ program a byte short of its whole pages", Mz(1023, 1024),
     "is an MZ program whose header declares 1024 bytes to load, more than its 1023"},
    {"an MZ header of no pages", Mz(1000, 0), "is an MZ program whose header gives no size"},
    {"an MZ header cut short", "MZ\x10\x00", "is an MZ program too short for its header"},
    {"a 64-bit ELF program", Elf(true, 3000, 3000, 2), ""},
    {"a 32-bit ELF program", Elf(false, 3000, 2000), ""},
    {"a 64-bit ELF segment beyond the file", Elf(true, 3000, 3001),
     "is an ELF program whose header declares 3001 bytes to load, more than its 3000"},
    {"a 32-bit ELF segment reaching the table", Elf(false, 3000, spec::kTableOffset + 1),
     "is an ELF program whose header declares " + std::to_string(spec::kTableOffset + 1) +
         " bytes to load, more than its 3000" + OverlapsTheTable},
    {"an ELF file without program headers", Elf(true, 3000, 3000, 0), "is an ELF file without program headers: nothing that a system loads"},
    {"program headers beyond the file", Elf(true, 100, 100, 1), "is an ELF program whose program headers lie outside its 100 bytes"},
};

using ProgramTest = ReleaseTest;

TEST_F(ProgramTest, PackTakesOnlyAProgramThatEndsWithinItsFile) {
    for (const InstallerCase& c : Installers) {
        SCOPED_TRACE(c.name);
        WriteBytes(installer_, c.bytes);
        std::string out = Path("release.exe");
        Outcome packed = Pack(out);
        if (c.says.empty()) {
            EXPECT_EQ(packed.exitCode, 0) << packed.errors;
            Outcome verified = RunTool({"verify", out});
            EXPECT_EQ(verified.exitCode, 0) << verified.errors;
            std::remove(out.c_str());
            continue;
        }
        EXPECT_EQ(packed.exitCode, 1);
        EXPECT_EQ(packed.errors, "zv-release: installer " + installer_ + " " + c.says + "\n");
        EXPECT_FALSE(std::filesystem::exists(out)) << "a refused pack left " << out;
    }
}

// A release made by another producer, or spoiled in front of its table,
// carries what is no program: verify and list say so.
TEST_F(ProgramTest, VerifyAndListReportAReleaseWhoseProgramIsNone) {
    std::string release = Path("release.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    SpoilProgram(release);
    const std::string fault = "the program in front of the table is no MZ or ELF program: it begins with 5a 56 48 45";
    EXPECT_EQ(FaultCodes(release), std::vector<FaultCode>{FaultCode::NotAProgram});

    Outcome verified = RunTool({"verify", release});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_EQ(verified.errors, "zv-release: " + release + ": " + fault + "\n");
    Outcome listed = RunTool({"list", release});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_NE(listed.output.find("\n" + fault + "\n"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.errors, "zv-release: " + release + ": damaged release, 1 fault\n");
}

// What the record says of the program's size decides how much of the
// front is judged: a size outside 1 to kProgramLimit is a fault of its own,
// and a size short of what the program's header declares makes the program
// none. The stand-in installer is 1,000 bytes and says so in its header;
// each record is sealed, so that its size alone is what differs.
TEST_F(ProgramTest, TheRecordedProgramSizeIsJudgedAtItsLimits) {
    std::string release = Path("release.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    const std::string packed = ReadBytes(release);
    struct Case {
        const char* name;
        uint32_t version;
        int64_t size;  // what the record says; ignored for version 1
        std::vector<FaultCode> codes;
    };
    const Case cases[] = {
        {"as packed", 3, 1000, {}},
        {"the limit", 3, spec::kProgramLimit, {}},
        {"one past the limit", 3, spec::kProgramLimit + 1, {FaultCode::ProgramSizeOutOfRange}},
        {"zero", 3, 0, {FaultCode::ProgramSizeOutOfRange}},
        {"below zero", 3, -1, {FaultCode::ProgramSizeOutOfRange}},
        {"below zero in a version 2 record", 2, -5, {FaultCode::ProgramSizeOutOfRange}},
        {"one short of the program", 3, 999, {FaultCode::NotAProgram}},
        {"one byte", 3, 1, {FaultCode::NotAProgram}},
        {"not recorded in version 1", 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = packed;
        spec::PlainTable table = spec::ReadTable(bytes);
        spec::SetField(table, spec::kRecordVersionField, c.version);
        spec::SetField(table, spec::kRecordProgramField, c.version == 1 ? 0 : uint32_t(int32_t(c.size)));
        spec::SetField(table, spec::kRecordTableCrcField, c.version == 3 ? spec::TableCrc(table) : 0);
        spec::WriteTable(bytes, table);
        WriteBytes(release, bytes);
        EXPECT_EQ(FaultCodes(release), c.codes);
        Outcome verified = RunTool({"verify", release});
        EXPECT_EQ(verified.exitCode, c.codes.empty() ? 0 : 1) << verified.errors;
        if (!c.codes.empty() && c.codes[0] == FaultCode::ProgramSizeOutOfRange) {
            EXPECT_EQ(verified.errors, "zv-release: " + release + ": the record says the program has " +
                                           std::to_string(c.size) + " bytes, not 1 to " +
                                           std::to_string(spec::kProgramLimit) + "\n");
        }
    }
}

}  // namespace
