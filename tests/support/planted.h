// What the tests of planted entries share (the e2e table and the
// robustness sweep): a Zelvane folder beside a folder outside it, old and
// new installations in it, runs through the project's own command
// interpreter, PKZIP and ZV, and the checks every such run must pass.
#ifndef ZV_TESTS_SUPPORT_PLANTED_H
#define ZV_TESTS_SUPPORT_PLANTED_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/host.h"

namespace host {

// One scratch directory holding zelvane/, where the installer runs, and
// outside/ beside it with what links planted in zelvane/ reach: a file
// (shadow), a folder (folder/, holding a file) and a named pipe (pipe).
// Everything outside has fixed times, so a snapshot of it before a run
// must equal one after, byte for byte.
class Neighbourhood {
public:
    Neighbourhood();
    std::string in(const std::string& name) const { return dir_ + "/" + name; }
    std::string out(const std::string& name) const { return outside_ + "/" + name; }
    const std::string& dir() const { return dir_; }
    const std::string& outside() const { return outside_; }
    std::string OutsideSnapshot() const;

private:
    ScratchDir root_;
    std::string dir_, outside_;
};

// The release every planted run installs, packed once: members of 0 to
// 20,000 bytes (one and two passes), the names with 0xFF among them.
struct PlantedRelease {
    std::vector<long> sizes;
    std::string bytes;
    std::map<std::string, std::string> members;  // name -> bytes
};
const PlantedRelease& ReleaseForPlanting();

// Writes a file with the mode and a fixed time.
void PlaceFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);

// A new installation: the release, obsolete data files, NODELIST.AUT and a
// file of the user's. An old installation adds the ZV stand-in as ZV.EXE,
// the old programs, the version file, a node file and data files; every
// file holds bytes of its own, so that each copy of it can be told apart.
void PlaceNewInstallation(const Neighbourhood& place);
void PlaceOldInstallation(const Neighbourhood& place);

// Runs ./ZV-1057B.EXE in the folder with the answers, COMSPEC naming
// zv-command and PKZIP's stand-in on the PATH, within a deadline.
Outcome RunPlanted(const Neighbourhood& place, const std::string& answers, int seconds = 30);

// "" when every member is a regular file of one name with exactly its
// bytes under the spelling the installer resolves its name to (its own,
// else the first other in byte order that is no directory); else what is
// wrong with the first that is not.
std::string MembersProblem(const Neighbourhood& place);

// True when a and b are spellings of one DOS name: equal with the ASCII
// letters folded to one case, and every other byte the same.
bool SameIgnoringCase(const std::string& a, const std::string& b);

// The entries of the folder whose name is a spelling of name, sorted.
std::vector<std::string> SpellingsOf(const Neighbourhood& place, const std::string& name);

// Makes a symbolic link, a hard link, a named pipe, a socket or a device
// (the null device's numbers, made with mknod here); false when the
// system will not make it (a device needs root).
bool MakeSymlink(const std::string& at, const std::string& target);
bool MakeHardLink(const std::string& at, const std::string& existing);
bool MakePipe(const std::string& at);
bool MakeSocket(const std::string& at);
bool MakeDevice(const std::string& at);
// Sets user.DOSATTRIB ("0x22" hidden, "0x24" system); false when the file
// system keeps no user attributes.
bool SetDosAttribute(const std::string& path, const std::string& value);

// A small whole ZIP archive holding one entry with these bytes.
std::string WholeArchiveHolding(const std::string& bytes);

}  // namespace host

#endif
