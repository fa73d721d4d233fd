#include "tools/release/examine.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "tools/release/crc.h"
#include "tools/release/program.h"
#include "tools/release/progress.h"
#include "tools/release/quote.h"
#include "tools/release/transfer.h"

namespace {

// The file in DIR that member n is compared with, read through a window
// of its own alongside the member.
struct Comparison {
    File file;
    std::string path;
    int64_t size = 0;
    std::unique_ptr<MappedReader> reader;
    const uint8_t* stretch = nullptr;
    size_t left = 0;
    int64_t differsAt = -1;

    // `piece` holds the member's plain bytes from `at` on; the file is read
    // in step. Past the file's end the lengths differ, which is the fault.
    void Compare(const uint8_t* piece, size_t size, int64_t at) {
        for (size_t i = 0; i < size && differsAt < 0;) {
            if (left == 0 && !(stretch = reader->Next(&left))) return;
            size_t n = std::min(left, size - i);
            if (std::memcmp(piece + i, stretch, n) != 0)
                for (size_t j = 0; j < n; ++j)
                    if (piece[i + j] != stretch[j]) {
                        differsAt = at + int64_t(i + j);
                        break;
                    }
            stretch += n;
            left -= n;
            i += n;
        }
    }
};

// The CRC-32 of a stretch of the file as it lies, taken on a thread of its
// own; an empty stretch starts no thread.
class SecondHalf {
public:
    SecondHalf(const File& file, int64_t offset, int64_t length, const std::string& what) {
        if (length <= 0) return;
        thread_.reset(new Alongside([this, &file, offset, length, what] {
            MappedReader reader(file, offset, length, what);
            size_t got;
            while (const uint8_t* stretch = reader.Next(&got)) crc_ = Crc32(crc_, stretch, got);
        }));
    }
    uint32_t Crc() {
        if (thread_) thread_->Join();
        return crc_;
    }

private:
    uint32_t crc_ = 0;
    std::unique_ptr<Alongside> thread_;
};

// Opens the file in `dir` that member n is compared with; a file that is
// absent or unreadable is a fault, and `other` is left without a reader.
void OpenComparison(Comparison& other, const std::string& dir, int n, int64_t length,
                    const std::string& label, Verdict& verdict) {
    other.path = FindInDirectory(dir, MemberNameOf(n));
    if (other.path.empty()) {
        verdict.faults.push_back({FaultCode::NotInDir, label + ": not found in " + ShowPath(dir)});
    } else {
        try {
            other.file = OpenForReading(other.path, ShowFile(other.path));
            other.size = SizeOf(other.file, ShowFile(other.path));
            other.reader.reset(new MappedReader(other.file, 0, std::min(other.size, length),
                                                ShowFile(other.path)));
        } catch (const Failure& failure) {
            verdict.faults.push_back({FaultCode::UnreadableInDir, label + ": " + failure.what()});
        }
    }
}

// Member n, which lies inside the file: its data read once, checked
// against the record and compared, handed to the sink.
void ExamineMember(const Release& release, int n, const ExamineOptions& options, Progress& progress,
                   uint8_t* buffer, Verdict& verdict) {
    const Table& table = release.table;
    std::string label = MemberLabel(n);
    Comparison other;
    if (!options.dir.empty()) OpenComparison(other, options.dir, n, table.length[n - 1], label, verdict);

    int64_t length = table.length[n - 1];
    uint8_t key = MemberKeyOf(release.header, n);
    const Place place{release.file, table.offset[n - 1], ShowPath(release.path)};
    uint32_t crc = 0;
    int64_t done = 0;
    if (options.sink) {
        // Straight from the release into the member's file, unscrambled on
        // the way; the CRC-32 is of the bytes as they lay.
        Copied copied = CopyWithKey(place, options.sink->Begin(n), length, key, progress);
        crc = Crc32WithKey(copied.crc, key, uint32_t(copied.count));
        done = copied.count;
    } else if (other.reader) {
        // The plain bytes, compared piece by piece.
        MappedReader reader(release.file, place.offset, length, place.what);
        size_t got;
        while (const uint8_t* stretch = reader.Next(&got)) {
            for (size_t at = 0; at < got;) {
                size_t size = std::min(kChunk, got - at);
                XorCopy(buffer, stretch + at, size, key);
                crc = Crc32(crc, buffer, size);
                other.Compare(buffer, size, done);
                at += size;
                done += int64_t(size);
            }
            progress.Advance(int64_t(got));
        }
    } else {
        // The CRC-32 of the scrambled bytes, corrected at the end. Reading
        // the page cache is most of that work, and two cores read it faster
        // than one: the second half of a large member is taken on a thread
        // of its own, and the two CRCs are joined.
        int64_t half = length >= kSplitFrom ? length / 2 : length;
        SecondHalf second(release.file, place.offset + half, length - half, place.what);
        MappedReader reader(release.file, place.offset, half, place.what);
        size_t got;
        while (const uint8_t* stretch = reader.Next(&got)) {
            crc = Crc32(crc, stretch, got);
            done += int64_t(got);
            progress.Advance(int64_t(got));
        }
        if (half < length) {
            crc = uint32_t(crc32_combine(crc, second.Crc(), z_off_t(length - half)));
            done += length - half;
            progress.Advance(length - half);
        }
        crc = Crc32WithKey(crc, key, uint32_t(done));
    }
    bool sound = done == length;
    if (!sound)
        verdict.faults.push_back({FaultCode::MemberCutShort, label + ": the release ended after " +
                                                                 std::to_string(done) + " of its " +
                                                                 std::to_string(length) + " bytes"});
    verdict.read[n - 1] = sound;
    verdict.crc[n - 1] = crc;
    if (sound && table.hasRecord && crc != table.crc[n - 1]) {
        char line[80];
        std::snprintf(line, sizeof line, ": CRC-32 %08x, the record says %08x", unsigned(crc),
                      unsigned(table.crc[n - 1]));
        verdict.faults.push_back({FaultCode::MemberCrcDiffers, label + line});
        sound = false;
    }
    if (other.reader) {
        if (other.size != length)
            verdict.faults.push_back({FaultCode::LengthDiffersFromDir,
                                      label + ": " + std::to_string(length) + " bytes, but " +
                                          ShowFile(other.path) + " has " + std::to_string(other.size)});
        else if (other.differsAt >= 0)
            verdict.faults.push_back({FaultCode::DiffersFromDir, label + ": differs from " + ShowFile(other.path) +
                                                                     " at offset " +
                                                                     std::to_string(other.differsAt)});
    }
    if (options.sink) options.sink->End(n, sound);
}

// The installer in front of the table, as long as the record says, or up
// to where the keys begin where it says nothing (a version 1 record, or
// none). A recorded size below 1 is as wrong as one past the limit.
void ExamineProgram(const Release& release, Verdict& verdict) {
    const Table& table = release.table;
    const bool recorded = table.hasRecord && table.version >= kRecordVersionProgram;
    const int32_t size = recorded ? table.programSize : kProgramLimit;
    if (size < 1 || size > kProgramLimit) {
        verdict.faults.push_back({FaultCode::ProgramSizeOutOfRange, "the record says the program has " +
                                                                        std::to_string(size) + " bytes, not 1 to " +
                                                                        std::to_string(kProgramLimit)});
        return;
    }
    std::string fault = ProgramFault(release.header.data(), size_t(size), size);
    if (!fault.empty()) verdict.faults.push_back({FaultCode::NotAProgram, "the program in front of the table " + fault});
}

}  // namespace

