// Conventional memory in DOSBox, which leaves 632 KiB free, made scarce
// with LOADFIX: a child that cannot be loaded leaves no file, and the
// upgrade asks A)bort or C)ontinue just as when the file cannot be written
// (a directory in its way, on the host); A leaves every old file.
#include <gtest/gtest.h>

#include "scenario.h"

using namespace dos;

namespace {

TEST(DosMemory, AnUpgradeShortOfMemoryForAChildAsksAsForAMissingFile) {
    const struct {
        const char* what;
        int loadfixKib;       // leaves about 632 - this KiB free
        const char* blocked;  // on the host: what the child cannot write
        const char* answers;
    } cases[] = {
        {"enough for ZV and PKZIP", 530, "", "1\r\ny\r\n"},
        {"too little for PKZIP", 537, "OLD-CFG.ZIP", "1\r\na\r\n"},
        {"too little for ZV", 558, "ZELVANE.AUT", "1\r\na\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario scenario;
        scenario.files = {
            {"ZV.EXE", OldMainProgram},
            {"ZELVANE.PRM", "Zelvane 1.31 Single-line\r\n"},
            {"ZVNODE1.DSI", "session 1\r\n"},
            {"ZV01\xFF.131", "old overlay"},
        };
        scenario.answers = c.answers;
        Scenario onHost = scenario;
        if (c.blocked[0] != 0) onHost.directories = {c.blocked};
        scenario.loadfixKib = c.loadfixKib;
        Outcome host = RunOnHost(onHost);
        Outcome dos = RunInDos(scenario);
        EXPECT_EQ(dos.exitCode, host.exitCode);
        EXPECT_EQ(dos.output, host.output);
        EXPECT_EQ(dos.files, host.files);
        if (c.blocked[0] != 0) {
            EXPECT_EQ(dos.exitCode, 200);
            for (const auto& [name, bytes] : scenario.files) EXPECT_EQ(dos.files.count(name), 1u) << name;
        } else {
            EXPECT_EQ(dos.exitCode, 0);
        }
    }
}

}  // namespace
