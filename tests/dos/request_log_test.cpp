// The installer's int 21h requests as LOGGER sees them in DOS: the exact
// function numbers and codes of each operation, and the failure paths that
// LOGGER produces by answering chosen requests itself (a read-only file, a
// critical error, a full disk), compared with the host build where the
// host can produce the same failure.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dos_format.h"
#include "request_log.h"
#include "scenario.h"
#include "tests/spec/layout.h"
#include "tests/spec/names.h"
#include "tests/spec/sizes.h"
#include "tests/spec/table.h"
#include "tests/spec/texts.h"
#include "tests/support/host.h"

using namespace dos;

namespace {

const char ReleasePath[] = "C:\\ZV-1057B.EXE";
using spec::CfgProblem;

// MemberOffset(n) and MemberLength(n) as the release's table holds them.
uint32_t MemberOffsetOf(int n) { return spec::TableField(DosRelease(), spec::OffsetField(n)); }
uint32_t MemberLengthOf(int n) { return spec::TableField(DosRelease(), spec::LengthField(n)); }

struct Finder {
    const std::vector<Request>& requests;
    size_t next = 0;
    // The next request (from where the last one was found) that matches.
    template <typename Match>
    const Request* find(Match match) {
        for (size_t i = next; i < requests.size(); ++i)
            if (match(requests[i])) {
                next = i + 1;
                return &requests[i];
            }
        return nullptr;
    }
};

bool Names(const Request& request, const std::vector<std::string>& names) { return request.names == names; }

// A release without the producer's record (another producer's), so that
// the run is the one it always was: nothing comes between the header read
// and the free space.
TEST(DosRequests, MakesEachRequestWithItsFunctionNumberAndCodes) {
    Scenario scenario;
    scenario.files = {{"NODELIST.AUT", "nodes\r\n"}, {"DATABASE.DAT", "old"}};
    scenario.answers = "y\r\n";
    scenario.logRequests = true;
    scenario.alterRelease = spec::WithoutRecord<std::string>;
    Outcome outcome = RunInDos(scenario);
    ASSERT_EQ(outcome.exitCode, 0);
    const std::vector<Request> requests = RequestsOf(ParseRequestLog(outcome.requestLog), "ZV-1057B.EXE");
    ASSERT_GE(requests.size(), 4u) << outcome.requestLog;
    Finder in{requests};

    // Start-up: the DOS version first, then the break and critical-error
    // handlers.
    EXPECT_EQ(requests[0].function(), 0x30);
    EXPECT_EQ(requests[1].ax, 0x2523);
    EXPECT_EQ(requests[2].ax, 0x2524);
    const Request* open = in.find([](const Request& r) { return r.ax == 0x3D42; });
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->names, std::vector<std::string>{ReleasePath}) << "read and write, deny none, inherited";
    // The replaced files, then the release itself.
    std::vector<std::string> searched = spec::ReplacedFiles;
    searched.push_back(ReleasePath);
    for (const std::string& name : searched) {
        SCOPED_TRACE(name);
        EXPECT_NE(in.find([&](const Request& r) { return r.ax == 0x4E00 && r.cx == kAttributeArchive && Names(r, {name}); }),
                  nullptr);
    }
    const Request* header = in.find([](const Request& r) { return r.ax == 0x3F00 && r.cx == spec::kHeaderSize; });
    ASSERT_NE(header, nullptr) << "the header in one read";
    const uint16_t release = header->bx;
    EXPECT_GE(release, 5) << "the release's own handle";
    ASSERT_LT(in.next, requests.size());
    EXPECT_EQ(requests[in.next].ax, 0x3600) << "the free space right after the header";
    EXPECT_NE(in.find([](const Request& r) { return r.ax == 0x3600 && r.dx == 0; }), nullptr) << "the current drive";
    EXPECT_NE(in.find([](const Request& r) { return r.ax == 0x3D40 && Names(r, {"ZELVANE.PRM"}); }), nullptr)
        << "the version file is opened for reading only";

