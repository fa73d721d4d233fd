// The entries of DIR that extract would replace, found and judged without
// following a link: a link at a member's name is a file of that name.
#include "tools/release/target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/dos_format.h"
#include "tools/release/layout.h"
#include "tools/release/quote.h"

namespace {

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

}  // namespace

Spellings FindSpellings(int dirFd, const std::string& dir) {
    Spellings spellings;
    // Opening "." through dirFd gives the listing a descriptor and read position of its own.
    // fdopendir takes that descriptor over and closedir closes it, so dirFd stays open for the
    // caller.
    int listingFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listingFd < 0 ? nullptr : ::fdopendir(listingFd);
    if (!listing) {
        // errno is saved first because close may change it before the message is built.
        int error = errno;
        if (listingFd >= 0) ::close(listingFd);
        throw SystemFailure("cannot read directory " + ShowPath(dir), error);
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
    while (const dirent* entry = ::readdir(listing))
        for (int n = 1; n <= kMemberCount; ++n)
            if (SameIgnoringAsciiCase(entry->d_name, MemberNameOf(n)))
                spellings[n - 1].push_back(entry->d_name);
    return spellings;
}

// An entry of the wrong type or the release itself is refused even with force. Names already
// present are only gathered on the way, so that refusal comes after every entry has passed the
// other two tests and can list them all.
std::optional<Fault> TargetFault(int dirFd, const std::string& dir, const Spellings& spellings,
                                 const FileId& release, const std::string& releasePath, bool force) {
    std::string present;
    for (int n = 1; n <= kMemberCount; ++n)
        for (const std::string& name : spellings[n - 1]) {
            std::string shown = ShowFile(dir + "/" + name);
            struct stat st;
            // An entry that has vanished since FindSpellings listed it ends up here too, as a
            // thrown failure and not as a Fault.
            if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                throw SystemFailure("cannot write " + shown, errno);
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
                return Fault{FaultCode::EntryNotAFile,
                             shown + " is " + KindOf(st.st_mode) + ", not a regular file; it is left as it is"};
            // Device and inode together identify a file, so a hard link to the release under a
            // member's name is recognised whatever it is called. Either number alone could match
            // an unrelated file.
            if (S_ISREG(st.st_mode) && uint64_t(st.st_dev) == release.device &&
                uint64_t(st.st_ino) == release.inode)
                return Fault{FaultCode::EntryIsTheRelease,
                             shown + " is the same file as the release " + ShowPath(releasePath) +
                                 "; it would be overwritten while being read"};
            present += (present.empty() ? "" : ", ") + ShowName(name);
        }
    if (!force && !present.empty())
        return Fault{FaultCode::MembersAlreadyThere,
                     ShowPath(dir) + " already holds " + present + "; give --force to replace them"};
    return std::nullopt;
}
