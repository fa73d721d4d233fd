// Writing a new file safely: the path is checked before any work, the data
// goes to a temporary file beside it, and only the rename of a complete
// file replaces what was there. The temporary file is made and renamed
// inside a directory held open, so no link is followed on the way, and it
// is removed on every failure and on SIGINT, SIGTERM and SIGHUP (see
// signals.h).
#ifndef ZV_TOOLS_RELEASE_OUTPUT_H
#define ZV_TOOLS_RELEASE_OUTPUT_H

#include <string>
#include <vector>

#include "tools/release/files.h"

// Symbolic links followed on the way to an output before it is refused,
// as many as Linux follows in one lookup.
const int kLinksFollowed = 40;

// The file that writing `path` would replace or create, symbolic links
// followed. Refused when that is anything but a regular file or an absent
// name in an existing directory, or when it is the same file as one of
// `inputs`; `what` names the output in messages.
std::string CheckOutput(const std::string& path, const std::string& what,
                        const std::vector<FileId>& inputs);

// Names tried for a temporary file before giving up; each try that finds
// the name taken draws another.
const int kTemporaryAttempts = 100;
// The random part of a temporary name, six letters and digits; a test may
// put a predictable one in its place.
extern std::string (*TemporarySuffix)();
// ".NAME.XXXXXX" for a file NAME, NAME shortened where the whole would be
// longer than a file system's longest name (NAME_MAX).
std::string TemporaryName(const std::string& name, const std::string& suffix);

// A new file beside the one it is to replace, created exclusively (never
// through a link or over anything there) with `mode` less the umask:
// 0777 for a release, which is a program.
class TemporaryOutput {
public:
    // Beside `target` (from CheckOutput).
    TemporaryOutput(const std::string& target, const std::string& what, unsigned mode = 0777);
    // As `name` inside the open directory `dirFd`, which outlives this.
    TemporaryOutput(int dirFd, const std::string& name, const std::string& what, unsigned mode);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const File& file() const { return file_; }
    const std::string& what() const { return what_; }
    // Closes and renames onto the name, replacing whatever entry is there
    // (a link included) and never writing through it. No fsync: a reader
    // never sees a partial file either way, and flushing 2 GiB would cost
    // more than the whole rest of the work.
    void Commit();

private:
    void Create(unsigned mode);

    File dir_;  // the directory, when this opened it
    int dirFd_ = -1;
    std::string name_, what_, temporary_;
    File file_;
    bool committed_ = false;
};

#endif
