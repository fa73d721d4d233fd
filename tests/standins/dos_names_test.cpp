// DOS name rules of the stand-ins: which host names are 8.3 names, and how
// a file specification matches one.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tools/standins/dos_names.h"

namespace {

using standins::IsShortName;
using standins::MatchesDosSpec;

// A DOS name as a test name: letters and digits stay, the wildcards and the
// dot are spelt out, any other byte is written as its hex value.
std::string Spelt(const char* name) {
    if (*name == '\0') return "Empty";
    std::string spelt;
    for (const char* c = name; *c; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (std::isalnum(byte) && byte < 0x80) {
            spelt += *c;
        } else if (*c == '?') {
            spelt += "Any";
        } else if (*c == '*') {
            spelt += "All";
        } else if (*c == '.') {
            spelt += "Dot";
        } else {
            const char* hex = "0123456789ABCDEF";
            spelt += std::string("x") + hex[byte >> 4] + hex[byte & 15];
        }
    }
    return spelt;
}

struct SpecCase {
    const char* spec;
    const char* name;
    bool matches;
};

class DosSpecMatching : public ::testing::TestWithParam<SpecCase> {};

TEST_P(DosSpecMatching, MatchesAsDosDoes) {
    const SpecCase& c = GetParam();
    EXPECT_EQ(MatchesDosSpec(c.spec, c.name), c.matches) << c.spec << " against " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DosSpecMatching,
    ::testing::Values(
        // ? takes any one byte, 0xFF included, and also the padding of a short part.
        SpecCase{"ZV0??.131", "ZV01\xFF.131", true}, SpecCase{"ZV0??.131", "ZV0.131", true},
        SpecCase{"ZV0??.131", "ZV01.131", true}, SpecCase{"ZV0??.131", "ZV0123.131", false},
        SpecCase{"ZV0??.131", "ZV1\xFF.131", false}, SpecCase{"?.???", "\xFF", true},
        // ? holds its position: it cannot vanish in the middle of a part.
        SpecCase{"A?B", "AB", false}, SpecCase{"A?", "A", true},
        // * fills its part and ends it; what follows in that part is ignored.
        SpecCase{"ZV*.OVR", "ZVMAILER.OVR", true}, SpecCase{"ZV*.OVR", "ZV.OVR", true},
        SpecCase{"ZV*.OVR", "XZV.OVR", false}, SpecCase{"ZV*X.OVR", "ZVEDIT.OVR", true},
        SpecCase{"*.AUT", "ZELVANE.AUT", true}, SpecCase{"*.AUT", "ZELVANE.AU", false},
        SpecCase{"ZELVANE.*", "ZELVANE", true}, SpecCase{"ZELVANE.*", "ZELVANE.PRM", true},
        SpecCase{"*", "README", true}, SpecCase{"*", "README.TXT", false},
        SpecCase{"*.*", "README", true},
        // Case is ASCII case only; other code page 437 letters stay apart.
        SpecCase{"zelvane.prm", "ZELVANE.PRM", true}, SpecCase{"*.aut", "nodelist.AuT", true},
        SpecCase{"\x81.TXT", "\x9A.TXT", false},
        // DOS cuts an overlong part of a specification to its length.
        SpecCase{"LONGFILENAME.TEXT", "LONGFILE.TEX", true},
        // Names no DOS directory could hold are never matched.
        SpecCase{"*.*", "ZV.EXE.BAK", false}, SpecCase{"*.AUT", ".AUT", false}),
    [](const ::testing::TestParamInfo<SpecCase>& info) {
        return Spelt(info.param.spec) + "_" + Spelt(info.param.name);
    });

struct NameCase {
    const char* name;
    bool isShort;
};

class DosShortNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DosShortNames, FitsAnEightDotThreeEntry) {
    EXPECT_EQ(IsShortName(GetParam().name), GetParam().isShort) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DosShortNames,
                         ::testing::Values(NameCase{"ZV.EXE", true}, NameCase{"ZVMAILER.EXE", true},
                                           NameCase{"ZV01\xFF.131", true}, NameCase{"README", true},
                                           NameCase{"-Q.DAT", true}, NameCase{"ZVMAILERS.EXE", false},
                                           NameCase{"ZV.EXEC", false}, NameCase{".PROFILE", false},
                                           NameCase{"README.", false}, NameCase{"A.B.C", false},
                                           NameCase{"A B.TXT", false}, NameCase{"A[1].TXT", false},
                                           NameCase{"A\tB", false}, NameCase{"", false}),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return Spelt(info.param.name); });

}  // namespace
