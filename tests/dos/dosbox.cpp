// DOSBox sessions for the tests. DOSBox ignores SIGTERM while it is busy,
// so a session that overruns its time is killed outright, with its whole
// process group, as support::RunIn does.
#include "dosbox.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/run.h"
#include "tests/support/scratch.h"

namespace dos {

namespace {

// Fixed cycles make every run execute the same way; no sound device, no
// keyboard layout, nothing that depends on the machine it runs on.
std::string Configuration(const Session& session) {
    std::string conf =
        "[sdl]\noutput=surface\n"
        "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
        "[cpu]\ncore=dynamic\ncycles=fixed 1000000\n"
        "[mixer]\nnosound=true\n"
        "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
        "[sblaster]\nsbtype=none\n"
        "[gus]\ngus=false\n"
        "[midi]\nmpu401=none\n"
        "[dos]\nkeyboardlayout=none\n"
        "[autoexec]\n";
    for (const Mount& mount : session.mounts) {
        conf += std::string(mount.image ? "imgmount " : "mount ") + mount.drive + " \"" +
                mount.hostPath + "\"";
        if (!mount.options.empty()) conf += " " + mount.options;
        conf += "\n";
    }
    conf += session.current + "\ncall " + session.batch + "\nexit\n";
    return conf;
}

}  // namespace

SessionEnd RunDosBox(const Session& session, const std::string& scratch, int timeLimitSeconds) {
    SessionEnd end;
    const std::string conf = scratch + "/dosbox.conf";
    const std::string home = scratch + "/home";
    mkdir(home.c_str(), 0700);
    std::ofstream(conf, std::ios::binary) << Configuration(session);

    support::Limits limits;
    limits.seconds = timeLimitSeconds;
    // Each session gets its own home, so that parallel sessions never
    // share DOSBox's own configuration directory.
    support::Outcome run = support::RunIn(
        ".", {"dosbox", "-conf", conf, "-exit"}, "",
        {{"HOME", home}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}, limits);
    end.log = run.output + run.errors;
    if (run.timedOut || run.cutOff) {
        end.problem = "DOSBox did not finish within " + std::to_string(timeLimitSeconds) + " s";
    } else if (run.exitCode == support::kCannotStart) {
        end.problem = "dosbox could not be started; is it installed?";
    } else if (end.log.find("Exit to error:") != std::string::npos) {
        end.problem = "DOSBox failed: " + end.log.substr(end.log.find("Exit to error:"));
    } else if (run.exitCode != 0) {
        end.problem = "DOSBox ended abnormally (exit code " + std::to_string(run.exitCode) + ")";
    } else {
        end.ok = true;
    }
    return end;
}

// "if errorlevel N" holds for N and above, so the ladder goes down and
// brackets each code it names.
std::string ExitCodeBatch(const std::string& command, const std::string& ioDrive,
                          const std::string& path, bool consoleInput, const std::string& before,
                          const std::string& after) {
    const std::string rc = ioDrive + "\\RC.TXT";
    std::string batch = "@echo off\r\n";
    if (!path.empty()) batch += "set PATH=" + path + "\r\n";
    if (!before.empty()) batch += before + "\r\n";
    batch += command + (consoleInput ? "" : " < " + ioDrive + "\\ANS.TXT") + " > " + ioDrive + "\\OUT.TXT\r\n";
    batch +=
        "if errorlevel 255 goto e255\r\n"
        "if errorlevel 201 goto other\r\n"
        "if errorlevel 200 goto e200\r\n"
        "if errorlevel 1 goto other\r\n"
        "echo 0 > " + rc + "\r\ngoto end\r\n"
        ":e255\r\necho 255 > " + rc + "\r\ngoto end\r\n"
        ":e200\r\necho 200 > " + rc + "\r\ngoto end\r\n"
        ":other\r\necho other > " + rc + "\r\n"
        ":end\r\n";
    if (!after.empty()) batch += after + "\r\n";
    return batch;
}

int ReadExitCode(const std::string& ioDir) {
    std::string text = support::ReadFile(ioDir + "/RC.TXT");
    if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
    int code = std::atoi(text.c_str());
    return code == 0 || code == 200 || code == 255 ? code : -1;
}

}  // namespace dos
