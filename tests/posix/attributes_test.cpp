// The DOS attributes of a POSIX file: the owner write bit, and the text
// that Samba and Wine keep in user.DOSATTRIB ("0x" and hex digits, with
// Samba's binary record behind a NUL), of which only read-only, hidden and
// system count.
#include <errno.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <string>

#include "platform/posix/posix.h"
#include "scratch.h"

using Attributes = ScratchDirectory;

namespace {

struct AttributeCase {
    const char* what;
    std::string value;  // of user.DOSATTRIB
    uint8_t bits;
};

const uint8_t R = kAttributeReadOnly, H = kAttributeHidden, S = kAttributeSystem;

const AttributeCase AttributeCases[] = {
    {"read-only", "0x21", R},
    {"one digit", "0x1", R},
    {"upper-case X", "0X2", H},
    {"hidden and system", "0x06", H | S},
    {"every bit", "0xFF", R | H | S},
    {"lower-case hex digits", "0x2f", R | H | S},
    {"upper-case hex digits", "0x2F", R | H | S},
    {"digit a", "0xa", H},
    {"digit A", "0xA", H},
    {"digit 9", "0x9", R},
    {"digit 0 last", "0x10", 0},
    {"archive and directory bits alone", "0x30", 0},
    {"volume label bit alone", "0x08", 0},
    {"Samba's record behind the text", std::string("0x26\0\x01\x02\x03\x21", 9), H | S},
    {"a letter past f ends the number", "0x2g", H},
    {"a blank ends the number", "0x2 1", H},
    {"no 0x", "21", 0},
    {"0 without x", "0021", 0},
    {"x alone", "0x", 0},
    {"one character", "0", 0},
    {"a value longer than Samba's", "0x2" + std::string(300, '0'), 0},
};

void SetAttribute(const char* name, const std::string& value) {
    if (setxattr(name, "user.DOSATTRIB", value.data(), value.size(), 0) != 0) {
        if (errno == ENOTSUP) GTEST_SKIP() << "this file system keeps no user extended attributes";
        FAIL() << "setxattr: " << strerror(errno);
    }
}

uint8_t AttributesOf(const char* name) {
    struct stat status;
    EXPECT_EQ(stat(name, &status), 0);
    return DosAttributes(name, status);
}

}  // namespace

// Every bit of the value counts, and bits past the three mean nothing. A
// value longer than the 256 bytes kept for it reads as no attribute at all.
TEST_F(Attributes, TheDosAttributeTextGivesReadOnlyHiddenAndSystem) {
    WriteFile("FILE.DAT", "content");
    for (const AttributeCase& c : AttributeCases) {
        SCOPED_TRACE(c.what);
        SetAttribute("FILE.DAT", c.value);
        if (HasFatalFailure() || IsSkipped()) return;
        EXPECT_EQ(AttributesOf("FILE.DAT"), c.bits);
    }
}

// A file without the owner's write bit is read-only whatever the text
// says, and the text adds its bits to it.
TEST_F(Attributes, TheOwnerWriteBitMakesAFileReadOnly) {
    WriteFile("FILE.DAT", "content", 0444);
    EXPECT_EQ(AttributesOf("FILE.DAT"), R);
    WriteFile("HIDDEN.DAT", "content");
    SetAttribute("HIDDEN.DAT", "0x02");
    if (IsSkipped()) return;
    ASSERT_EQ(chmod("HIDDEN.DAT", 0444), 0);
    EXPECT_EQ(AttributesOf("HIDDEN.DAT"), R | H);
    WriteFile("OTHER.DAT", "content", 0200);
    EXPECT_EQ(AttributesOf("OTHER.DAT"), 0) << "only the owner's write bit counts";
    WriteFile("THIRD.DAT", "content", 0466);
    EXPECT_EQ(AttributesOf("THIRD.DAT"), R) << "others' write bits do not make it writable";
}

// What a search with attribute 20h lists, and what may be written: the
// regular files without hidden or system, and without read-only.
TEST_F(Attributes, OrdinaryAndWritableFilesAreRegularFilesWithoutTheirBits) {
    const struct {
        Mark mark;
        bool ordinary, writable;
    } cases[] = {
        {Mark::Plain, true, true},         {Mark::Archive, true, true},
        {Mark::ModeReadOnly, true, false}, {Mark::XattrReadOnly, true, false},
        {Mark::Hidden, false, true},       {Mark::System, false, true},
        {Mark::Directory, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(MarkName(c.mark));
        std::string name = std::string("F") + std::to_string(static_cast<int>(c.mark)) + ".DAT";
        MAKE_OR_RETURN(name, c.mark);
        struct stat status;
        ASSERT_EQ(stat(name.c_str(), &status), 0);
        EXPECT_EQ(IsOrdinaryFile(name.c_str(), status), c.ordinary);
        EXPECT_EQ(IsWritableFile(name.c_str(), status), c.writable);
    }
}