    for (int n = 1; n <= int(spec::MemberNames.size()); ++n) {
        const std::string name = spec::MemberNames[n - 1];
        SCOPED_TRACE(name);
        EXPECT_NE(in.find([](const Request& r) { return r.ax == 0x2C00; }), nullptr) << "seeded from the time";
        const Request* create = in.find([](const Request& r) { return r.function() == 0x3C; });
        ASSERT_NE(create, nullptr);
        EXPECT_EQ(create->ax, 0x3C00);
        EXPECT_EQ(create->cx, kAttributeArchive);
        EXPECT_EQ(create->names, std::vector<std::string>{name});
        const Request* seek = in.find([](const Request& r) { return r.function() == 0x42; });
        ASSERT_NE(seek, nullptr);
        EXPECT_EQ(seek->ax, 0x4200) << "from the start";
        EXPECT_EQ(seek->bx, release);
        EXPECT_EQ((uint32_t(seek->cx) << 16) | seek->dx, MemberOffsetOf(n));
        const Request* stampOpen = in.find([](const Request& r) { return r.function() == 0x3D; });
        ASSERT_NE(stampOpen, nullptr);
        EXPECT_EQ(stampOpen->ax, 0x3D42);
        EXPECT_EQ(stampOpen->names, std::vector<std::string>{name});
        const Request* stamp = in.find([](const Request& r) { return r.function() == 0x57; });
        ASSERT_NE(stamp, nullptr);
        EXPECT_EQ(stamp->ax, 0x5701);
        EXPECT_EQ(stamp->cx, spec::kStampTime) << "01:01:00";
        EXPECT_EQ(stamp->dx, spec::kStampDate) << "19 February 1992";
    }
    EXPECT_NE(in.find([](const Request& r) { return r.ax == 0x5600 && Names(r, {"NODELIST.AUT", "ZVNL.AUT"}); }),
              nullptr);
    EXPECT_NE(in.find([&](const Request& r) { return r.ax == 0x3E00 && r.bx == release; }), nullptr);
    for (const auto& name : {"ZV-1057B.EXE", "DATABASE.DAT", "DATABASE.IX", "ZVNODEL.DAT", "ZVNODEL.IX",
                             "ZVQUEUE.DAT", "ZVQUEUE.IX"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(in.find([&](const Request& r) { return r.ax == 0x4100 && Names(r, {name}); }), nullptr);
    }
    EXPECT_EQ(requests.back().ax, 0x4C00);
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const Request& r) { return r.function() == 0x0D; }), 0)
        << "a new installation removes nothing that a backup holds";

    // The console: handle 1 out, handle 0 in, one byte at a time.
    for (const Request& r : requests) {
        if (r.function() == 0x40 && r.bx < 5) {
            EXPECT_EQ(r.bx, 1);
        }
        if (r.function() == 0x3F && r.bx == 0) {
            EXPECT_EQ(r.cx, 1);
        }
        // A write of nothing would cut a redirected output file where it stands.
        if (r.function() == 0x40 && r.bx == 1) {
            EXPECT_GT(r.cx, 0) << "a console write of no bytes";
        }
    }
}

// After the Y of the last confirmation, one disk reset (0Dh) writes what
// DOS and its caches hold of the archives, before the first old program
// file is removed; after N there is none.
TEST(DosRequests, ResetsTheDiskOnceBetweenTheLastYesAndTheFirstRemoval) {
    for (const char* answer : {"y", "n"}) {
        SCOPED_TRACE(answer);
        Scenario scenario;
        scenario.files = {{"ZV.EXE", OldMainProgram},
                          {"ZELVANE.PRM", "Zelvane 1.31\r\n"},
                          {"ZVNODE1.DSI", "session 1\r\n"},
                          {"ZVMAILER.EXE", "old mailer"}};
        scenario.answers = std::string("1\r\n") + answer + "\r\n";
        scenario.logRequests = true;
        Outcome outcome = RunInDos(scenario);
        EXPECT_EQ(outcome.exitCode, answer[0] == 'y' ? 0 : 200) << outcome.output;
        const std::vector<Request> requests = RequestsOf(ParseRequestLog(outcome.requestLog), "ZV-1057B.EXE");
        size_t lastExec = 0, lastAnswerRead = 0, resets = 0, reset = 0, firstDelete = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            const Request& r = requests[i];
            if (r.ax == 0x4B00) lastExec = i;
            if (r.function() == 0x3F && r.bx == 0) lastAnswerRead = i;
            if (r.function() == 0x0D) reset = i, ++resets;
            if (r.function() == 0x41 && firstDelete == 0) firstDelete = i;
        }
        ASSERT_GT(lastExec, 0u) << outcome.requestLog;
        if (answer[0] == 'n') {
            EXPECT_EQ(resets, 0u);
            EXPECT_EQ(firstDelete, 0u) << "nothing removed";
            continue;
        }
        EXPECT_EQ(resets, 1u);
        EXPECT_EQ(requests[reset].ax, 0x0D00);
        EXPECT_GT(reset, lastExec) << "after PKZIP";
        EXPECT_GT(reset, lastAnswerRead) << "after the answer";
        ASSERT_GT(firstDelete, reset) << "before any removal";
        EXPECT_EQ(requests[firstDelete].names, std::vector<std::string>{"ZV.EXE"});
    }
}

