// Paths in messages: an ordinary one as it is, one with control
// characters quoted as coreutils quotes names, so that every message
// stays one line and no byte of a path acts on the terminal; and each way
// of showing text at the edges of the bytes it passes as they are.
#include "tests/release/fixture.h"
#include "tools/release/quote.h"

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

// The bytes on either side of each range a way of showing treats alike:
// the escapes with letters (7 to 13), the control characters (below 0x20,
// and 0x7F) and, for member names, printable ASCII (0x20 to 0x7E).
struct ShownCase {
    const char* name;
    std::string (*show)(const std::string&);
    std::string text;
    std::string shown;
};

const ShownCase ShownCases[] = {
    {"PathByteBeforeTheLetterEscapes", ShowPath, "a\x06", "'a'$'\\006'"},
    {"PathBell", ShowPath, "a\x07", "'a'$'\\a'"},
    {"PathCarriageReturn", ShowPath, "a\r", "'a'$'\\r'"},
    {"PathByteAfterTheLetterEscapes", ShowPath, "a\x0e", "'a'$'\\016'"},
    {"PathLastControlByte", ShowPath, "a\x1f", "'a'$'\\037'"},
    {"PathSpaceAndTilde", ShowPath, "a b~", "a b~"},
    {"NameLastControlByte", ShowName, "A\x1f", "A<1F>"},
    {"NameSpace", ShowName, "A B", "A B"},
    {"NameTilde", ShowName, "A~", "A~"},
    {"NameDelete", ShowName, "A\x7f", "A<7F>"},
    {"NameFirstByteAboveAscii", ShowName, "A\x80", "A<80>"},
    {"FileInAQuotedDirectory", ShowFile, "d\n/ZV01\xff.131", "'d'$'\\n'/ZV01<FF>.131"},
    {"FileWithoutDirectory", ShowFile, "ZV01\xff.131", "ZV01<FF>.131"},
    {"LineNewlinesAsSpaces", OneLine, "two\nlines", "two lines"},
    {"LineTabInOctal", OneLine, "a\tb", "a\\011b"},
    {"LineDeleteInOctal", OneLine, "a\x7f", "a\\177"},
    {"LineTrailingSpacesDropped", OneLine, "end \n\n", "end"},
};

class ShownTextTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextTest, EachByteIsShownAsItsRangeIs) {
    const ShownCase& c = GetParam();
    EXPECT_EQ(c.show(c.text), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShownTextTest, ::testing::ValuesIn(ShownCases),
                         [](const ::testing::TestParamInfo<ShownCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
