// Failures of pack: each is one line on stderr and exit code 1, and the
// output directory, an older release in it included, stays as it was.
#include <filesystem>
#include <functional>
#include <map>

#include "tests/release/fixture.h"
#include "tests/spec/layout.h"

namespace fs = std::filesystem;

namespace {

// Where a case runs: its own members, installer and output directory.
struct Scene {
    std::string members, installer, outDir, root;
    std::vector<std::string> contents;
};

struct ErrorCase {
    const char* name;
    void (*arrange)(const Scene&);
    std::vector<std::string> args;  // $M members, $I installer, $O output, $R case root
    std::string says;
    bool toolAlone = false;         // run a copy of zv-release with no zv-install beside it
    std::map<std::string, std::string> env = {};
};

void Nothing(const Scene&) {}

void MakeFirstMemberLarge(const Scene& s) { fs::resize_file(s.members + "/ZV.EXE", uintmax_t(8) << 20); }

// Has to stand before Cases: both are built at run time in order of definition, and the rows of
// Cases copy this vector.
const std::vector<std::string> PackArguments{"pack", "--installer", "$I", "$M"};

const ErrorCase Cases[] = {
    {"missing members are all named",
     [](const Scene& s) {
         fs::remove(s.members + "/ZV.EXE");
         fs::remove(s.members + "/ZVNET.045");
     },
     PackArguments, "directory $M lacks ZV.EXE, ZVNET.045"},
    {"missing member with 0xFF shown visibly",
     [](const Scene& s) { fs::remove(s.members + "/" + MemberName(4)); }, PackArguments,
     "lacks ZV03<FF>.131"},
    {"installer one byte over the limit",
     [](const Scene& s) { WriteBytes(s.installer, Pattern(size_t(spec::kProgramLimit) + 1, 1)); }, PackArguments,
     "is " + std::to_string(spec::kProgramLimit + 1) + " bytes, more than the " + std::to_string(spec::kProgramLimit)},
    {"installer missing", [](const Scene& s) { fs::remove(s.installer); }, PackArguments,
     "cannot open installer $I"},
    {"installer empty", [](const Scene& s) { WriteBytes(s.installer, ""); }, PackArguments, "is empty"},
    {"installer is a directory",
     [](const Scene& s) {
         fs::remove(s.installer);
         fs::create_directory(s.installer);
     },
     PackArguments, "not a regular file"},
    {"members directory missing", [](const Scene& s) { fs::remove_all(s.members); }, PackArguments,
     "cannot read directory $M"},
    {"members directory is a file",
     [](const Scene& s) {
         fs::remove_all(s.members);
         WriteBytes(s.members, "not a directory");
     },
     PackArguments, "cannot read directory $M: Not a directory"},
    {"member is a directory",
     [](const Scene& s) {
         fs::remove(s.members + "/ZVHELP.TXT");
         fs::create_directory(s.members + "/ZVHELP.TXT");
     },
     PackArguments, "not a regular file"},
    {"two names differing in case for one member",
     [](const Scene& s) {
         fs::rename(s.members + "/ZVHELP.TXT", s.members + "/zvhelp.txt");
         WriteBytes(s.members + "/ZvHelp.txt", "other");
     },
     PackArguments, "for ZVHELP.TXT"},
    {"output directory missing", Nothing,
     {"pack", "-o", "$R/nowhere/ZV-1057B.EXE", "--installer", "$I", "$M"},
     "cannot create $R/nowhere/ZV-1057B.EXE: $R/nowhere: No such file or directory"},
    {"default installer missing beside the tool", Nothing, {"pack", "$M"},
     "cannot open installer", true},
    // Faults of a file that opened and measured well. The installer's size is
    // its third fstat, after the open's and its identity's.
    {"installer that cannot be measured", Nothing, PackArguments,
     "cannot read installer $I: Input/output error", false, FailingInput("stat-error:3", "installer.bin")},
    {"installer that cannot be read", Nothing, PackArguments,
     "cannot read installer $I: Input/output error", false, FailingInput("read-error", "installer.bin")},
    {"member that cannot be read", Nothing, PackArguments,
     "cannot read member 1 $M/ZV.EXE: Input/output error", false, FailingInput("read-error", "ZV.EXE")},
    // A member this large is read in two halves at once; the second on a
    // thread of its own, whose failure is the one reported.
    {"first half of a large member that cannot be read", MakeFirstMemberLarge, PackArguments,
     "cannot read member 1 $M/ZV.EXE: Input/output error", false, FailingInput("read-error", "ZV.EXE")},
    {"second half of a large member that cannot be read", MakeFirstMemberLarge, PackArguments,
     "cannot read member 1 $M/ZV.EXE: Input/output error", false,
     FailingInput("read-error-from:4194304", "ZV.EXE")},
    // The first half seems to end 1 MiB and 5 bytes in, while the second
    // reads whole: the member is short, whatever the second half holds.
    {"first half of a large member that ends early, its second half whole", MakeFirstMemberLarge,
     PackArguments, "member 1 $M/ZV.EXE changed while being read", false,
     FailingInput("ends-within:1048581:4194304", "ZV.EXE")},
    {"member that grows while it is read", Nothing, PackArguments,
     "member 12 $M/ZVHELP.TXT changed while being read", false, FailingInput("grows", "ZVHELP.TXT")},
    {"member whose last byte cannot be read, its size unchanged", Nothing, PackArguments,
     "member 1 $M/ZV.EXE changed while being read", false, FailingInput("ends-early", "ZV.EXE")},
};

std::string Expand(std::string text, const Scene& scene) {
    const std::pair<const char*, const std::string*> tokens[] = {
        {"$M", &scene.members}, {"$I", &scene.installer}, {"$O", &scene.outDir},
        {"$R", &scene.root}};
    // The search starts again from the front after each replacement and ends when the token is
    // gone, so a path put in must not contain its own token. The 2 is the length of a token: with
    // root /t/case3, "$R/nowhere" becomes "/t/case3/nowhere".
    for (const auto& [token, value] : tokens)
        for (size_t at; (at = text.find(token)) != std::string::npos;)
            text.replace(at, 2, *value);
    return text;
}

// Each entry by size and hash, so that a failure prints a short line per
// file even when a faulty producer left megabytes behind.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    // Keys are paths relative to dir, so entries in subdirectories count too, and the map's
    // ordering makes two snapshots comparable whatever order the iterator gives.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // A directory has no bytes to read; it is entered below under the word "directory", which
        // keeps it distinct from an empty file.
        std::string bytes = entry.is_directory() ? "" : ReadBytes(entry.path());
        files[entry.path().lexically_relative(dir)] =
            entry.is_directory() ? "directory"
                                 : std::to_string(bytes.size()) + " bytes, hash " +
                                       std::to_string(std::hash<std::string>{}(bytes));
    }
    return files;
}

