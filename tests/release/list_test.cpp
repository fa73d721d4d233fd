// list as people and programs read it: the verdict of a sound release, a
// damaged one and a file that is no release, in both forms, and the exit
// code that goes with each.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/release/fixture.h"

namespace fs = std::filesystem;

namespace {

// Two lower-case digits a byte, in order. The loop variable must be unsigned: as a signed char,
// 0x80 would widen to ffffff80 and the three-byte buffer would keep "ff" instead of "80".
std::string Hex(const std::string& bytes) {
    std::string hex;
    char digits[3];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
    }
    return hex;
}

using ListTest = ReleaseTest;

TEST_F(ListTest, JsonOfASoundReleaseHoldsEveryMemberWithItsCrc) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    std::string bytes = ReadBytes(release);
    // Offsets, lengths and keys are expected as the installer's own reading code finds them, so
    // list is held to a second reader and not to its own output.
    InstallerView view = ReadAsInstaller(bytes);
    Outcome listed = RunTool({"list", "--json", release});
    ASSERT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_EQ(listed.errors, "");

    nlohmann::json json = nlohmann::json::parse(listed.output);
    EXPECT_EQ(json["release"], release);
    EXPECT_EQ(json["size"], bytes.size());
    EXPECT_EQ(json["program_size"], 1000);
    EXPECT_EQ(json["record"], true);
    EXPECT_EQ(json["ok"], true);
    EXPECT_EQ(json["faults"], nlohmann::json::array());
    // Must stop the test on a wrong count: indexing a non-const JSON array past its end would add
    // null elements rather than fail.
    ASSERT_EQ(json["members"].size(), size_t(kMembers));
    for (int n = 1; n <= kMembers; ++n) {
        SCOPED_TRACE(n);
        const nlohmann::json& member = json["members"][size_t(n - 1)];
        const std::string& data = contents_[n - 1];
        // Eight digits and the terminating NUL. Leading zeros count, since the JSON holds the sum
        // as text: 0x1a2b is expected as "00001a2b".
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08lx",
                      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        EXPECT_EQ(member["n"], n);
        EXPECT_EQ(member["name_hex"], Hex(MemberName(n)));
        EXPECT_EQ(member["offset"], view.offset[n - 1]);
        EXPECT_EQ(member["length"], view.length[n - 1]);
        EXPECT_EQ(member["key"], view.key[n - 1]);
        EXPECT_EQ(member["crc32"], crc);
    }
    // Member 3 has the byte 0xFF in its name; "name" spells it as <FF>, while "name_hex" above
    // gives the raw byte as ff.
    EXPECT_EQ(json["members"][2]["name"], "ZV01<FF>.131");
}

// One damaged member and one that the table puts past the end of the file.
TEST_F(ListTest, DamagedReleaseIsListedWithItsFaultsAndExitCode1) {
    std::string release = Path("r.exe");
    ASSERT_EQ(Pack(release).exitCode, 0);
    // Taken while the release is still whole, as the place to damage is looked up in it.
    InstallerView view = ReadAsInstaller(ReadBytes(release));
    // Changes one bit inside member 8 and no length or offset, so only its CRC-32 can tell.
    FlipByte(release, view.offset[7] + 100, 0x10);
    // The lost byte accounts for two of the three faults: TotalLength no longer fits the file, and
    // member 12 now ends past its end.
    fs::resize_file(release, fs::file_size(release) - 1);

    Outcome human = RunTool({"list", release});
    EXPECT_EQ(human.exitCode, 1);
    EXPECT_EQ(human.errors, "zv-release: " + release + ": damaged release, 3 faults\n");
    std::vector<std::string> lines = SplitLines(human.output);
    // Two lines come before the members, so member n is at index n + 1 (member 12 at 13) and the
    // faults are at 14, 15 and 16.
    ASSERT_EQ(lines.size(), size_t(2 + kMembers + 3)) << human.output;
    EXPECT_EQ(lines[2 + 11].substr(lines[2 + 11].size() - 3), "  -") << "member 12 was not read";
    // rfind with position 0 matches only at the start of the line, which leaves the numbers
    // further on unchecked. Faults of the layout come before those of content, hence member 12
    // ahead of member 8.
    EXPECT_EQ(lines[2 + kMembers].rfind("TotalLength is ", 0), 0u);
    EXPECT_EQ(lines[3 + kMembers].rfind("member 12 ZVHELP.TXT: 5000 bytes at ", 0), 0u);
    EXPECT_EQ(lines[4 + kMembers].rfind("member 8 MCFILES.LST: CRC-32 ", 0), 0u);

    Outcome listed = RunTool({"list", "--json", release});
    EXPECT_EQ(listed.exitCode, 1);
    nlohmann::json json = nlohmann::json::parse(listed.output);
    EXPECT_EQ(json["ok"], false);
    EXPECT_EQ(json["record"], true);
    ASSERT_EQ(json["faults"].size(), 3u);
    EXPECT_EQ(json["faults"][2].get<std::string>().rfind("member 8 MCFILES.LST: CRC-32 ", 0), 0u);
    // Member 8 could be read, so it has a sum, though a wrong one; member 12 could not, and null
    // says so.
    EXPECT_TRUE(json["members"][7]["crc32"].is_string());
    EXPECT_TRUE(json["members"][11]["crc32"].is_null());
}

