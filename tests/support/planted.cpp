// The neighbourhood of planted runs, the installations placed in it, the
// runs themselves and the check of the members they leave.
#include "tests/support/planted.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/dos_format.h"
#include "tests/fake/zip_image.h"
#include "tests/support/content.h"
#include "tests/support/snapshot.h"

namespace host {

namespace {

// lutimes sets the times of a link itself, not those of its target. One constant for both times
// makes trees placed at different moments comparable.
void FixTime(const std::string& path) {
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    lutimes(path.c_str(), times);
}

}  // namespace

// The inner block closes the stream before the mode and time are set, since a later flush would
// move the modification time again. chmod is needed because the umask limits the mode a new file
// gets, and an existing file keeps its old one.
void PlaceFile(const std::string& path, const std::string& bytes, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.good()) ADD_FAILURE() << "cannot write " << path;
    }
    chmod(path.c_str(), mode);
    FixTime(path);
}

namespace {

// lstat makes a link to a directory count as a link, not as a directory; a missing entry gives
// false as well.
bool IsDirectory(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

Neighbourhood::Neighbourhood() : root_("zv-planted") {
    dir_ = root_.file("zelvane");
    outside_ = root_.file("outside");
    // The order matters: mkdir makes one level at a time, so outside_ must exist before the folder
    // in it.
    for (const std::string& folder : {dir_, outside_, outside_ + "/folder"})
        if (mkdir(folder.c_str(), 0755) != 0) ADD_FAILURE() << "cannot make " << folder;
    PlaceFile(out("shadow"), "the file outside, which nothing here may change\r\n");
    PlaceFile(out("folder/inside"), "a file in the folder outside\r\n");
    if (mkfifo(out("pipe").c_str(), 0644) != 0) ADD_FAILURE() << "cannot make " << out("pipe");
    // Times are fixed last because each entry made in a directory changes that directory's
    // modification time. The two files got theirs in PlaceFile.
    for (const std::string& entry : {out("pipe"), out("folder"), outside_}) FixTime(entry);
}

std::string Neighbourhood::OutsideSnapshot() const {
    return support::Snapshot(outside_, support::DirectoryTimes::Kept);
}

// The first call packs the release and later calls return the same object. Its bytes are read into
// memory because both scratch directories are removed when the lambda returns.
const PlantedRelease& ReleaseForPlanting() {
    static const PlantedRelease release = [] {
        PlantedRelease made;
        // Sizes pair with the member names by position, and MakeMembers throws if there are fewer
        // sizes than names.
        made.sizes = {300, 20000, 9, 9, 9, 9, 0, 1, 2, 3, 4, 5};
        ScratchDir source, packed;
        made.members = MakeMembers(source, made.sizes);
        EXPECT_EQ(Pack(source.path(), packed.file("release")), 0);
        made.bytes = packed.read("release");
        return made;
    }();
    return release;
}

void PlaceNewInstallation(const Neighbourhood& place) {
    // The release needs its execute bits, because RunPlanted starts this very file by its path.
    PlaceFile(place.in("ZV-1057B.EXE"), ReleaseForPlanting().bytes, 0755);
    PlaceFile(place.in("NODELIST.AUT"), "the old nodelist\r\n");
    PlaceFile(place.in("DATABASE.DAT"), "the old user database");
    PlaceFile(place.in("ZVNODEL.DAT"), support::Pattern(3000, 7));
    PlaceFile(place.in("MY-NOTES.TXT"), "the user's own file\r\n");
}

void PlaceOldInstallation(const Neighbourhood& place) {
    PlaceNewInstallation(place);
    PlaceFile(place.in("ZV.EXE"), ReadFile(ZV_STANDIN_MAIN), 0755);
    PlaceFile(place.in("ZELVANE.PRM"), "Zelvane 1.31\r\n");
    PlaceFile(place.in("NODE1.DSI"), "node 1\r\n");
    PlaceFile(place.in("ZVMAILER.EXE"), "the old mailer");
    PlaceFile(place.in("ZVEDIT.OVR"), "the old editor's overlay");
    // The hex escape ends at the dot, which is no hex digit, so the name holds the single byte
    // 0xFF before its extension.
    PlaceFile(place.in("ZV02\xFF.131"), "the old overlay 2");
    PlaceFile(place.in("ZVHELP.TXT"), "the old help text\r\n");
    PlaceFile(place.in("USERS.DAT"), "the old users");
    PlaceFile(place.in("DATABASE.IX"), "the old index");
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

Outcome RunPlanted(const Neighbourhood& place, const std::string& answers, int seconds) {
    support::Limits limits;
    limits.seconds = seconds;
    // The variables are changed in the child alone. ZV_DOSBIN stands first in PATH, so its
    // programs win over others of the same name in the inherited directories.
    return support::RunIn(place.dir(), {place.in("ZV-1057B.EXE")}, answers,
                          {{"COMSPEC", ZV_COMMAND}, {"PATH", std::string(ZV_DOSBIN) + ":" + getenv("PATH")}},
                          limits);
}

// The byte order of SortedNames is kept, which MembersProblem relies on for its choice: of
// Name.ext and name.ext, the one with the capital comes first. Directories and links are listed
// too.
std::vector<std::string> SpellingsOf(const Neighbourhood& place, const std::string& name) {
    std::vector<std::string> spellings;
    for (const std::string& entry : support::SortedNames(place.dir()))
        if (SameIgnoringCase(entry, name)) spellings.push_back(entry);
    return spellings;
}

std::string MembersProblem(const Neighbourhood& place) {
    for (const auto& [name, bytes] : ReleaseForPlanting().members) {
        std::vector<std::string> spellings = SpellingsOf(place, name);
        std::string resolved;
        if (std::find(spellings.begin(), spellings.end(), name) != spellings.end() && !IsDirectory(place.in(name)))
            resolved = name;
        // This is the fallback when the exact name is absent or a directory. The first spelling
        // that is no directory fills resolved, and the test for empty keeps later ones from
        // replacing it.
        for (const std::string& spelling : spellings)
            if (resolved.empty() && !IsDirectory(place.in(spelling))) resolved = spelling;
        const std::string shown = support::Shown(name);
        if (resolved.empty()) return shown + " is missing";
        struct stat status;
        // With lstat a symbolic link fails here even if its target holds the right bytes. The type
        // is checked before ReadFile below, since opening a named pipe for reading could block the
        // test.
        if (lstat(place.in(resolved).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return shown + " is no regular file (" + support::Shown(resolved) + ")";
        // A second name would mean that the member shares its data with another entry, such as a
        // hard link planted before the run.
        if (status.st_nlink != 1) return shown + " has " + std::to_string(status.st_nlink) + " names";
        if (ReadFile(place.in(resolved)) != bytes) return shown + " does not hold the member's bytes";
    }
    return "";
}

// symlink and link take the existing side first and the new name second, the reverse of these
// helpers' parameters.
bool MakeSymlink(const std::string& at, const std::string& target) { return symlink(target.c_str(), at.c_str()) == 0; }
bool MakeHardLink(const std::string& at, const std::string& existing) {
    return link(existing.c_str(), at.c_str()) == 0;
}
bool MakePipe(const std::string& at) { return mkfifo(at.c_str(), 0644) == 0; }
bool MakeSocket(const std::string& at) { return mknod(at.c_str(), S_IFSOCK | 0644, 0) == 0; }
bool MakeDevice(const std::string& at) { return mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }

bool SetDosAttribute(const std::string& path, const std::string& value) {
    // The length leaves out the terminating null, so the attribute holds just the characters of
    // value. Flags of 0 create the attribute or replace it.
    return setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
}

std::string WholeArchiveHolding(const std::string& bytes) {
    fake::ZipImage image = fake::BuildZip({{"EARLIER.DAT", fake::Bytes(bytes.begin(), bytes.end())}});
    return std::string(image.bytes.begin(), image.bytes.end());
}

}  // namespace host
