// Names are found without regard to ASCII letter case, as DOS finds them:
// every operation that takes a name reaches a file stored in another case.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix.h"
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

// Asked by a name that is not the stored file's in any case, no operation
// reaches the file, and a create makes a file of its own.
void ExpectAnotherFile(const OtherName& c) {
    SCOPED_TRACE(std::string(c.stored) + " on disk, " + c.asked + " asked");
    for (const std::string& entry : Entries()) unlink(entry.c_str());
    WriteFile(c.stored, "content");
    SetModified(c.stored, 1000000000);
    int32_t size = -1;
    EXPECT_FALSE(FindFile(c.asked, &size));
    EXPECT_FALSE(FindAnyFile(c.asked));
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

TEST_F(CaseInsensitiveNames, APrefixOrAnExtensionIsAnotherFile) {
    for (const OtherName& c : OtherNames) ExpectAnotherFile(c);
}

namespace {

// Only the 26 ASCII letters have a case: names that differ in any other
// byte are other names, also where a byte and another differ by the bit
// that tells the letters' cases apart (0x20), as the byte 0xFF of the
// overlay names and 0xDF do.
const OtherName OtherBytes[] = {
    {"ZV@.DAT", "ZV`.DAT"},   {"ZV`.DAT", "ZV@.DAT"},   {"ZV[.DAT", "ZV{.DAT"},
    {"ZV].DAT", "ZV}.DAT"},   {"ZV^.DAT", "ZV~.DAT"},   {"ZV_.DAT", "ZV\x7f.DAT"},
    {"ZV01\xdf.131", "ZV01\xff.131"}, {"ZV01\xff.131", "ZV01\xdf.131"},
    {"\xc1" "1057.TXT", "\xe1" "1057.TXT"}, {"ZV1.DAT", "ZV\x11.DAT"},
};

}  // namespace

TEST_F(CaseInsensitiveNames, OnlyTheAsciiLettersHaveACase) {
    for (const OtherName& c : OtherBytes) ExpectAnotherFile(c);
    // The letters at both ends of the alphabet, in either case.
    for (const char* stored : {"az.dat", "AZ.DAT", "aZ.dAt"}) {
        SCOPED_TRACE(stored);
        for (const std::string& entry : Entries()) unlink(entry.c_str());
        MAKE_OR_RETURN(stored, Mark::Plain, "content");
        int32_t size = -1;
        EXPECT_TRUE(FindFile("AZ.DAT", &size));
        EXPECT_TRUE(FindFile("az.dat", &size));
    }
}

namespace {

enum class Kind { File, Directory, DanglingLink };

struct Spelling {
    const char* name;
    Kind kind;
};

struct SpellingCase {
    const char* what;
    std::vector<Spelling> present;
    const char* asked;
    const char* resolved;
};

// The installer always means a file: one that is no directory comes
// before a directory, the asked spelling first, then byte order (where
// the upper-case letters come first).
const SpellingCase SpellingCases[] = {
    {"the asked spelling beside another", {{"ZV.EXE", Kind::File}, {"Zv.exe", Kind::File}}, "ZV.EXE", "ZV.EXE"},
    {"two others: the first in byte order",
     {{"zv.exe", Kind::File}, {"Zv.exe", Kind::File}, {"zV.exe", Kind::File}}, "ZV.EXE", "Zv.exe"},
    {"the asked spelling a directory, another a file",
     {{"ZV.EXE", Kind::Directory}, {"zv.exe", Kind::File}}, "ZV.EXE", "zv.exe"},
    {"a directory before a file in byte order",
     {{"Zv.exe", Kind::Directory}, {"zv.exe", Kind::File}}, "ZV.EXE", "zv.exe"},
    {"a dangling link is no directory",
     {{"Zv.exe", Kind::Directory}, {"zv.exe", Kind::DanglingLink}}, "ZV.EXE", "zv.exe"},
    {"only directories: the asked spelling", {{"ZV.EXE", Kind::Directory}, {"Zv.exe", Kind::Directory}},
     "ZV.EXE", "ZV.EXE"},
    {"only directories of other spellings", {{"zv.exe", Kind::Directory}, {"zV.exe", Kind::Directory}},
     "ZV.EXE", "zV.exe"},
    {"nothing matches", {{"ZV.EX", Kind::File}}, "ZV.EXE", "ZV.EXE"},
    {"in another directory", {{"SUB/Zv.exe", Kind::Directory}, {"SUB/zv.exe", Kind::File}}, "SUB/ZV.EXE",
     "SUB/zv.exe"},
    {"overlay names with byte 0xFF", {{"zv01\xff.131", Kind::File}, {"ZV01\xff.131", Kind::Directory}},
     "ZV01\xff.131", "zv01\xff.131"},
};

void MakeSpelling(const Spelling& spelling) {
    std::filesystem::path parent = std::filesystem::path(spelling.name).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    switch (spelling.kind) {
    case Kind::File: WriteFile(spelling.name, spelling.name); break;
    case Kind::Directory: ASSERT_EQ(mkdir(spelling.name, 0755), 0); break;
    case Kind::DanglingLink: ASSERT_EQ(symlink("NOWHERE", spelling.name), 0); break;
    }
}

}  // namespace

// Made first to last and last to first, so that the order the directory
// lists its entries in cannot decide.
TEST_F(CaseInsensitiveNames, SeveralSpellingsResolveToAFileThenTheAskedOneThenByteOrder) {
    for (const SpellingCase& c : SpellingCases) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (reversed ? ", made in reverse" : ""));
            for (const std::string& entry : Entries()) std::filesystem::remove_all(entry);
            std::vector<Spelling> present = c.present;
            if (reversed) std::reverse(present.begin(), present.end());
            for (const Spelling& spelling : present) MakeSpelling(spelling);
            if (HasFatalFailure()) return;
            char resolved[PATH_MAX];
            ResolveName(c.asked, resolved);
            EXPECT_STREQ(resolved, c.resolved);
        }
    }
}

