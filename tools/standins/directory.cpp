// Case-insensitive directory lookups for the host stand-ins.
#include "tools/standins/directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "platform/posix/posix.h"
#include "tools/standins/dos_names.h"

namespace standins {
namespace {

// The order is the priority within one directory: FOO as typed wins over FOO.COM, and that over
// FOO.EXE and FOO.BAT.
const char* const ProgramSuffixes[] = {"", ".COM", ".EXE", ".BAT"};

// The "./" keeps a program named -x from looking like an option when it is passed to an
// interpreter.
std::string Join(const std::string& directory, const std::string& name) {
    return directory.empty() || directory == "." ? "./" + name : directory + "/" + name;
}

bool IsRegularFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Chooses among the entries of one listing, so that a directory is read once
// for all four spellings of a program.
std::string PickIgnoringCase(const std::string& directory, const std::vector<std::string>& entries,
                             const std::string& name) {
    // The search goes on after an inexact match, because capitals sort first: for "foo" among FOO
    // and foo, FOO is remembered, then foo is returned.
    std::string found;
    for (const std::string& entry : entries) {
        if (!SameIgnoringCase(entry, name) || !IsRegularFile(Join(directory, entry))) continue;
        if (entry == name) return entry;
        if (found.empty()) found = entry;
    }
    return found;
}

std::string FindInDirectory(const std::string& directory, const std::string& word) {
    // A word such as "bin/" leaves nothing after the slash; without this test the suffixes would
    // make it match a file called .COM.
    if (word.empty()) return std::string();
    std::vector<std::string> entries = ListDirectory(directory);
    for (const char* suffix : ProgramSuffixes) {
        std::string entry = PickIgnoringCase(directory, entries, word + suffix);
        if (!entry.empty()) return Join(directory, entry);
    }
    return std::string();
}

}  // namespace

std::vector<std::string> ListDirectory(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    // readdir promises no order, and both PickIgnoringCase and ExpandSpecs rely on this one for
    // their results.
    std::sort(names.begin(), names.end());
    return names;
}

std::string FindIgnoringCase(const std::string& directory, const std::string& name) {
    return PickIgnoringCase(directory, ListDirectory(directory), name);
}

std::string FindCommand(const std::string& word, const std::string& searchPath) {
    size_t slash = word.rfind('/');
    // For "/prog" the part before the slash is empty, which the helpers would read as the current
    // directory, so the root is named outright.
    if (slash != std::string::npos)
        return FindInDirectory(slash == 0 ? "/" : word.substr(0, slash), word.substr(slash + 1));

    std::string found = FindInDirectory(".", word);
    // With "a::b" start takes the values 0, 2 and 3, the middle piece is empty and skipped, and
    // start = 5 ends the loop.
    for (size_t start = 0; found.empty() && start <= searchPath.size();) {
        size_t colon = searchPath.find(':', start);
        if (colon == std::string::npos) colon = searchPath.size();
        std::string directory = searchPath.substr(start, colon - start);
        if (!directory.empty()) found = FindInDirectory(directory, word);
        start = colon + 1;
    }
    return found;
}

std::vector<std::string> ExpandSpecs(const std::string& directory, const std::vector<std::string>& specs,
                                     std::vector<std::string>* unmatched) {
    std::vector<std::string> candidates;
    // Candidates are gathered once, so each file is examined a single time however many
    // specifications follow.
    for (const std::string& name : ListDirectory(directory)) {
        if (!IsShortName(name)) continue;
        std::string path = Join(directory, name);
        struct stat status;
        if (stat(path.c_str(), &status) == 0 && IsOrdinaryFile(path.c_str(), status))
            candidates.push_back(name);
    }

    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string& spec : specs) {
        bool any = false;
        for (const std::string& name : candidates) {
            if (!MatchesDosSpec(spec, name)) continue;
            // Set before the duplicate test, so a specification whose matches were all taken
            // earlier still counts as matched. With A.TXT, AB.DAT and B.TXT, the specifications
            // *.TXT and A*.* give A.TXT, B.TXT, AB.DAT.
            any = true;
            if (taken.insert(name).second) names.push_back(name);
        }
        if (!any && unmatched != nullptr) unmatched->push_back(spec);
    }
    return names;
}

}  // namespace standins
