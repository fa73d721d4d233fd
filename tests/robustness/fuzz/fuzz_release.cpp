// libFuzzer target: arbitrary release files (whole, or assembled from a
// fuzzed table, keys and member area) run through the whole installer on
// the fake platform: loading, validation, the dialogue and the extraction
// of all twelve members, with short reads, failed writes and failed
// creates injected as the input says, and the check against the record
// where the table holds one. Besides what ASan and UBSan catch,
// every run is checked against what the release format and the
// installer's rules for damaged members say must happen; a violation
// aborts with the reason.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "platform/platform.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/release_image.h"
#include "tests/fake/zip_image.h"
#include "tests/spec/crc.h"
#include "tests/spec/names.h"
#include "tests/spec/texts.h"

using namespace fake;
using spec::MemberNames;
using spec::OldProgramFiles;

namespace {

[[noreturn]] void Violation(const std::string& what) {
    std::fprintf(stderr, "fuzz_release: %s\n", what.c_str());
    std::fprintf(stderr, "output:\n%s\n", M().output.c_str());
    std::abort();
}

void Require(bool holds, const std::string& what) {
    if (!holds) Violation(what);
}

// An old installation whose interpreter makes every file the backup asks for.
void PlaceOldInstallation() {
    for (const std::string& name : OldProgramFiles) AddFile(name, "old " + name);
    AddFile("ZELVANE.PRM", "Zelvane 1.31\r\n");
    M().child = [](const std::string&, const std::string& command) {
        if (command == "/c ZV EXPORT ZELVANE.AUT") AddFile("ZELVANE.AUT", "exported\r\n");
        if (command.compare(0, 9, "/c PKZIP ") == 0)
            AddFile(command.substr(9, command.find(' ', 9) - 9), SmallZip());
    };
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

void CheckRefusal(const std::string& line) {
    Require(M().exitCode == 200, "exit code after " + line);
    Require(M().output == line + "\r\n", "output of the refusal " + line);
    Require(Changes().empty(), "a change on disk before " + line);
}

void CheckRun(const fuzz::Input& input, int code) {
    const std::string release = M().programPath;
    const std::string releaseKey = Key(release);
    Require(code == 0 || code == 200, "exit code " + std::to_string(code));

    // Every read is of the release: the header once, then chunks. The
    // backup's look at the archive it made is the one other reader.
    std::vector<Request> reads;
    for (const Request& read : Requests(Op::ReadHandle))
        if (read.name != Key("OLD-CFG.ZIP")) reads.push_back(read);
    Require(!reads.empty() && reads[0].amount == spec::kHeaderSize, "the header is read first, in one request");
    for (size_t i = 1; i < reads.size(); ++i) {
        Require(reads[i].name == releaseKey, "a read of another file");
        Require(reads[i].amount >= 0 && reads[i].amount <= spec::kChunkSize,
                "a read request of " + std::to_string(reads[i].amount) + " bytes");
    }

    if (input.file.size() < size_t(spec::kHeaderSize)) return CheckRefusal(spec::ReleaseEmpty);
    int64_t listed =
        input.listedSize >= 0 ? std::min<int64_t>(input.listedSize, INT32_MAX) : int64_t(input.file.size());
    fuzz::Table table = fuzz::ReadTable(input.file);
    if (!fuzz::InstallerAccepts(table, listed)) return CheckRefusal(spec::ReleaseInvalid);
    // A table that may hold the producer's record may be refused for it;
    // what the check must refuse the unit tests show. A run that goes on
    // must install nothing whose CRC-32 differs from the record's.
    const bool magic = spec::TableField(input.file, spec::kRecordMagicField) == spec::kRecordMagicWord;
    const bool recorded = magic || spec::TableField(input.file, spec::kRecordVersionField) == spec::kRecordVersion;
    if (recorded && M().output == spec::ReleaseInvalid + "\r\n") return CheckRefusal(spec::ReleaseInvalid);

    // Each write follows the read of its pass and writes what that read
    // brought, never more.
    const std::vector<Request>& log = M().log;
    size_t firstCreate = log.size();
    const Request* headerRead = nullptr;
    const Request* lastRead = nullptr;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].op == Op::ReadHandle) lastRead = &log[i];
        if (headerRead == nullptr) headerRead = lastRead;
        if (log[i].op == Op::CreateHandle && firstCreate == log.size()) firstCreate = i;
        if (log[i].op != Op::WriteHandle) continue;
        Require(lastRead != nullptr && lastRead != headerRead, "a write with no read of its pass before it");
        Require(log[i].amount == lastRead->result, "a write of " + std::to_string(log[i].amount) +
                                                       " bytes after a read of " +
                                                       std::to_string(lastRead->result));
        lastRead = nullptr;
    }

    // Per member: its passes, whether all of it arrived, and its report.
    size_t at = firstCreate;
    bool allWhole = true;
    for (int n = 1; n <= 12; ++n) {
        const std::string& name = MemberNames[size_t(n - 1)];
        while (at < log.size() && log[at].op != Op::CreateHandle) ++at;
        Require(at < log.size() && log[at].name == name, "member " + std::to_string(n) + " was not created");
        bool whole = log[at].result >= 0;
        int64_t remaining = table.length[n - 1];
        int passes = 0;
        for (++at; at < log.size() && log[at].op != Op::CreateHandle; ++at) {
            if (log[at].op == Op::ReadHandle) {
                int32_t chunk = int32_t(std::min<int64_t>(remaining, spec::kChunkSize));
                Require(log[at].amount == chunk,
                        "pass of member " + std::to_string(n) + " asks the wrong amount");
                remaining -= chunk;
                ++passes;
                if (log[at].result != chunk) whole = false;
            }
            if (log[at].op == Op::WriteHandle && log[at].result != log[at].amount) whole = false;
        }
        Require(remaining == 0 && passes >= 1, "member " + std::to_string(n) + " took the wrong passes");
        bool reported = M().output.find("*** Unable to write " + name + "\r\n") != std::string::npos;
        Require(reported == !whole,
                "member " + std::to_string(n) + (whole ? " reported though whole" : " not reported"));
        if (!whole) {
            allWhole = false;
            continue;
        }
        std::vector<uint8_t> expected(input.file.begin() + table.offset[n - 1],
                                      input.file.begin() + table.offset[n - 1] + table.length[n - 1]);
        for (uint8_t& byte : expected) byte ^= spec::MemberKey(input.file, n);
        File* written = Find(name);
        Require(written != nullptr && written->data == expected,
                "member " + std::to_string(n) + " holds other bytes");
        Require(!magic || spec::ReferenceCrc32(expected) == spec::TableField(input.file, spec::RecordCrcField(n)),
                "member " + std::to_string(n) + " installed against its recorded CRC-32");
        Require(written->date == spec::kStampDate && written->time == spec::kStampTime,
                "member " + std::to_string(n) + " not stamped");
    }

    // Without injected faults a member is damaged only when some of its
    // bytes lie beyond the file's real end; an empty one never is.
    if (!(input.flags & (fuzz::kShortRead | fuzz::kFailedWrite | fuzz::kFailedCreate))) {
        bool inside = true;
        for (int n = 0; n < 12; ++n)
            if (table.length[n] > 0 && table.offset[n] + table.length[n] > int64_t(input.file.size()))
                inside = false;
        Require(inside == allWhole, "wholeness differs from where the members lie");
    }

    bool deletedAfterExtraction = false, renamed = false;
    for (size_t i = firstCreate; i < log.size(); ++i) {
        if (log[i].op == Op::DeleteQuietly) deletedAfterExtraction = true;
        if (log[i].op == Op::RenameFile) renamed = true;
    }
    if (allWhole) {
        Require(code == 0, "a whole installation did not end with 0");
        Require(!Exists(release), "the release file was not removed");
        const std::string& end = spec::Closing;
        Require(M().output.size() >= end.size() &&
                    M().output.compare(M().output.size() - end.size(), end.size(), end) == 0,
                "a whole installation without its closing lines");
    } else {
        Require(code == 200, "an incomplete installation did not end with 200");
        Require(Exists(release), "the release file of an incomplete installation is gone");
        Require(!deletedAfterExtraction && !renamed, "an incomplete installation deleted or renamed files");
        const std::string end = "\r\n" + spec::Incomplete + "\r\n";
        Require(M().output.size() >= end.size() &&
                    M().output.compare(M().output.size() - end.size(), end.size(), end) == 0,
                "an incomplete installation without its closing line");
    }
    Require(StartsWith(M().output, spec::Banner + "\r\n"), "no banner first");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input = fuzz::Decode(data, size);
    Reset();
    File& release = AddFile(M().programPath, Bytes(input.file.begin(), input.file.end()));
    if (input.listedSize >= 0) release.listedSize = input.listedSize;
    M().input = "y\n";
    if (input.flags & fuzz::kUpgrade) {
        PlaceOldInstallation();
        M().input = "1\ny\n";
    }
    const std::string& victim = MemberNames[input.selector % 12];
    // The header read is the first; a short read falls on a later one.
    if (input.flags & fuzz::kShortRead)
        Inject(Op::ReadHandle, 2 + input.selector / 4, input.amount >= 0xF0 ? kHalf : input.amount / 2,
               M().programPath);
    if (input.flags & fuzz::kFailedWrite)
        Inject(Op::WriteHandle, 1 + input.selector / 64, input.amount >= 0xF0 ? -1 : input.amount, victim);
    if (input.flags & fuzz::kFailedCreate)
        Inject(Op::CreateHandle, 0, input.amount & 1 ? kAccessDenied : kPathNotFound,
               MemberNames[(input.selector + 5) % 12]);
    int code = RunInstallerInFake();
    CheckRun(input, code);
    return 0;
}
