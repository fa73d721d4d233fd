// The command line, the program's own path and the environment.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "tests/spec/sizes.h"

namespace {

struct WordsCase {
    std::vector<std::string> arguments;  // after argv[0]
    int16_t words;
};

const WordsCase WordsCases[] = {
    {{}, 0},
    {{""}, 0},
    {{"  "}, 0},
    {{"", "\t", " \r\n "}, 0},
    {{"a b"}, 2},
    {{"\t/"}, 1},
    {{"/?"}, 1},
    {{"a", "b c", "  d  "}, 4},
    {{"x\x01y"}, 2},  // control characters separate words as blanks do
    {{"\xff"}, 1},    // bytes above 7Fh are word characters
};

}  // namespace

TEST(ArgumentCount, CountsWordsAcrossAllArguments) {
    for (const WordsCase& c : WordsCases) {
        std::vector<char*> argv;
        std::string program = "zv-install";
        argv.push_back(program.data());
        std::vector<std::string> copies = c.arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        RememberArguments(static_cast<int>(argv.size() - 1), argv.data());
        EXPECT_EQ(ArgumentCount(), c.words) << "argument set " << &c - WordsCases;
    }
    RememberArguments(0, nullptr);
}

// The release file is opened under this path, so it has to be the file that
// is running, wherever it was started from.
TEST(ProgramPath, IsTheRunningProgramsFile) {
    char path[spec::kPathMax + 1];
    ProgramPath(path);
    ASSERT_EQ(path[0], '/') << path;
    struct stat named, running;
    ASSERT_EQ(stat(path, &named), 0) << path;
    ASSERT_EQ(stat("/proc/self/exe", &running), 0);
    EXPECT_EQ(named.st_dev, running.st_dev);
    EXPECT_EQ(named.st_ino, running.st_ino);
    EXPECT_EQ(std::string(path).substr(std::string(path).rfind('/')), "/posix_tests");
}

namespace {

struct EnvCase {
    const char* asked;
    const char* value;  // expected
};

}  // namespace

TEST(GetEnvVar, UpperCasesTheNameAndMatchesExactly) {
    setenv("ZVTEST_COMSPEC", "/bin/sh", 1);
    setenv("ZVTEST_COMSPEC_LONGER", "longer", 1);
    setenv("zvtest_lower", "lower", 1);
    setenv("ZVTEST_EMPTY", "", 1);
    setenv("ZVTEST_FULL", std::string(spec::kEnvValueMax, 'v').c_str(), 1);
    setenv("ZVTEST_TOOLONG", std::string(spec::kEnvValueMax + 1, 'v').c_str(), 1);
    const std::string full(spec::kEnvValueMax, 'v');
    const EnvCase Cases[] = {
        {"ZVTEST_COMSPEC", "/bin/sh"},
        {"zvtest_comspec", "/bin/sh"},
        {"ZvTest_ComSpec", "/bin/sh"},
        {"ZVTEST_COMSPE", ""},       // a prefix is another name
        {"ZVTEST_COMSPEC_", ""},
        {"zvtest_lower", ""},        // asked as ZVTEST_LOWER, which is not there
        {"ZVTEST_EMPTY", ""},
        {"ZVTEST_ABSENT", ""},
        {"ZVTEST_FULL", full.c_str()},
        {"ZVTEST_TOOLONG", ""},      // a cut value would name another program
    };
    for (const EnvCase& c : Cases) {
        char value[spec::kEnvValueMax + 1];
        value[0] = 'X';
        GetEnvVar(c.asked, value);
        EXPECT_STREQ(value, c.value) << c.asked;
    }
    for (const char* name : {"ZVTEST_COMSPEC", "ZVTEST_COMSPEC_LONGER", "zvtest_lower",
                             "ZVTEST_EMPTY", "ZVTEST_FULL", "ZVTEST_TOOLONG"})
        unsetenv(name);
}
