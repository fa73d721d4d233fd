// The command line: usage errors end with 2 and one line naming the help to
// read; --help of every command and --version go to stdout with 0.
#include "tests/release/fixture.h"

namespace {

// One bad command line. The texts in says and help are searched for within the error line, so the
// rest of its wording is free to change.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;  // $M the members
    const char* says;               // part of the one line
    const char* help;               // the help it points to
};

// The seed 18446744073709551616 is 2^64, one more than 64 unsigned bits can hold, so it tests the
// range while 7x and 0x10 test the digits.
const UsageCase UsageErrors[] = {
    {"no command", {}, "A subcommand is required", "zv-release --help"},
    {"unknown command", {"unpack", "$M"}, "unknown command 'unpack'", "zv-release --help"},
    {"command of spaces alone", {"  "}, "unknown command ''", "zv-release --help"},
    {"pack without DIR", {"pack"}, "DIR is required", "zv-release pack --help"},
    {"pack with two DIRs", {"pack", "$M", "$M"}, "not expected", "zv-release pack --help"},
    {"empty DIR", {"pack", ""}, "DIR: must not be empty", "zv-release pack --help"},
    {"empty output", {"pack", "-o", "", "$M"}, "must not be empty", "zv-release pack --help"},
    {"output ending in a slash", {"pack", "-o", "out/", "$M"}, "-o wants a file name",
     "zv-release pack --help"},
    {"unknown option", {"pack", "--fast", "$M"}, "--fast", "zv-release pack --help"},
    {"seed not a number", {"pack", "--seed", "7x", "$M"}, "--seed: wants a whole number",
     "zv-release pack --help"},
    {"seed negative", {"pack", "--seed=-1", "$M"}, "--seed: wants a whole number",
     "zv-release pack --help"},
    {"seed too large", {"pack", "--seed", "18446744073709551616", "$M"},
     "--seed: wants a whole number", "zv-release pack --help"},
    {"seed in hex", {"pack", "--seed", "0x10", "$M"}, "--seed: wants a whole number",
     "zv-release pack --help"},
    {"option without its value", {"pack", "$M", "-o"}, "-o", "zv-release pack --help"},
    {"list without RELEASE", {"list"}, "RELEASE is required", "zv-release list --help"},
    {"list with two operands", {"list", "a", "b"}, "not expected", "zv-release list --help"},
    {"verify with three operands", {"verify", "a", "b", "c"}, "not expected",
     "zv-release verify --help"},
    {"extract without DIR", {"extract", "a"}, "DIR is required", "zv-release extract --help"},
    {"force on the wrong command", {"list", "--force", "a"}, "--force",
     "zv-release list --help"},
};

using CommandLineTest = ReleaseTest;

TEST_F(CommandLineTest, EachUsageErrorIsOneLineWithTheHelpToReadAndExitCode2) {
    for (const UsageCase& c : UsageErrors) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        // Only an argument that is exactly $M is replaced; it is not expanded inside a longer one.
        for (const std::string& arg : c.args) args.push_back(arg == "$M" ? members_ : arg);
        // Run in root_, so that a file written under a relative name would land where the check
        // after the loop looks.
        Outcome outcome = RunTool(args, root_);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.output, "");
        // A wrong number of lines ends the whole test, not just this case, since the checks below
        // presume a single line.
        ASSERT_EQ(SplitLines(outcome.errors).size(), 1u) << outcome.errors;
        // With a start of 0, rfind can match only at the very beginning, so this is a test for the
        // prefix.
        EXPECT_EQ(outcome.errors.rfind("zv-release: ", 0), 0u) << outcome.errors;
        EXPECT_NE(outcome.errors.find(c.says), std::string::npos) << outcome.errors;
        // The quotes are part of the search: 'zv-release --help' is not found in a line that
        // points to 'zv-release pack --help', so each error must name the help of its own command.
        EXPECT_NE(outcome.errors.find("see '" + std::string(c.help) + "'"), std::string::npos)
            << outcome.errors;
    }
    // Checked once after all cases: none of the refused commands may have left a file beside the
    // two the fixture laid out.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"installer.bin", "members"}));
}

TEST_F(CommandLineTest, HelpOfEachCommandDescribesItsOperandsOnStdout) {
    // Each pair holds the arguments and the texts their help must contain, in any order. The list
    // command is asked with -h, so the short spelling is covered as well.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"--help"}, {"Usage: zv-release", "pack", "list", "verify", "extract", "--version"}},
        {{"pack", "--help"}, {"Usage: zv-release pack", "DIR", "-o,--output", "--installer", "--seed"}},
        {{"list", "-h"}, {"Usage: zv-release list", "RELEASE", "--json"}},
        {{"verify", "--help"}, {"Usage: zv-release verify", "RELEASE", "DIR"}},
        {{"extract", "--help"}, {"Usage: zv-release extract", "RELEASE", "DIR", "--force"}},
    };
    for (const auto& [args, shows] : cases) {
        SCOPED_TRACE(args[0]);
        Outcome outcome = RunTool(args);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.errors, "");
        for (const std::string& text : shows)
            EXPECT_NE(outcome.output.find(text), std::string::npos) << text << "\n" << outcome.output;
    }
    // The version is compared whole, unlike the help texts. ZV_VERSION has to be a string literal,
    // since it is joined to its neighbours at compile time.
    Outcome version = RunTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "zv-release " ZV_VERSION "\n");
    EXPECT_EQ(version.errors, "");
}

// --opt=value and "--" end up where the separate spellings do.
TEST_F(CommandLineTest, JoinedValuesAndDoubleDashAreTheUsualSpellings) {
    // The same 5 is given as --seed=5 below, so equal bytes show that the joined seed, output and
    // installer values all arrived.
    std::string expected = PackedBytes(5);
    // An empty file whose name begins with a dash. It exists so that the list command below fails
    // over its content and not because the name is missing.
    WriteBytes(Path("-r.exe"), "");
    Outcome joined = RunTool({"pack", "--seed=5", "--output=" + Path("j.exe"),
                              "--installer=" + installer_, "--", members_});
    // Stops here on failure, as the next check reads the file this run should have written.
    ASSERT_EQ(joined.exitCode, 0) << joined.errors;
    EXPECT_EQ(ReadBytes(Path("j.exe")), expected);
    // Run in root_ so that the name can be given bare, with its dash first; a full path would not
    // look like an option. Exit code 1 instead of 2 shows that the name passed as an operand and
    // the file itself was refused.
    Outcome dashed = RunTool({"list", "--", "-r.exe"}, root_);
    EXPECT_EQ(dashed.exitCode, 1);
    EXPECT_NE(dashed.errors.find("-r.exe: not a release file"), std::string::npos) << dashed.errors;
}

}  // namespace
