// The DOS program's start-up in DOSBox-X on a FAT image: on an 8086, 80186
// or 80286, and on DOS below 3.0, it writes its one line and ends with 200
// before anything else (the processor is checked first); on an 80386 or
// later and DOS 3.30 it installs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dosbox_x.h"
#include "fat_image.h"
#include "scenario.h"
#include "tests/support/host.h"

using namespace dos;

namespace {

const char ProcessorRefusal[] = "ZV-1057B.EXE needs an 80386 or later processor.\r\n";
const char VersionRefusal[] = "ZV-1057B.EXE needs DOS 3.0 or later.\r\n";

// One row of the table at the end. The refusal field also picks which half of the test's checks
// applies.
struct StartUp {
    const char* name;
    const char* cpuType;
    const char* dosVersion;  // for VER SET, "major minor"; empty: DOSBox-X's own
    const char* refusal;     // nullptr: a whole new installation
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name in
// failure messages instead of its raw bytes.
void PrintTo(const StartUp& c, std::ostream* out) { *out << c.name; }

class StartUpTest : public DosBoxXFixture<testing::TestWithParam<StartUp>> {};

TEST_P(StartUpTest, RefusesOrInstallsOnAFatImage) {
    const StartUp& c = GetParam();
    host::ScratchDir dir;
    mkdir(dir.file("in").c_str(), 0755);
    mkdir(dir.file("in/BIN").c_str(), 0755);
    // Only the release goes on the image. The archiver, the answers and the batch stay beside it
    // in the host directory, so the image's file list afterwards shows just what the installer
    // did.
    FatImage image(dir.file("in/c.img"));
    image.put("ZV-1057B.EXE", DosRelease());
    dir.write("in/BIN/PKZIP.EXE", DosArchiver());
    dir.write("in/ANS.TXT", "y\r\n");
    // "2 11" becomes the batch command "ver set 2 11"; an empty string adds no command.
    const std::string version = c.dosVersion[0] != 0 ? std::string("ver set ") + c.dosVersion : "";
    dir.write("in/T.BAT", ExitCodeBatch("ZV-1057B.EXE", "D:", "D:\\BIN", false, version));
    dir.write("dosbox.conf", DosBoxXConfiguration(c.cpuType));
    SessionEnd end = RunDosBoxX(dir.path());
    // An assertion, because everything below reads what the session left in out/.
    ASSERT_TRUE(end.ok) << end.problem << "\n" << end.log;

    // The image is taken from out/, not in/, to see the disk after the run.
    FatImage left = FatImage::Existing(dir.file("out/c.img"));
    EXPECT_EQ(left.check(), "");
    host::ScratchDir files;
    left.copyOut(files.path());
    const std::string output = dir.read("out/OUT.TXT");
    if (c.refusal != nullptr) {
        // Equality with the whole output, so a banner or question before or after the refusal
        // fails too.
        EXPECT_EQ(output, c.refusal);
        EXPECT_EQ(ReadExitCode(dir.file("out")), 200);
        // The release alone, byte for byte unchanged, shows that the refusal came before any
        // change to the disk.
        EXPECT_EQ(files.names(), std::vector<std::string>{"ZV-1057B.EXE"});
        EXPECT_EQ(files.read("ZV-1057B.EXE"), DosRelease());
    } else {
        EXPECT_EQ(ReadExitCode(dir.file("out")), 0) << output;
        EXPECT_NE(output.find("Type \"ZV\" to start Zelvane"), std::string::npos) << output;
        for (const auto& [name, bytes] : Members()) EXPECT_EQ(files.read(name), bytes) << name;
        // A complete installation removes the release it ran from.
        EXPECT_FALSE(files.exists("ZV-1057B.EXE"));
    }
}

// Cpu286Dos211 fails both conditions and expects the processor line, which pins the order of the
// two checks. The names become part of the test names, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(DosBoxX, StartUpTest,
    testing::Values(StartUp{"Cpu8086", "8086", "", ProcessorRefusal},
                    StartUp{"Cpu80186", "80186", "", ProcessorRefusal},
                    StartUp{"Cpu286", "286", "", ProcessorRefusal},
                    StartUp{"Cpu386", "386", "", nullptr},
                    StartUp{"Cpu486", "486", "", nullptr},
                    StartUp{"Dos211", "386", "2 11", VersionRefusal},
                    StartUp{"Cpu286Dos211", "286", "2 11", ProcessorRefusal},
                    StartUp{"Dos330", "386", "3 30", nullptr}),
    [](const testing::TestParamInfo<StartUp>& info) { return std::string(info.param.name); });

}  // namespace
