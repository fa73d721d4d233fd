// Names are found without regard to ASCII letter case, as DOS finds them:
// every operation that takes a name reaches a file stored in another case.
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "scratch.h"
#include "tests/spec/layout.h"
#include "tests/spec/sizes.h"

using CaseInsensitiveNames = ScratchDirectory;

namespace {

struct NameCase {
    const char* what;
    const char* stored;  // name on disk
    const char* asked;   // name the installer uses
};

// The 0xFF byte is an ordinary name character and has no case.
const NameCase NameCases[] = {
    {"lower case on disk", "zv.exe", "ZV.EXE"},
    {"mixed case on disk", "Zv.ExE", "ZV.EXE"},
    {"asked in lower case", "ZVEDIT.OVR", "zvedit.ovr"},
    {"name with byte 0xFF", "zv01\xff.131", "ZV01\xff.131"},
};

struct Operation {
    const char* what;
    // Acts on the asked name; checks what happened to the stored file.
    std::function<void(const NameCase&)> run;
};

std::vector<std::string> Only(const char* name) { return {name}; }

}  // namespace

TEST_F(CaseInsensitiveNames, EveryOperationReachesTheStoredFile) {
    const Operation operations[] = {
        {"OpenHandle",
         [](const NameCase& c) {
             Handle handle = OpenHandle(c.asked);
             ASSERT_GE(handle, 0);
             char bytes[8] = {};
             EXPECT_EQ(ReadHandle(handle, 8, bytes), 7);
             CloseHandle(handle);
             EXPECT_EQ(std::string(bytes, 7), "content");
         }},
        {"CreateHandle overwrites, adds no second file",
         [](const NameCase& c) {
             Handle handle = CreateHandle(c.asked);
             ASSERT_GE(handle, 0);
             EXPECT_EQ(WriteHandle(handle, 3, "new"), 3);
             CloseHandle(handle);
             EXPECT_EQ(Entries(), Only(c.stored));
             EXPECT_EQ(ReadFile(c.stored), "new");
         }},
        {"FindFile",
         [](const NameCase& c) {
             int32_t size = -1;
             EXPECT_TRUE(FindFile(c.asked, &size));
             EXPECT_EQ(size, 7);
         }},
        {"StampFile",
         [](const NameCase& c) {
             SetModified(c.stored, 1000000000);
             StampFile(c.asked, spec::kStampDate, spec::kStampTime);
             EXPECT_NE(ModifiedAt(c.stored), 1000000000);
             EXPECT_EQ(Entries(), Only(c.stored));
         }},
        {"RenameFile",
         [](const NameCase& c) {
             EXPECT_TRUE(RenameFile(c.asked, "OTHER.DAT"));
             EXPECT_EQ(Entries(), Only("OTHER.DAT"));
             EXPECT_EQ(ReadFile("OTHER.DAT"), "content");
         }},
        {"DeleteQuietly",
         [](const NameCase& c) {
             DeleteQuietly(c.asked);
             EXPECT_TRUE(Entries().empty());
         }},
        {"ReadFirstLine",
         [](const NameCase& c) {
             char line[spec::kLineMax + 1];
             EXPECT_EQ(ReadFirstLine(c.asked, line), FirstLineRead);
             EXPECT_STREQ(line, "content");
         }},
    };
    for (const NameCase& name : NameCases) {
        for (const Operation& operation : operations) {
            SCOPED_TRACE(std::string(operation.what) + ", " + name.what);
            for (const std::string& entry : Entries()) unlink(entry.c_str());
            MAKE_OR_RETURN(name.stored, Mark::Plain, "content");
            operation.run(name);
        }
    }
}

// Where the exact name exists, it is the one used, even beside a file that
// differs only in case (POSIX allows both, DOS never holds both).
TEST_F(CaseInsensitiveNames, AnExactMatchComesFirst) {
    MAKE_OR_RETURN("zv.exe", Mark::Plain, "lower");
    MAKE_OR_RETURN("ZV.EXE", Mark::Plain, "upper!");
    int32_t size = -1;
    EXPECT_TRUE(FindFile("ZV.EXE", &size));
    EXPECT_EQ(size, 6);
    EXPECT_TRUE(FindFile("zv.exe", &size));
    EXPECT_EQ(size, 5);
    DeleteQuietly("ZV.EXE");
    EXPECT_EQ(Entries(), Only("zv.exe"));
}

namespace {

// Names that share a beginning with the asked one, in any case, are other
// files: DOS compares whole names.
struct OtherName {
    const char* stored;
    const char* asked;
};

const OtherName OtherNames[] = {
    {"ZV.EX", "ZV.EXE"},        {"zv.ex", "ZV.EXE"},     {"ZV.EXE.OLD", "ZV.EXE"},
    {"zv.exe.old", "ZV.EXE"},   {"ZV.EXEX", "ZV.EXE"},   {"ZV", "ZV.EXE"},
    {"ZVUTIL.EXE", "ZV.EXE"},   {"ZV.EXE", "ZV.EX"},     {"ZV01\xff.13", "ZV01\xff.131"},
};

}  // namespace

TEST_F(CaseInsensitiveNames, APrefixOrAnExtensionIsAnotherFile) {
    for (const OtherName& c : OtherNames) {
        SCOPED_TRACE(std::string(c.stored) + " on disk, " + c.asked + " asked");
        for (const std::string& entry : Entries()) unlink(entry.c_str());
        MAKE_OR_RETURN(c.stored, Mark::Plain, "content");
        SetModified(c.stored, 1000000000);
        int32_t size = -1;
        EXPECT_FALSE(FindFile(c.asked, &size));
        EXPECT_EQ(OpenHandle(c.asked), -2);
        char line[spec::kLineMax + 1];
        EXPECT_EQ(ReadFirstLine(c.asked, line), FirstLineUnopened);
        StampFile(c.asked, spec::kStampDate, spec::kStampTime);
        EXPECT_EQ(ModifiedAt(c.stored), 1000000000);
        EXPECT_FALSE(RenameFile(c.asked, "OTHER.DAT"));
        DeleteQuietly(c.asked);
        EXPECT_EQ(Entries(), Only(c.stored));
        Handle handle = CreateHandle(c.asked);
        ASSERT_GE(handle, 0);
        CloseHandle(handle);
        EXPECT_EQ(ReadFile(c.stored), "content") << "the other file is left as it was";
        EXPECT_EQ(Entries().size(), 2u) << "a file of its own";
    }
}

// Creating a name that is not there yet keeps the installer's spelling.
TEST_F(CaseInsensitiveNames, CreatedFilesKeepTheGivenName) {
    Handle handle = CreateHandle("ZV01\xff.131");
    ASSERT_GE(handle, 0);
    CloseHandle(handle);
    EXPECT_EQ(Entries(), Only("ZV01\xff.131"));
}
