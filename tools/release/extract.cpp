// extract: the twelve members as the installer would write them, each with
// the release's stamp, so a release can be looked into without running it.
// A member is renamed into place only once it is whole and matches the
// record, so a damaged one never replaces a file that was there.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#include "messages/messages.h"
#include "tools/release/commands.h"
#include "tools/release/examine.h"
#include "tools/release/output.h"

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
    MemberFiles(const std::string& dir, const std::vector<FileId>& inputs)
        : dir_(dir), inputs_(inputs) {}

    void Begin(int n) override {
        std::string what = ShowName(dir_ + "/" + MemberNameOf(n));
        out_.reset(new TemporaryOutput(CheckOutput(dir_ + "/" + MemberNameOf(n), what, inputs_),
                                       what, 0666));
    }
    void Data(const uint8_t* bytes, size_t size) override {
        WriteAll(out_->file(), bytes, size, out_->what());
    }
    void End(int, bool sound) override {
        if (sound) {
            struct timespec times[2] = {{0, UTIME_OMIT}, {StampTime(), 0}};
            if (::futimens(out_->file().fd(), times) != 0)
                throw Failure("cannot stamp " + out_->what() + ": " + SystemError());
            out_->Commit();
            ++written_;
        }
        out_.reset();
    }
    int written() const { return written_; }

private:
    std::string dir_;
    std::vector<FileId> inputs_;
    std::unique_ptr<TemporaryOutput> out_;
    int written_ = 0;
};

}  // namespace

int Extract(const std::string& path, const std::string& dir, bool force) {
    Release release = OpenRelease(path);
    if (!release.notARelease.empty())
        throw Failure(path + ": not a release file: " + release.notARelease);
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw Failure("cannot create directory " + dir + ": " + SystemError());

    // Every output is checked before the first is written, so a refusal
    // leaves the directory as it was.
    std::vector<FileId> inputs{IdOf(release.file, "the release " + path)};
    std::string present;
    for (int n = 1; n <= kMemberCount; ++n) {
        std::string name = dir + "/" + MemberNameOf(n);
        CheckOutput(name, ShowName(name), inputs);
        struct stat st;
        if (!force && ::lstat(name.c_str(), &st) == 0)
            present += (present.empty() ? "" : ", ") + ShowName(MemberNameOf(n));
    }
    if (!present.empty())
        throw Failure(dir + " already holds " + present + "; give --force to replace them");

    MemberFiles files(dir, inputs);
    ExamineOptions options;
    options.needRecord = false;
    options.sink = &files;
    options.verb = "extract";
    Verdict verdict = Examine(release, options);
    for (const std::string& fault : verdict.faults) Complain(path + ": " + fault);
    if (!verdict.faults.empty()) return 1;
    std::printf("%s: %d members written to %s%s\n", path.c_str(), files.written(), dir.c_str(),
                release.table.hasRecord ? ", each matching its CRC-32" : ", no record to check them");
    return 0;
}