namespace {

// The 2^n spellings of a name of n letters, in byte order.
std::vector<std::string> EverySpelling(const std::string& name) {
    std::vector<std::string> spellings = {""};
    for (char c : name) {
        std::vector<std::string> longer;
        for (const std::string& start : spellings) {
            longer.push_back(start + c);
            if (c >= 'A' && c <= 'Z') longer.push_back(start + static_cast<char>(c + 32));
        }
        spellings = longer;
    }
    std::sort(spellings.begin(), spellings.end());
    return spellings;
}

}  // namespace

// With every other spelling of ZV.EXE in the directory, the order the
// directory lists them in (a hash on this file system, not the order
// they were made in) cannot be what decides: the first file in byte
// order wins, a file before a directory, whatever comes first from the
// listing. The listing is closed again.
TEST_F(CaseInsensitiveNames, OfEverySpellingTheFirstFileInByteOrderIsTaken) {
    std::vector<std::string> spellings = EverySpelling("ZV.EXE");
    ASSERT_EQ(spellings.size(), 32u);
    spellings.erase(spellings.begin());  // ZV.EXE itself, the asked one
    for (bool directoriesFirst : {false, true}) {
        SCOPED_TRACE(directoriesFirst ? "the first half directories" : "all files");
        for (const std::string& entry : Entries()) std::filesystem::remove_all(entry);
        for (size_t i = 0; i < spellings.size(); ++i) {
            if (directoriesFirst && i < spellings.size() / 2)
                ASSERT_EQ(mkdir(spellings[i].c_str(), 0755), 0);
            else
                WriteFile(spellings[i], spellings[i]);
        }
        const int lowest = dup(0);
        close(lowest);
        char resolved[PATH_MAX];
        ResolveName("ZV.EXE", resolved);
        EXPECT_EQ(std::string(resolved), directoriesFirst ? spellings[spellings.size() / 2] : spellings[0]);
        const int after = dup(0);
        close(after);
        EXPECT_EQ(after, lowest) << "the listing was left open";
    }
}

// Names of one letter have a case as longer ones do; a name longer than
// the system takes is cut to what fits, and names nothing.
TEST_F(CaseInsensitiveNames, OneLetterAndOverlongNames) {
    MAKE_OR_RETURN("z", Mark::Plain, "one letter");
    int32_t size = -1;
    EXPECT_TRUE(FindFile("Z", &size));
    EXPECT_EQ(size, 10);
    for (size_t length : {size_t(PATH_MAX), size_t(PATH_MAX) + 100}) {
        SCOPED_TRACE(length);
        const std::string overlong(length, 'Z');
        EXPECT_FALSE(FindFile(overlong.c_str(), &size));
        char resolved[PATH_MAX];
        ResolveName(overlong.c_str(), resolved);
        EXPECT_EQ(std::string(resolved), overlong.substr(0, PATH_MAX - 1));
    }
}

// Creating a name that is not there yet keeps the installer's spelling.
TEST_F(CaseInsensitiveNames, CreatedFilesKeepTheGivenName) {
    Handle handle = CreateHandle("ZV01\xff.131");
    ASSERT_GE(handle, 0);
    CloseHandle(handle);
    EXPECT_EQ(Entries(), Only("ZV01\xff.131"));
}
