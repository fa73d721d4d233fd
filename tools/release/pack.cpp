// Making a release: the installer, a seeded fill up to the table, the
// scrambled table and the scrambled members, written under a temporary
// name and renamed only once it is complete.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/release/commands.h"
#include "tools/release/crc.h"
#include "tools/release/files.h"
#include "tools/release/layout.h"
#include "tools/release/output.h"
#include "tools/release/pack_signing.h"
#include "tools/release/program.h"
#include "tools/release/progress.h"
#include "tools/release/quote.h"
#include "tools/release/signature.h"
#include "tools/release/streams.h"
#include "tools/release/transfer.h"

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
// plain, so such a key byte is drawn again. So is the first byte of a fill
// that spells the signature's magic where a signature stands, after the
// keys: an unsigned release must never be listed as signed.
Header AssembleHeader(const std::vector<uint8_t>& installer, uint64_t seed) {
    Header header{};
    std::copy(installer.begin(), installer.end(), header.begin());
    Fill fill(seed);
    for (size_t i = installer.size(); i < size_t(kTableOffset); ++i) header[i] = fill.NextByte();
    for (int n = 1; n <= kMemberCount; ++n)
        while (header[kMemberKeyBase + n] == 0) header[kMemberKeyBase + n] = fill.NextByte();
    if (installer.size() <= size_t(kSignatureOffset))
        while (ReadSignatureBlock(header).present) header[kSignatureOffset] = fill.NextByte();
    return header;
}

std::vector<uint8_t> ReadInstaller(const std::string& path, FileId* id) {
    std::string what = "installer " + ShowPath(path);
    File file = OpenForReading(path, what);
    *id = IdOf(file, "the " + what);
    int64_t size = SizeOf(file, what);
    if (size == 0) throw Failure(what + " is empty");
    if (size > kProgramLimit)
        throw Failure(what + " is " + std::to_string(size) + " bytes, more than the " +
                      std::to_string(kProgramLimit) + " that fit in front of the keys");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (ReadAt(file, 0, bytes.data(), bytes.size(), what) != bytes.size())
        throw Failure(what + " changed while being read");
    std::string fault = ProgramFault(bytes.data(), bytes.size(), size);
    if (!fault.empty()) throw Failure(what + " " + fault);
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
        member.what = "member " + std::to_string(n) + " " + ShowFile(path);
        member.file = OpenForReading(path, member.what);
        member.size = SizeOf(member.file, member.what);
    }
    if (!missing.empty()) throw Failure("directory " + ShowPath(dir) + " lacks " + missing);
    return members;
}

// The free-space rule of a new installation asks for the release's size
// plus kSpaceMargin, and no drive reports more free bytes than a signed
// 32-bit number holds. Beyond that only the space of replaced files helps.
void WarnWhenNoNewInstallationFits(const std::string& out, int64_t size) {
    int64_t shortfall = size + kSpaceMargin - int64_t(kReleaseLimit);
    if (shortfall <= 0) return;
    std::string n = std::to_string(shortfall);
    Complain("warning: " + ShowPath(out) + " has " + std::to_string(size) +
             " bytes: a new installation needs " + n +
             " bytes of free space more than any drive reports; only an upgrade that replaces " +
             n + " or more bytes can install it");
}

// Copies one member behind the others, scrambled with its key; the CRC-32
// is of the plain bytes, as the member will be installed.
uint32_t CopyScrambled(const Member& member, uint8_t key, const TemporaryOutput& out, int64_t offset,
                       Progress& progress) {
    Copied copied = CopyWithKey(Place{member.file, 0, member.what}, Place{out.file(), offset, out.what()},
                                member.size, key, progress);
    if (copied.count != member.size || SizeOf(member.file, member.what) != member.size)
        throw Failure(member.what + " changed while being read");
    return copied.crc;
}

}  // namespace

int Pack(const PackOptions& options) {
    // The output is looked at first, so that a path that must not be
    // written is refused before anything is read.
    std::string target = CheckOutput(options.out, ShowPath(options.out), {});
    PackSigning signing(options);
    std::string installerPath = options.installer.empty() ? DefaultInstaller() : options.installer;
    std::vector<FileId> inputs(1);
    std::vector<uint8_t> installer = ReadInstaller(installerPath, &inputs[0]);
    signing.CheckInstaller("installer " + ShowPath(installerPath), installer.size());
    signing.AddInputs(inputs);
    std::vector<Member> members = OpenMembers(options.dir);

    Table table;
    int64_t end = kHeaderSize;
    int largest = 1;
    for (int n = 1; n <= kMemberCount; ++n) {
        table.offset[n - 1] = int32_t(end);
        table.length[n - 1] = int32_t(members[n - 1].size);
        end += members[n - 1].size;
        if (members[n - 1].size > members[largest - 1].size) largest = n;
    }
    if (end > kReleaseLimit)
        throw Failure("the release would have " + std::to_string(end) + " bytes, more than the " +
                      std::to_string(kReleaseLimit) + " its 32-bit fields describe; the largest is " +
                      members[largest - 1].what + " with " +
                      std::to_string(members[largest - 1].size) + " bytes");
    table.totalLength = int32_t(end);
    table.programSize = int32_t(installer.size());

    for (const Member& member : members) inputs.push_back(IdOf(member.file, member.what));
    target = CheckOutput(options.out, ShowPath(options.out), inputs);
    signing.CheckOutputs(inputs, target);

    Header header = AssembleHeader(installer, options.seed);
    TemporaryOutput out(target, ShowPath(options.out));
    // The table is written last, once the CRCs are known; its place is held.
    WriteAll(out.file(), header.data(), header.size(), out.what());
    {
        Progress progress("pack", end - kHeaderSize);
        for (int n = 1; n <= kMemberCount; ++n)
            table.crc[n - 1] = CopyScrambled(members[n - 1], MemberKeyOf(header, n), out,
                                             table.offset[n - 1], progress);
    }
    WriteTable(header, table);
    WriteAt(out.file(), kTableOffset, header.data() + kTableOffset, kTableSize, out.what());
    signing.Sign(out.file(), end, out.what());
    out.Commit();
    signing.WriteMinisig();

    Say(ShowPath(options.out) + ": " + std::to_string(end) + " bytes, installer " +
        std::to_string(installer.size()) + " bytes, seed " + std::to_string(options.seed) +
        signing.Summary() + "\n");
    WarnWhenNoNewInstallationFits(options.out, end);
    return 0;
}
