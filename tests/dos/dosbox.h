// Running DOSBox 0.74 headless: one session per call, its own configuration,
// home and log, a hard time limit, and the log checked for emulator faults.
#ifndef ZV_TESTS_DOS_DOSBOX_H
#define ZV_TESTS_DOS_DOSBOX_H

#include <string>
#include <vector>

namespace dos {

struct Mount {
    char drive;
    std::string hostPath;
    std::string options;   // e.g. "-size 512,1,200,100"; for images "-t floppy"
    bool image = false;    // imgmount of a FAT image instead of a host directory
};

struct Session {
    std::vector<Mount> mounts;
    std::string current;   // drive made current before the batch runs, "C:"
    std::string batch;     // the path of a batch file inside DOS, run with CALL
};

struct SessionEnd {
    bool ok = false;
    std::string problem;   // why not: time-out, emulator error, no start
    std::string log;
};

// Runs the session in scratch (a directory for the configuration and log).
SessionEnd RunDosBox(const Session& session, const std::string& scratch, int timeLimitSeconds = 60);

// A batch file that runs command with output (and unless consoleInput,
// input) redirected to files on the I/O drive and leaves the exit code in
// RC.TXT there; before and after are lines of its own around that.
std::string ExitCodeBatch(const std::string& command, const std::string& ioDrive,
                          const std::string& path = "", bool consoleInput = false,
                          const std::string& before = "", const std::string& after = "");

// What ExitCodeBatch left: 0, 200, 255, or -1 when the code was none of
// those or the batch never got that far.
int ReadExitCode(const std::string& ioDir);

}  // namespace dos

#endif