// A DOS that refuses to rename the earlier archive (error 5, as for a file
// it will not touch) gets the rename asked once for each of the 99 names;
// then the problem prompt comes, PKZIP does not run for that archive, and
// A leaves the earlier archive where it was.
TEST(DosRequests, AnEarlierArchiveThatDosWillNotRenameBringsThePromptWithoutPkzip) {
    Scenario scenario;
    scenario.files = {{"ZV.EXE", OldMainProgram},
                      {"ZELVANE.PRM", "Zelvane 1.31\r\n"},
                      {"OLD-CFG.ZIP", "earlier archive"}};
    scenario.answers = "1\r\na\r\n";
    scenario.logRequests = true;
    scenario.loggerRules = "56:OLD-CFG.ZIP=E5";
    Outcome outcome = RunInDos(scenario);
    EXPECT_EQ(outcome.exitCode, 200);
    EXPECT_NE(outcome.output.find("--- Saving Configuration in OLD-CFG.ZIP\r\n\r\n" + CfgProblem +
                                  "\r\nZelvane installation aborted.\r\n"),
              std::string::npos)
        << outcome.output;
    std::vector<std::vector<std::string>> renames;
    int execs = 0, searches = 0;
    for (const Request& r : RequestsOf(ParseRequestLog(outcome.requestLog), "ZV-1057B.EXE")) {
        if (r.ax == 0x4B00) ++execs;
        // The search that sees the archive: hidden and system files too.
        if (r.ax == 0x4E00 && r.cx == 0x07 && Names(r, {"OLD-CFG.ZIP"})) {
            EXPECT_TRUE(renames.empty()) << "before the renames";
            ++searches;
        }
        if (r.function() != 0x56) continue;
        EXPECT_EQ(r.answer, "E05");
        renames.push_back(r.names);
    }
    std::vector<std::vector<std::string>> expected;
    for (int n = 1; n <= 99; ++n)
        expected.push_back({"OLD-CFG.ZIP", "OLD-CFG.Z" + std::string(n < 10 ? "0" : "") + std::to_string(n)});
    EXPECT_EQ(renames, expected);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(execs, 1) << "the export alone";
    EXPECT_EQ(outcome.files["OLD-CFG.ZIP"], "<unreadable archive: no end record>") << "the earlier bytes";
    EXPECT_EQ(outcome.files.count("OLD-CFG.Z01"), 0u);
}

// With the record, the check comes between the header read and the free
// space: for each member one seek to its offset, then one read of each
// 16 KiB pass (an empty member one read of nothing), and nothing else.
TEST(DosRequests, ChecksEachMemberWithOneSeekAndOneReadPerPass) {
    Scenario scenario;
    scenario.answers = "y\r\n";
    scenario.logRequests = true;
    Outcome outcome = RunInDos(scenario);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const std::vector<Request> requests = RequestsOf(ParseRequestLog(outcome.requestLog), "ZV-1057B.EXE");
    Finder in{requests};
    const Request* header = in.find([](const Request& r) { return r.ax == 0x3F00 && r.cx == spec::kHeaderSize; });
    ASSERT_NE(header, nullptr) << outcome.requestLog;
    const uint16_t release = header->bx;
    size_t at = in.next, reads = 0;
    for (int n = 1; n <= int(spec::MemberNames.size()); ++n) {
        SCOPED_TRACE(spec::MemberNames[n - 1]);
        ASSERT_LT(at, requests.size());
        EXPECT_EQ(requests[at].ax, 0x4200);
        EXPECT_EQ(requests[at].bx, release);
        EXPECT_EQ((uint32_t(requests[at].cx) << 16) | requests[at].dx, MemberOffsetOf(n));
        ++at;
        long left = long(MemberLengthOf(n));
        do {
            long chunk = std::min(left, long(spec::kChunkSize));
            left -= chunk;
            ASSERT_LT(at, requests.size());
            EXPECT_EQ(requests[at].ax, 0x3F00);
            EXPECT_EQ(requests[at].bx, release);
            EXPECT_EQ(requests[at].cx, chunk);
            ++at;
            ++reads;
        } while (left != 0);
    }
    ASSERT_LT(at, requests.size());
    EXPECT_EQ(requests[at].ax, 0x3600) << "the free space right after the check";
    // The test release's twelve members take 20 passes.
    EXPECT_EQ(reads, 20u);
}

