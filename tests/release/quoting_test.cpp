// Paths in messages: an ordinary one as it is, one with control
// characters quoted as coreutils quotes names, so that every message
// stays one line and no byte of a path acts on the terminal.
#include "tests/release/fixture.h"

namespace {

struct QuotingCase {
    const char* name;
    std::string path;
    std::string shown;
};

const QuotingCase QuotingCases[] = {
    {"Ordinary", "plain name \xc3\xa4 $x.exe", "plain name \xc3\xa4 $x.exe"},
    {"QuoteAlone", "it's.exe", "it's.exe"},
    {"Newline", "a\nb", "'a'$'\\n''b'"},
    {"EscapeSequence", "\x1b[31mred", "''$'\\033''[31mred'"},
    {"Tab", "tab\there", "'tab'$'\\t''here'"},
    {"Delete", "del\x7f", "'del'$'\\177'"},
    {"QuoteAndNewline", "it's\n", "'it'\\''s'$'\\n'"},
    {"RunOfControls", std::string("\x01\x02z"), "''$'\\001\\002''z'"},
};

class QuotingTest : public ReleaseTest, public ::testing::WithParamInterface<QuotingCase> {};

TEST_P(QuotingTest, PathIsShownAsCoreutilsQuotesIt) {
    const QuotingCase& c = GetParam();
    Outcome missing = RunTool({"list", c.path}, root_);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.errors, "zv-release: cannot open " + c.shown + ": No such file or directory\n");

    ASSERT_EQ(Pack(Path(c.path)).exitCode, 0);
    Outcome verified = RunTool({"verify", c.path, "members"}, root_);
    EXPECT_EQ(verified.exitCode, 0) << verified.errors;
    EXPECT_EQ(verified.output, c.shown + ": valid release, 12 members match their CRC-32 and the files in members\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, QuotingTest, ::testing::ValuesIn(QuotingCases),
                         [](const ::testing::TestParamInfo<QuotingCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
