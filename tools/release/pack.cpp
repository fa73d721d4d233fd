// Making a release: the installer, a seeded fill up to the table, the
// scrambled table and the scrambled members, written under a temporary
// name and renamed only once it is complete.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/release/commands.h"
#include "tools/release/files.h"
#include "tools/release/layout.h"

namespace {

// SplitMix64: small, fully defined here, so a seed gives the same fill on
// every machine and compiler.
class Fill {
public:
    explicit Fill(uint64_t seed) : state_(seed) {}
    uint8_t NextByte() {
        if (left_ == 0) {
            uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word_ = z ^ (z >> 31);
            left_ = 8;
        }
        --left_;
        uint8_t byte = uint8_t(word_);
        word_ >>= 8;
        return byte;
    }

private:
    uint64_t state_;
    uint64_t word_ = 0;
    int left_ = 0;
};

std::string DefaultInstaller() {
    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) throw Failure("cannot find the directory of zv-release; give --installer");
    return DirectoryOf(std::string(self, size_t(length))) + "/zv-install";
}

// The installer, then the fill; a zero member key would leave that member
// plain, so such a key byte is drawn again.
Header AssembleHeader(const std::vector<uint8_t>& installer, uint64_t seed) {
    Header header{};
    std::copy(installer.begin(), installer.end(), header.begin());
    Fill fill(seed);
    for (size_t i = installer.size(); i < size_t(kTableOffset); ++i) header[i] = fill.NextByte();
    for (int n = 1; n <= kMemberCount; ++n)
        while (header[kMemberKeyBase + n] == 0) header[kMemberKeyBase + n] = fill.NextByte();
    return header;
}

std::vector<uint8_t> ReadInstaller(const std::string& path) {
    std::string what = "installer " + path;
    File file = OpenForReading(path, what);
    int64_t size = SizeOf(file, what);
    if (size == 0) throw Failure(what + " is empty");
    if (size > kProgramLimit)
        throw Failure(what + " is " + std::to_string(size) + " bytes, more than the " +
                      std::to_string(kProgramLimit) + " that fit in front of the keys");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (ReadAt(file, 0, bytes.data(), bytes.size(), what) != bytes.size())
        throw Failure(what + " changed while being read");
    return bytes;
}

struct Member {
    std::string what;  // "member n NAME (path)" for messages
    File file;
    int64_t size = 0;
};

// All members are opened before anything is written, so a missing one is
// reported before there is an output file to remove.
std::vector<Member> OpenMembers(const std::string& dir) {
    std::vector<Member> members(kMemberCount);
    std::string missing;
    for (int n = 1; n <= kMemberCount; ++n) {
        std::string name = MemberNameOf(n);
        std::string path = FindInDirectory(dir, name);
        if (path.empty()) {
            missing += (missing.empty() ? "" : ", ") + ShowName(name);
            continue;
        }
        Member& member = members[n - 1];
        member.what = "member " + std::to_string(n) + " " + ShowName(path);
        member.file = OpenForReading(path, member.what);
        member.size = SizeOf(member.file, member.what);
    }
    if (!missing.empty()) throw Failure("directory " + dir + " lacks " + missing);
    return members;
}

// The output under a temporary name in its final directory, so the rename
// never crosses file systems; removed unless Commit is reached.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const std::string& target) : target_(target) {
        std::string base = target.substr(target.rfind('/') + 1);
        path_ = DirectoryOf(target) + "/." + base + ".XXXXXX";
        int fd = ::mkstemp(&path_[0]);
        if (fd < 0) throw Failure("cannot create a file beside " + target + ": " + SystemError());
        file_ = File(fd);
    }
    ~TemporaryOutput() {
        if (!committed_) ::unlink(path_.c_str());
    }
    const File& file() const { return file_; }
    const std::string& what() const { return target_; }

    void Commit() {
        if (::fchmod(file_.fd(), 0755) != 0 || ::fsync(file_.fd()) != 0)
            throw Failure("cannot write " + target_ + ": " + SystemError());
        file_.Close(target_);
        if (::rename(path_.c_str(), target_.c_str()) != 0)
            throw Failure("cannot rename the new release to " + target_ + ": " + SystemError());
        committed_ = true;
    }

private:
    std::string target_;
    std::string path_;
    File file_;
    bool committed_ = false;
};

// Copies one member behind the others, scrambled with its key; the CRC-32
// is of the plain bytes, as the member will be installed.
uint32_t CopyScrambled(Member& member, uint8_t key, const TemporaryOutput& out,
                       std::vector<uint8_t>& chunk) {
    uLong crc = crc32(0L, Z_NULL, 0);
    int64_t done = 0;
    while (size_t got = ReadAt(member.file, done, chunk.data(), chunk.size(), member.what)) {
        crc = crc32(crc, chunk.data(), uInt(got));
        for (size_t i = 0; i < got; ++i) chunk[i] ^= key;
        WriteAll(out.file(), chunk.data(), got, out.what());
        done += int64_t(got);
        if (done > member.size) break;
    }
    if (done != member.size) throw Failure(member.what + " changed while being read");
    return uint32_t(crc);
}

}  // namespace

int Pack(const PackOptions& options) {
    std::vector<uint8_t> installer =
        ReadInstaller(options.installer.empty() ? DefaultInstaller() : options.installer);
    std::vector<Member> members = OpenMembers(options.dir);

    Table table;
    int64_t end = kHeaderSize;
    for (int n = 1; n <= kMemberCount; ++n) {
        const Member& member = members[n - 1];
        if (member.size > kReleaseLimit - end)
            throw Failure("the release would exceed " + std::to_string(kReleaseLimit) +
                          " bytes, the most its 32-bit fields describe (at " + member.what + ")");
        table.offset[n - 1] = int32_t(end);
        table.length[n - 1] = int32_t(member.size);
        end += member.size;
    }
    table.totalLength = int32_t(end);

    Header header = AssembleHeader(installer, options.seed);
    TemporaryOutput out(options.out);
    // The table is written last, once the CRCs are known; its place is held.
    WriteAll(out.file(), header.data(), header.size(), out.what());
    std::vector<uint8_t> chunk(kChunk);
    for (int n = 1; n <= kMemberCount; ++n)
        table.crc[n - 1] = CopyScrambled(members[n - 1], MemberKeyOf(header, n), out, chunk);
    WriteTable(header, table);
    WriteAt(out.file(), kTableOffset, header.data() + kTableOffset, kTableSize, out.what());
    out.Commit();

    std::printf("%s: %lld bytes, installer %zu bytes, seed %llu\n", options.out.c_str(),
                static_cast<long long>(end), installer.size(),
                static_cast<unsigned long long>(options.seed));
    return 0;
}