Release OpenRelease(const std::string& path) {
    Release release;
    release.path = path;
    release.file = OpenForReading(path, ShowPath(path));
    release.size = SizeOf(release.file, ShowPath(path));
    if (ReadAt(release.file, 0, release.header.data(), kHeaderSize, ShowPath(path)) != size_t(kHeaderSize)) {
        release.notARelease = Fault{FaultCode::ShorterThanTheHeader,
                                    std::to_string(release.size) + " bytes, shorter than the " +
                                        std::to_string(kHeaderSize) + "-byte header of a release"};
        return release;
    }
    release.table = ReadTable(release.header);
    std::vector<Fault> faults = LayoutFaults(release.table, release.size);
    if (!release.table.hasRecord && !faults.empty())
        release.notARelease =
            Fault{FaultCode::NoRecordAndNoFit, "no producer's record in its table, and " + faults[0].text};
    return release;
}

Verdict Examine(const Release& release, const ExamineOptions& options) {
    Verdict verdict;
    verdict.faults = LayoutFaults(release.table, release.size);
    const Table& table = release.table;
    for (const Fault& fault : RecordFaults(table)) verdict.faults.push_back(fault);
    ExamineProgram(release, verdict);
    if (options.needRecord && !table.hasRecord && !table.magic)
        verdict.faults.push_back(
            {FaultCode::NoRecord, "the table holds no CRC-32 record, so member data cannot be checked"});

    int64_t total = 0;
    for (int n = 1; n <= kMemberCount; ++n)
        if (MemberLiesInside(table, n, release.size)) total += table.length[n - 1];
    Progress progress(options.verb, total);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunk]);

    for (int n = 1; n <= kMemberCount; ++n)
        if (MemberLiesInside(table, n, release.size))
            ExamineMember(release, n, options, progress, buffer.get(), verdict);
    return verdict;
}