using PackErrorTest = ReleaseTest;

TEST_F(PackErrorTest, EachRefusalIsOneLineAndLeavesTheOutputDirectoryAsItWas) {
    int index = 0;
    for (const ErrorCase& c : Cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.root = Path("case" + std::to_string(index++));
        scene.members = scene.root + "/members";
        scene.installer = scene.root + "/installer.bin";
        scene.outDir = scene.root + "/out";
        scene.contents = contents_;
        MakeMembers(scene.members);
        fs::copy_file(installer_, scene.installer);
        fs::create_directory(scene.outDir);
        WriteBytes(scene.outDir + "/ZV-1057B.EXE", "the previous release");
        c.arrange(scene);

        std::string program = ReleaseTool();
        if (c.toolAlone) {
            fs::create_directory(scene.root + "/bin");
            program = scene.root + "/bin/zv-release";
            fs::copy_file(ReleaseTool(), program);
        }
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(Expand(arg, scene));
        auto before = Snapshot(scene.outDir);

        RunOptions options;
        options.cwd = scene.outDir;
        options.program = program;
        options.environment = c.env;
        Outcome outcome = RunTool(args, options);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(SplitLines(outcome.errors).size(), 1u) << outcome.errors;
        EXPECT_EQ(outcome.errors.rfind("zv-release: ", 0), 0u) << outcome.errors;
        EXPECT_NE(outcome.errors.find(Expand(c.says, scene)), std::string::npos) << outcome.errors;
        EXPECT_EQ(Snapshot(scene.outDir), before);
    }
}

}  // namespace
