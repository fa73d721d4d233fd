// DOSBox sessions for the tests. DOSBox ignores SIGTERM while it is busy,
// so a session that overruns its time is killed outright, with its whole
// process group.
#include "dosbox.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dos {

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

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

double Now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

}  // namespace

SessionEnd RunDosBox(const Session& session, const std::string& scratch, int timeLimitSeconds) {
    SessionEnd end;
    const std::string conf = scratch + "/dosbox.conf";
    const std::string log = scratch + "/dosbox.log";
    const std::string home = scratch + "/home";
    mkdir(home.c_str(), 0700);
    std::ofstream(conf, std::ios::binary) << Configuration(session);

    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        FILE* out = freopen(log.c_str(), "w", stdout);
        if (out == nullptr || dup2(1, 2) < 0) _exit(125);
        // Each session gets its own home, so that parallel sessions never
        // share DOSBox's own configuration directory.
        setenv("HOME", home.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execlp("dosbox", "dosbox", "-conf", conf.c_str(), "-exit", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) {
        end.problem = "cannot fork";
        return end;
    }
    setpgid(child, child);
    const double deadline = Now() + timeLimitSeconds;
    int status = 0;
    bool finished = false;
    while (!finished) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            finished = true;
        } else if (Now() > deadline) {
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            end.log = Slurp(log);
            end.problem = "DOSBox did not finish within " + std::to_string(timeLimitSeconds) + " s";
            return end;
        } else {
            usleep(20000);
        }
    }
    end.log = Slurp(log);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        end.problem = "dosbox could not be started; is it installed?";
    } else if (end.log.find("Exit to error:") != std::string::npos) {
        end.problem = "DOSBox failed: " + end.log.substr(end.log.find("Exit to error:"));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        end.problem = "DOSBox ended abnormally (status " + std::to_string(status) + ")";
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
    std::string text = Slurp(ioDir + "/RC.TXT");
    if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
    int code = std::atoi(text.c_str());
    return code == 0 || code == 200 || code == 255 ? code : -1;
}

}  // namespace dos
