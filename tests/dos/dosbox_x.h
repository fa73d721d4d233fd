// Running DOSBox-X (the npm package emulators, WebAssembly under Node) for
// what DOSBox 0.74 does not show faithfully: time stamps, Ctrl-C, a FAT
// image that stays clean. One session per call, with a hard time limit.
#ifndef ZV_TESTS_DOS_DOSBOX_X_H
#define ZV_TESTS_DOS_DOSBOX_X_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosbox.h"
#include "platform/dos_format.h"

namespace dos {

// dir holds dosbox.conf and in/ (the emulator's file system, whose root the
// configuration mounts); when the session is done, out/ holds that file
// system as it was left. The batch ends the session by writing DONE.TXT at
// the root. extraArguments go to the runner (--ctrl-c-after FILE MS or
// --ctrl-break-after FILE MS).
SessionEnd RunDosBoxX(const std::string& dir, const std::vector<std::string>& extraArguments = {},
                      int timeLimitSeconds = 90);

// Why DOSBox-X cannot run here, with the command that installs it; empty
// when it is installed. A clone has it only once the emulator's npm
// package is installed, which the tests leave to the setup script.
std::string DosBoxXMissing();

// The base of every DOSBox-X test: where the emulator is missing the test is
// skipped with DosBoxXMissing's reason instead of failing.
template <class Base = ::testing::Test>
class DosBoxXFixture : public Base {
protected:
    void SetUp() override {
        const std::string missing = DosBoxXMissing();
        if (!missing.empty()) GTEST_SKIP() << missing;
    }
};

// The configuration for a session that mounts the root as D:, the image
// D:\C.IMG as C:, sets the clock to kSessionDate at noon, runs D:\T.BAT
// with C: current, and ends the session; with a cputype (8086, 286, 386,
// 486), on that processor.
std::string DosBoxXConfiguration(const std::string& cpuType = "");
const uint16_t kSessionDate = DosDate(2000, 12, 1);

}  // namespace dos

#endif
