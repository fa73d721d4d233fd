// DOSBox-X sessions through tests/dos/emulator/run.js, one attempt each: the
// runner keeps the emulator from the yields that used to crash it under
// load (tests/dos/emulator/yield_guard.js), so a crash now is a failure.
#include "dosbox_x.h"

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/run.h"

namespace dos {

namespace {

const int kCrashed = 3;

// The runner's exit code, or -1 after a time-out.
int RunSession(const std::string& dir, const std::vector<std::string>& extra, int seconds, std::string* log) {
    std::vector<std::string> argv = {"node", ZV_EMULATOR_DIR "/run.js", dir};
    argv.insert(argv.end(), extra.begin(), extra.end());
    support::Limits limits;
    limits.seconds = seconds;
    support::Outcome run = support::RunIn(".", argv, "", {}, limits);
    *log = run.output + run.errors;
    return run.timedOut || run.cutOff ? -1 : run.exitCode;
}

}  // namespace

std::string DosBoxXMissing() {
    struct stat status;
    if (stat(ZV_EMULATOR_DIR "/node_modules/emulators/dist/wdosbox-x.wasm", &status) == 0) return "";
    return "DOSBox-X (npm package emulators) is not installed in " ZV_EMULATOR_DIR
           "/node_modules; install it with " ZV_EMULATOR_DIR "/install.sh (scripts/setup.sh runs it)";
}

SessionEnd RunDosBoxX(const std::string& dir, const std::vector<std::string>& extra, int seconds) {
    SessionEnd end;
    end.problem = DosBoxXMissing();
    if (!end.problem.empty()) return end;
    std::error_code failed;
    std::filesystem::remove_all(dir + "/out", failed);
    if (failed) {
        end.problem = "cannot clear " + dir + "/out: " + failed.message();
        return end;
    }
    int code = RunSession(dir, extra, seconds, &end.log);
    end.ok = code == 0;
    if (code < 0) end.problem = "DOSBox-X did not finish within " + std::to_string(seconds) + " s";
    else if (code == kCrashed) end.problem = "DOSBox-X crashed (the runner's log follows)";
    else if (code != 0) end.problem = "the DOSBox-X runner failed with status " + std::to_string(code);
    return end;
}

// The date and time are set (with slashes: this DOSBox-X ignores
// 12-01-2000), since it would otherwise start every session in 1998 and
// at the host's hour; the image is unmounted so that every write has reached it.
std::string DosBoxXConfiguration(const std::string& cpuType) {
    return "[dosbox]\nmemsize=16\n"
           "[cpu]\ncore=normal\ncycles=max\n" +
           (cpuType.empty() ? "" : "cputype=" + cpuType + "\n") +
           "[mixer]\nnosound=true\n"
           "[speaker]\npcspeaker=false\n"
           "[dos]\nkeyboardlayout=none\n"
           "[autoexec]\n"
           "mount d .\n"
           "imgmount c d:\\c.img -t floppy\n"
           "date 12/01/2000\n"
           "time 12:00:00\n"
           "c:\n"
           "call d:\\t.bat\n"
           "imgmount -u c\n"
           "echo done > d:\\DONE.TXT\n";
}

}  // namespace dos
