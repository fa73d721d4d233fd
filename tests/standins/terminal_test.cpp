// Code page 437 on a terminal: the one table in both directions, and the
// stand-ins' lines as a UTF-8 terminal gets them (a pipe gets the bytes).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "harness.h"
#include "tools/standins/terminal.h"

namespace {

using namespace standins_test;

std::string Decoded(const std::string& utf8, size_t piece) {
    standins::Utf8Decoder decoder;
    std::string out;
    for (size_t at = 0; at < utf8.size(); at += piece)
        decoder.feed(utf8.data() + at, std::min(piece, utf8.size() - at), &out);
    return out;
}

// Every byte comes back from its UTF-8 form, fed whole or a byte at a
// time: the upper half of the table holds 128 different characters.
TEST(Cp437, EveryByteComesBackFromItsUtf8) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    const std::string utf8 = standins::Cp437AsUtf8(all);
    EXPECT_EQ(Decoded(utf8, utf8.size()), all);
    EXPECT_EQ(Decoded(utf8, 1), all);
}

struct CharacterCase {
    const char* what;
    std::string cp437;
    std::string utf8;
};

const CharacterCase Characters[] = {
    {"sharp s", "\xE1" "1057", "\xC3\x9F" "1057"},
    {"byte 0xFF, a no-break space", "ZV01\xFF.131", "ZV01\xC2\xA0.131"},
    {"box line", "\xC4\xC4", "\xE2\x94\x80\xE2\x94\x80"},
    {"controls stay controls", "\a1\r\n\x1A", "\a1\r\n\x1A"},
};

TEST(Cp437, CharactersAndTheirUtf8) {
    for (const CharacterCase& c : Characters) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(standins::Cp437AsUtf8(c.cp437), c.utf8);
        EXPECT_EQ(Decoded(c.utf8, 1), c.cp437);
    }
}

// What code page 437 lacks, and what is no UTF-8, becomes "?", one for
// each character; the text around it is kept.
TEST(Cp437, WhatItLacksBecomesAQuestionMark) {
    EXPECT_EQ(Decoded("a\xF0\x9F\x98\x80" "b", 1), "a?b");     // U+1F600
    EXPECT_EQ(Decoded("a\xE2\x82\xAC" "b", 2), "a?b");          // the euro sign
    EXPECT_EQ(Decoded("a\x9F" "b", 3), "a?b");                  // a continuation alone
    EXPECT_EQ(Decoded("a\xC3" "b", 1), "a?b");                  // a character cut short
}

class StandinsOnATerminal : public ::testing::Test {
protected:
    Outcome run(const std::vector<std::string>& argv, bool terminal) const {
        const std::map<std::string, std::string> env = {{"PATH", DosPath()}};
        return terminal ? support::RunOnTerminal(work_.path(), argv, env) : RunIn(work_.path(), argv, env);
    }
    ScratchDir work_;
};

// PKZIP names what it adds, ZV its version: a terminal gets the names and
// the sharp s as UTF-8, a pipe the bytes that DOS would write.
TEST_F(StandinsOnATerminal, PkzipAndZvShowCodePage437AsUtf8) {
    std::ifstream in(ZvScript, std::ios::binary);
    work_.write("ZV.EXE", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    work_.write("ZV01\xFF.131", "member\r\n");
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "on a terminal" : "through a pipe");
        const std::string blank = terminal ? "\xC2\xA0" : "\xFF", sharpS = terminal ? "\xC3\x9F" : "\xE1";
        Outcome zip = run({ZvCommand, "/c", "PKZIP", "OLD-DATA.ZIP", "ZV01?.131", "ZV02\xFF.131"}, terminal);
        EXPECT_EQ(zip.exitCode, 0) << zip.output << zip.errors;
        EXPECT_NE(zip.output.find("Warning! No file matches ZV02" + blank + ".131\r\n"), std::string::npos) << zip.output;
        EXPECT_NE(zip.output.find("adding: ZV01" + blank + ".131"), std::string::npos) << zip.output;
        Outcome zv = run({ZvCommand, "/c", "ZV"}, terminal);
        EXPECT_EQ(zv.exitCode, 0) << zv.errors;
        EXPECT_EQ(zv.output, "Zelvane " + sharpS + "1057 Single-line: ZELVANE.PRM now names this version\r\n");
    }
}

}  // namespace