// A break while the check reads (DOS gives one at a request when BREAK is
// on; LOGGER raises it at the check's first read, the installer's second
// read of its release): the installer ends at once with 255, before any
// line, with every old file and the release in place.
TEST(DosRequests, ABreakDuringTheCheckEndsAtOnceWith255) {
    Scenario scenario;
    scenario.files = {{"ZV.EXE", OldMainProgram}, {"ZELVANE.PRM", "Zelvane 1.31\r\n"}};
    scenario.answers = "3\r\ny\r\n";
    scenario.logRequests = true;
    scenario.loggerRules = "3F00=B2";
    Outcome outcome = RunInDos(scenario);
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_EQ(outcome.output, "");
    const std::vector<Request> requests = RequestsOf(ParseRequestLog(outcome.requestLog), "ZV-1057B.EXE");
    ASSERT_GE(requests.size(), 2u) << outcome.requestLog;
    EXPECT_EQ(requests.back().ax, 0x4CFF) << "ended by the break handler with 255";
    const Request& broken = requests[requests.size() - 2];
    EXPECT_EQ(broken.ax, 0x3F00);
    EXPECT_EQ(broken.cx, spec::kChunkSize) << "the check's first pass";
    EXPECT_EQ(broken.answer, "B");
    EXPECT_EQ(outcome.files.size(), 3u);
    EXPECT_EQ(outcome.files["ZV.EXE"], OldMainProgram);
    EXPECT_EQ(outcome.files["ZV-1057B.EXE"], ReleaseItself);
}

// COMSPEC is the program every child runs through: a value that fits the
// 254 bytes a DOS name may have is taken whole, a longer one counts as
// absent, since a cut path would name another program.
TEST(DosRequests, RunsTheCommandInterpreterThatCOMSPECNamesUpTo254Bytes) {
    for (size_t length : {253, 254, 255}) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        const std::string comspec = "C:\\" + std::string(length - 15, 'X') + "\\COMMAND.COM";
        ASSERT_EQ(comspec.size(), length);
        Scenario scenario;
        scenario.files = {{"ZV.EXE", OldMainProgram}, {"ZELVANE.PRM", "Zelvane 1.31\r\n"}};
        scenario.answers = "1\r\nc\r\nc\r\ny\r\n";  // level 1, past both missing files
        scenario.environment = {{"COMSPEC", comspec}};
        scenario.logRequests = true;
        Outcome outcome = RunInDos(scenario);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        // No child starts from this path, so every exec between the
        // installer's start and its exit is one of its runs; a fallback to
        // the shell's own interpreter would show as well.
        int runs = 0;
        bool started = false;
        for (const Request& r : ParseRequestLog(outcome.requestLog)) {
            if (!started) {
                started = r.ax == 0x4B00 && r.names.size() == 1 && r.names[0].find("ZV-1057B.EXE") != std::string::npos;
                continue;
            }
            if (r.function() == 0x4C) break;
            if (r.ax != 0x4B00) continue;
            EXPECT_EQ(r.names, std::vector<std::string>{comspec});
            ++runs;
        }
        EXPECT_TRUE(started) << outcome.requestLog;
        EXPECT_EQ(runs, length <= spec::kEnvValueMax ? 2 : 0) << "the export and the archive of level 1";
        EXPECT_NE(outcome.output.find("ZELVANE.AUT"), std::string::npos) << "the export is missing after it";
    }
}