TEST_F(ListTest, JsonOfRandomBytesSaysNotAReleaseAndListsNoMembers) {
    std::string file = Path("random.bin");
    WriteBytes(file, Pattern(50000, 9));
    Outcome listed = RunTool({"list", "--json", file});
    EXPECT_EQ(listed.exitCode, 1);
    // Standard output must hold a complete JSON document even when the run exits with 1.
    nlohmann::json json = nlohmann::json::parse(listed.output);
    EXPECT_EQ(json["size"], 50000);
    EXPECT_EQ(json["record"], false);
    // An unknown program size is null, but the member list stays an array, so a reader can loop
    // over it without a special case.
    EXPECT_TRUE(json["program_size"].is_null());
    EXPECT_EQ(json["members"], nlohmann::json::array());
    EXPECT_EQ(json["ok"], false);
    ASSERT_EQ(json["faults"].size(), 1u);
    EXPECT_EQ(json["faults"][0].get<std::string>().rfind("not a release file: ", 0), 0u);
    EXPECT_EQ(SplitLines(listed.errors).size(), 1u) << listed.errors;
}

}  // namespace

namespace {

// A release path that is no valid UTF-8 still gives valid JSON: the bytes
// that cannot be shown become U+FFFD in "release", and "release_hex" holds
// them exactly. The message on stderr stays one line.
TEST_F(ListTest, JsonIsValidForAnyPathAndGivesItsExactBytes) {
    // Two bytes that UTF-8 never contains, then an escape sequence and a line feed, which are
    // valid UTF-8 but would upset a terminal or split a message.
    const std::string odd = "r\xff\xfe\x1b[2J\n.exe";
    for (bool release : {true, false}) {
        SCOPED_TRACE(release ? "a release" : "not a release");
        std::string path = Path(odd);
        if (release)
            ASSERT_EQ(Pack(path).exitCode, 0);
        else
            WriteBytes(path, Pattern(30000, 2));
        // Run from the scratch directory with the bare name, so that the expected values hold the
        // odd bytes alone and not the directory's path.
        Outcome listed = RunTool({"list", "--json", odd}, root_);
        EXPECT_EQ(listed.exitCode, release ? 0 : 1) << listed.errors;
        // With exceptions off, bad JSON gives a discarded value, and the next line can fail with
        // the output shown.
        nlohmann::json json = nlohmann::json::parse(listed.output, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << listed.output;
        // Each bad byte gets a U+FFFD of its own; the escape and the line feed come back unchanged
        // from parsing.
        EXPECT_EQ(json["release"], "r\xEF\xBF\xBD\xEF\xBF\xBD\x1b[2J\n.exe");
        EXPECT_EQ(json["release_hex"], Hex(odd));
        EXPECT_EQ(json["ok"], release);
        // The message quotes the name as a shell would: ESC becomes \033 and the line feed \n,
        // while ff and fe pass through raw.
        if (release)
            EXPECT_EQ(listed.errors, "");
        else
            EXPECT_EQ(listed.errors.rfind("zv-release: 'r\xff\xfe'$'\\033''[2J'$'\\n''.exe': not a release file: ", 0), 0u)
                << listed.errors;
        EXPECT_EQ(SplitLines(listed.errors).size(), release ? 0u : 1u);
        std::filesystem::remove(path);
    }
}

}  // namespace
