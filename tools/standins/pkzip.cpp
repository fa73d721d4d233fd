// pkzip, the host's PKZIP: "pkzip ARCHIVE SPEC..." expands each DOS file
// specification against the current directory and has Info-ZIP's zip
// store exactly the names found.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/standins/directory.h"
#include "tools/standins/dos_names.h"
#include "tools/standins/launch.h"
#include "tools/standins/terminal.h"

namespace {

// PKZIP's and zip's status for a run that found nothing to archive, and
// zip's status for a command line it cannot use.
const int kNothingToDo = 12;
const int kBadArguments = 16;

// A name in a line may hold code page 437 bytes: a terminal gets UTF-8.
void Say(const std::string& line) {
    std::string text = line + "\r\n";
    std::fputs((standins::IsTerminal(1) ? standins::Cp437AsUtf8(text) : text).c_str(), stdout);
}

// A name without an extension gets .ZIP, as PKZIP gives it. The file that
// DOS would take for that name (any case) is the one replaced.
std::string ArchiveName(std::string name) {
    size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.find('.') == std::string::npos) name += ".ZIP";
    if (slash != std::string::npos) return name;
    std::string existing = standins::FindIgnoringCase(".", name);
    return existing.empty() ? name : existing;
}

// The first executable zip on the PATH, as a shell would pick it.
std::string ZipProgram() {
    const char* searchPath = std::getenv("PATH");
    std::string directories = searchPath == nullptr ? "" : searchPath;
    for (size_t start = 0; start <= directories.size();) {
        size_t colon = directories.find(':', start);
        if (colon == std::string::npos) colon = directories.size();
        std::string directory = directories.substr(start, colon - start);
        std::string path = (directory.empty() ? std::string(".") : directory) + "/zip";
        if (access(path.c_str(), X_OK) == 0) return path;
        start = colon + 1;
    }
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: pkzip ARCHIVE FILESPEC...\n", stderr);
        return kBadArguments;
    }
    std::string archive = ArchiveName(argv[1]);
    std::vector<std::string> specs(argv + 2, argv + argc);

    std::vector<std::string> unmatched;
    std::vector<std::string> found = standins::ExpandSpecs(".", specs, &unmatched);
    std::vector<std::string> names;
    for (const std::string& name : found)
        if (!standins::SameIgnoringCase(name, archive)) names.push_back(name);

    for (const std::string& spec : unmatched) Say("Warning! No file matches " + spec);
    if (names.empty()) {
        Say("Nothing to do!");
        return kNothingToDo;
    }

    // zip would add to an existing archive; PKZIP here makes a new one.
    unlink(archive.c_str());

    // zip takes options from these variables, and under a UTF-8 locale it
    // would treat the code page 437 bytes of the names as text.
    unsetenv("ZIPOPT");
    unsetenv("ZIP");
    setenv("LC_ALL", "C", 1);

    // -nw and "--" make zip take every name literally: no wildcards, no
    // options, whatever the name begins with. The archive gets a directory
    // part so that a leading dash cannot make it an option either.
    std::string zip = ZipProgram();
    if (zip.empty()) {
        Say("pkzip needs Info-ZIP's zip on the PATH");
        return standins::kCannotRun;
    }
    std::vector<std::string> command = {zip, "-X", "-nw",
                                        archive.find('/') == std::string::npos ? "./" + archive : archive, "--"};
    command.insert(command.end(), names.begin(), names.end());
    // zip names what it adds ("adding: ZV01", byte 0xFF, ".131"), as
    // PKZIP does on its console: for a terminal that comes as UTF-8 too.
    return standins::RunAndWait(command, standins::IsTerminal(1));
}
