// extract: the twelve members as the installer would write them, each with
// the release's stamp, so a release can be looked into without running it.
// A member is renamed into place only once it is whole and matches the
// record, so a damaged one never replaces a file that was there.
//
// DIR is held open and every name is made, replaced and removed inside it:
// no link there is followed. A link at a member's name is a file of that
// name like any other, and --force replaces the link itself. Names are
// matched as the installer on Linux matches them, regardless of ASCII
// letter case, and DIR ends with one file per member: under the spelling
// DIR already had for it, so that an installation into DIR would leave the
// same name, or under the release's own spelling where DIR had several.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>

#include "messages/messages.h"
#include "tools/release/commands.h"
#include "tools/release/examine.h"
#include "tools/release/output.h"
#include "tools/release/quote.h"
#include "tools/release/streams.h"
#include "tools/release/target.h"

namespace {

// The stamp in local time, as the installer sets it.
time_t StampTime() {
    struct tm local = {};
    local.tm_year = ReleaseStamp.year - 1900;
    local.tm_mon = ReleaseStamp.month - 1;
    local.tm_mday = ReleaseStamp.day;
    local.tm_hour = ReleaseStamp.hour;
    local.tm_min = ReleaseStamp.minute;
    local.tm_sec = ReleaseStamp.second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

class MemberFiles : public MemberSink {
public:
    MemberFiles(int dirFd, const std::string& dir, const Spellings& spellings)
        : dirFd_(dirFd), dir_(dir), spellings_(spellings) {}

    // The one name member n has in DIR afterwards.
    std::string KeptName(int n) const {
        const std::vector<std::string>& there = spellings_[n - 1];
        return there.size() == 1 ? there[0] : MemberNameOf(n);
    }

    Place Begin(int n) override {
        std::string name = KeptName(n);
        out_.reset(new TemporaryOutput(dirFd_, name, ShowFile(dir_ + "/" + name), 0666));
        return Place{out_->file(), 0, out_->what()};
    }
    void End(int n, bool sound) override {
        if (sound) {
            struct timespec times[2] = {{0, UTIME_OMIT}, {StampTime(), 0}};
            if (::futimens(out_->file().fd(), times) != 0)
                throw SystemFailure("cannot stamp " + out_->what(), errno);
            out_->Commit();
            ++written_;
            // The other spellings go, so that only the member's file is left.
            std::string kept = KeptName(n);
            for (const std::string& other : spellings_[n - 1])
                if (other != kept && ::unlinkat(dirFd_, other.c_str(), 0) != 0 && errno != ENOENT)
                    throw SystemFailure("cannot remove " + ShowFile(dir_ + "/" + other), errno);
        }
        out_.reset();
    }
    int written() const { return written_; }

private:
    int dirFd_;
    std::string dir_;
    Spellings spellings_;
    std::unique_ptr<TemporaryOutput> out_;
    int written_ = 0;
};

}  // namespace

int Extract(const std::string& path, const std::string& dir, bool force) {
    Release release = OpenRelease(path);
    if (release.notARelease)
        throw Failure(ShowPath(path) + ": not a release file: " + release.notARelease->text);
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw SystemFailure("cannot create directory " + ShowPath(dir), errno);
    // DIR itself may be a link: the user named it.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw SystemFailure("cannot open directory " + ShowPath(dir), errno);
    File dirFile(fd);

    Spellings spellings = FindSpellings(fd, dir);
    if (std::optional<Fault> refused =
            TargetFault(fd, dir, spellings, IdOf(release.file, "the release"), path, force))
        throw Failure(refused->text);

    MemberFiles files(fd, dir, spellings);
    ExamineOptions options;
    options.needRecord = false;
    options.sink = &files;
    options.verb = "extract";
    Verdict verdict = Examine(release, options);
    for (const Fault& fault : verdict.faults) Complain(ShowPath(path) + ": " + fault.text);
    if (!verdict.faults.empty()) return 1;
    Say(ShowPath(path) + ": " + std::to_string(files.written()) + " members written to " +
        ShowPath(dir) +
        (release.table.hasRecord ? ", each matching its CRC-32\n" : ", no record to check them\n"));
    return 0;
}