// What a read-only file does on the host, LOGGER does in DOS by refusing
// the request with error 5: the two runs must agree.
TEST(DosRequests, FailsLikeTheHostBuildWhenDosRefusesAccess) {
    const struct {
        const char* how;
        std::vector<std::pair<std::string, std::string>> files;
        const char* file;   // read-only on the host
        const char* rules;  // refusals in DOS
    } cases[] = {
        {"release file", {}, "ZV-1057B.EXE", "3D42:ZV-1057B.EXE=E5"},
        {"member to replace", {{"ZVUTIL.EXE", "old"}}, "ZVUTIL.EXE", "3C:ZVUTIL.EXE=E5 3D42:ZVUTIL.EXE=E5"},
        {"obsolete file", {{"DATABASE.DAT", "old"}}, "DATABASE.DAT", "41:DATABASE.DAT=E5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Scenario host;
        host.files = c.files;
        host.attributes = {{c.file, "+r"}};
        host.answers = "y\r\n";
        Scenario dos = host;
        dos.attributes.clear();
        dos.logRequests = true;
        dos.loggerRules = c.rules;
        Outcome onHost = RunOnHost(host), inDos = RunInDos(dos);
        EXPECT_EQ(inDos.exitCode, onHost.exitCode);
        EXPECT_EQ(inDos.output, onHost.output);
        EXPECT_EQ(inDos.files, onHost.files);
        EXPECT_NE(inDos.requestLog.find("=> E05"), std::string::npos) << "the refusal was asked for";
    }
}

// A critical error on creating a member: the installer's int 24h handler
// answers "fail" (3), the request fails, and the run goes on to report the
// member, as for any failed create.
TEST(DosRequests, AnswersACriticalErrorWithFailAndReportsTheMember) {
    Scenario scenario;
    scenario.answers = "y\r\n";
    scenario.logRequests = true;
    scenario.loggerRules = "3C:ZVUTIL.EXE=C";
    Outcome outcome = RunInDos(scenario);
    EXPECT_EQ(outcome.exitCode, 200);
    std::vector<Request> requests = RequestsOf(ParseRequestLog(outcome.requestLog), "ZV-1057B.EXE");
    auto create = std::find_if(requests.begin(), requests.end(),
                               [](const Request& r) { return r.function() == 0x3C && Names(r, {"ZVUTIL.EXE"}); });
    ASSERT_NE(create, requests.end());
    EXPECT_EQ(create->answer, "C03") << "the handler's answer: fail";
    EXPECT_NE(outcome.output.find("*** Unable to write ZVUTIL.EXE\r\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.files.count("ZVUTIL.EXE"), 0u);
    EXPECT_EQ(outcome.files.count("ZV-1057B.EXE"), 1u) << "kept for a second run";
}

// A full disk: every write to a member file comes back one byte short.
TEST(DosRequests, TakesAShortWriteForAMemberNotWritten) {
    Scenario scenario;
    scenario.answers = "y\r\n";
    scenario.logRequests = true;
    scenario.loggerRules = "40=S";
    Outcome outcome = RunInDos(scenario);
    EXPECT_EQ(outcome.exitCode, 200);
    for (const auto& [name, bytes] : Members()) {
        SCOPED_TRACE(name);
        bool reported = outcome.output.find("*** Unable to write " + name + "\r\n") != std::string::npos;
        EXPECT_EQ(reported, !bytes.empty());
    }
    EXPECT_NE(outcome.output.find("Installation incomplete"), std::string::npos);
}

// A full disk while PKZIP writes an archive: the stand-in gives up at its
// first short write, removes its temporary file and never names an
// archive, so the installer asks about OLD-CFG.ZIP and A keeps the old
// installation.
TEST(DosRequests, AShortWriteInsidePkzipLeavesNoArchiveAndBringsTheProblemPrompt) {
    Scenario scenario;
    scenario.files = {{"ZV.EXE", OldMainProgram},
                      {"ZELVANE.PRM", "Zelvane 1.31 Single-line\r\n"},
                      {"ZVNODE1.DSI", "session 1\r\n"}};
    scenario.answers = "1\r\na\r\n";
    scenario.logRequests = true;
    scenario.loggerRules = "40=S";
    Outcome outcome = RunInDos(scenario);
    EXPECT_EQ(outcome.exitCode, 200);
    EXPECT_NE(outcome.output.find(CfgProblem + "\r\nZelvane installation aborted.\r\n"), std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.files.count("OLD-CFG.ZIP"), 0u);
    EXPECT_EQ(outcome.files.count("PKZIP$$$.TMP"), 0u);
    EXPECT_EQ(outcome.files.count("ZV.EXE"), 1u);

    std::vector<Request> pkzip = RequestsOf(ParseRequestLog(outcome.requestLog), "PKZIP");
    Finder find{pkzip};
    EXPECT_NE(find.find([](const Request& r) { return r.function() == 0x3C && Names(r, {"PKZIP$$$.TMP"}); }), nullptr);
    EXPECT_NE(find.find([](const Request& r) { return r.function() == 0x40 && r.answer == "S"; }), nullptr);
    EXPECT_NE(find.find([](const Request& r) { return r.function() == 0x3E; }), nullptr);
    EXPECT_NE(find.find([](const Request& r) { return r.function() == 0x41 && Names(r, {"PKZIP$$$.TMP"}); }), nullptr);
    ASSERT_FALSE(pkzip.empty()) << outcome.requestLog;
    EXPECT_EQ(pkzip.back().ax, 0x4C0E) << "PKZIP ends with status 14, disk full";
    for (const Request& r : pkzip) EXPECT_NE(r.function(), 0x56) << "nothing is renamed";
}

}  // namespace
