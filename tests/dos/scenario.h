// One scenario, run twice: by the host installer in a scratch directory and
// by the DOS installer in DOSBox, each with its own build of the release
// and its own stand-ins, and the two outcomes brought to one comparable form.
#ifndef ZV_TESTS_DOS_SCENARIO_H
#define ZV_TESTS_DOS_SCENARIO_H

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dos {

// File contents that stand for a side's own program: Zelvane's old main
// program (the ZV stand-in that exports the configuration) and the release.
extern const char OldMainProgram[];
extern const char ReleaseItself[];

extern const std::vector<long> MemberSizes;

struct Scenario {
    std::vector<std::pair<std::string, std::string>> files;  // made before the run
    std::vector<std::string> directories;
    std::string answers;                 // standard input
    std::string tail;                    // what follows the program name
    std::string releaseName = "ZV-1057B.EXE";
    bool releaseElsewhere = false;       // started by its path from another directory
    std::function<std::string(const std::string&)> alterRelease;
    // DOS attributes as mattrib flags ("+h", "+s +r"); the host gets them
    // as the user.DOSATTRIB extended attribute.
    std::vector<std::pair<std::string, std::string>> attributes;
    // DOS side only: C: is a FAT floppy image rather than a host directory,
    // or the host directory's mount gets these options (its geometry).
    bool onFatImage = false;
    std::string driveOptions;
    // DOS side only: run the installer under LOGGER with these rules (see
    // tests/dos/resident/logger.cpp); its request log comes back.
    bool logRequests = false;
    std::string loggerRules;
    // DOS side only: KiB of conventional memory that LOADFIX takes before
    // the installer starts.
    int loadfixKib = 0;
    // DOS side only: variables set by the batch before the run.
    std::vector<std::pair<std::string, std::string>> environment;
};

struct Outcome {
    int exitCode = -1;
    std::string output;                  // labels masked, children's lines cut
    std::map<std::string, std::string> files;  // archives as their entries
    std::set<std::string> directories;
    bool releaseLeftElsewhere = false;
    long freeBefore = -1;                // on a FAT image: its free bytes before the run
    std::string requestLog;              // under LOGGER: its log, a line per request
    std::set<std::string> readOnly;      // run by run only: files with the read-only attribute,
    std::set<std::string> hidden;        // the hidden one
    std::set<std::string> system;        // and the system one
};

Outcome RunOnHost(const Scenario& scenario);
// Emulator faults and time-outs fail the current test.
Outcome RunInDos(const Scenario& scenario);

// Both sides, compared: exit code, standard output, files and directories.
// Returns the DOS side's outcome for further checks.
Outcome ExpectSameOnBothSides(const Scenario& scenario);

// One run of a scenario that runs more than once on one disk, as a sysop
// runs the release again: before each run the release and the old main
// program are put in place (a complete run removes the one and replaces
// the other), then the run's own changes are made.
struct Rerun {
    std::vector<std::pair<std::string, std::string>> files;  // put before the run
    std::vector<std::string> directories;                    // made before the run
    std::vector<std::string> removedDirectories;             // removed before the run
    std::vector<std::pair<std::string, std::string>> attributes;  // as Scenario's
    bool pkzipMakesNothing = false;  // a PKZIP ahead of the stand-in that makes no archive
    std::string answers;
};

// The runs one after the other, by the host build in one scratch directory
// and by the DOS build in DOSBox-X on one FAT image, which must stay clean;
// each run's outcomes compared as ExpectSameOnBothSides compares them, the
// read-only files too. Returns the DOS side's outcomes, run by run.
std::vector<Outcome> ExpectSameOnBothSidesRunByRun(const std::vector<Rerun>& runs);

// A file as an outcome shows it: an archive as its entries.
std::string ComparableFile(const std::string& name, const std::string& bytes);

// Standard output with the lines of child programs removed: what follows
// the export line or an archive line up to the installer's next line.
std::string WithoutChildOutput(const std::string& output);

// The release packed for the DOS installer, and the DOS stand-ins.
const std::string& DosRelease();
const std::string& DosOldMainProgram();
const std::string& DosArchiver();

// The member files of the release, by name.
const std::map<std::string, std::string>& Members();

}  // namespace dos

#endif
