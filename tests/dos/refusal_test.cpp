// Refusals in DOS before the dialogue, and the cancellations of the upgrade
// menu, compared with the host build's: one message, exit code 200, and the
// directory as it was.
#include <gtest/gtest.h>

#include "scenario.h"

using namespace dos;

namespace {

TEST(DosRefusal, RefusesArgumentsAndIgnoresTrailingBlanksAsTheHostBuildDoes) {
    const struct {
        const char* tail;
        int exitCode;
    } cases[] = {{"/", 200}, {"?", 200}, {"  x ", 200}, {"a b", 200}, {"   ", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.tail + "]");
        Scenario scenario;
        scenario.tail = c.tail;
        scenario.answers = "y\r\n";
        EXPECT_EQ(ExpectSameOnBothSides(scenario).exitCode, c.exitCode);
    }
}

TEST(DosRefusal, RefusesAReleaseOfTheWrongLengthAsTheHostBuildDoes) {
    const struct {
        const char* how;
        std::function<std::string(const std::string&)> alter;
    } cases[] = {
        {"shorter than the header", [](const std::string& r) { return r.substr(0, 28255); }},
        {"header only", [](const std::string& r) { return r.substr(0, 28256); }},
        {"one byte cut", [](const std::string& r) { return r.substr(0, r.size() - 1); }},
        {"one byte appended", [](const std::string& r) { return r + "x"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Scenario scenario;
        scenario.alterRelease = c.alter;
        scenario.answers = "y\r\n";
        Outcome outcome = ExpectSameOnBothSides(scenario);
        EXPECT_EQ(outcome.exitCode, 200);
        EXPECT_EQ(outcome.files.size(), 1u) << "the release file alone, unchanged";
    }
}

TEST(DosRefusal, CancelsAtTheUpgradeMenuAsTheHostBuildDoes) {
    const char* answers[] = {"9\r\n", "0\r\n", "x\r\n", " 1\r\n", "\r\n\r\n9\r\n", ""};
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        Scenario scenario;
        scenario.files = {{"ZV.EXE", OldMainProgram}, {"ZELVANE.PRM", "Zelvane 1.31\r\nmore\r\n"}};
        scenario.answers = answer;
        EXPECT_EQ(ExpectSameOnBothSides(scenario).exitCode, 200);
    }
}

// The version line shows what the first line of ZELVANE.PRM holds, or
// Unknown when there is none.
TEST(DosRefusal, ShowsTheInstalledVersionAsTheHostBuildDoes) {
    const char* versions[] = {"Zelvane 1.31\r\nmore\r\n", "no line end", "\x1A", "", nullptr};
    for (const char* version : versions) {
        SCOPED_TRACE(version ? version : "(no file)");
        Scenario scenario;
        scenario.files = {{"ZV.EXE", OldMainProgram}};
        if (version) scenario.files.push_back({"ZELVANE.PRM", version});
        scenario.answers = "9\r\n";
        EXPECT_EQ(ExpectSameOnBothSides(scenario).exitCode, 200);
    }
}

}  // namespace
