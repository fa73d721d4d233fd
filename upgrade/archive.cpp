// The check that a backup archive is a whole ZIP archive: its end record,
// found in one read of the file's tail, and the central directory it names.
#include "upgrade/archive.h"

#include "platform/dos_format.h"
#include "platform/platform.h"
#include "platform/sizes.h"

// The ZIP records as far as the check reads them.
const uint32_t kEndSignature = 0x06054B50;        // "PK" 5 6
const uint32_t kDirectorySignature = 0x02014B50;  // "PK" 1 2
const int16_t kSignatureSize = 4;
const int16_t kEndRecordSize = 22;
const int16_t kEndEntries = 10;        // entries in the whole directory, 16 bits
const int16_t kEndDirectorySize = 12;  // 32 bits
const int16_t kEndDirectoryStart = 16; // offset from the start of the file, 32 bits
const int16_t kEndCommentLength = 20;  // 16 bits
const uint32_t kDirectoryEntryMin = 46;

// The directory that the end record at recordStart names.
static ArchiveVerdict CheckDirectory(Handle handle, const uint8_t* record, uint32_t recordStart) {
    uint32_t directorySize = LittleEndian32(record + kEndDirectorySize);
    uint32_t directoryStart = LittleEndian32(record + kEndDirectoryStart);
    if (LittleEndian16(record + kEndEntries) == 0) return ArchiveNoEntries;
    if (directorySize < kDirectoryEntryMin) return ArchiveDirectoryTooSmall;
    // Tested before the subtraction below, which would wrap.
    if (directorySize > recordStart) return ArchiveDirectoryTooLarge;
    if (directoryStart != recordStart - directorySize) return ArchiveDirectoryNotAdjacent;
    SeekHandle(handle, static_cast<int32_t>(directoryStart));
    uint8_t signature[kSignatureSize];
    if (ReadHandle(handle, kSignatureSize, signature) != kSignatureSize) return ArchiveReadFailed;
    return LittleEndian32(signature) == kDirectorySignature ? ArchiveWhole : ArchiveNoDirectorySignature;
}

// The end record is the one nearest the end whose comment runs exactly to
// the end of the file; a comment longer than the tail read leaves none.
static ArchiveVerdict CheckOpenArchive(Handle handle, int32_t size) {
    int16_t length = size < kArchiveTailMax ? static_cast<int16_t>(size) : kArchiveTailMax;
    uint32_t tailStart = static_cast<uint32_t>(size) - static_cast<uint32_t>(length);
    uint8_t tail[kArchiveTailMax];
    SeekHandle(handle, static_cast<int32_t>(tailStart));
    if (ReadHandle(handle, length, tail) != length) return ArchiveReadFailed;
    ArchiveVerdict verdict = ArchiveNoEndRecord;
    for (int16_t at = static_cast<int16_t>(length - kEndRecordSize); at >= 0; --at) {
        const uint8_t* record = tail + at;
        if (LittleEndian32(record) != kEndSignature) continue;
        if (LittleEndian16(record + kEndCommentLength) == static_cast<uint32_t>(length - kEndRecordSize - at))
            return CheckDirectory(handle, record, tailStart + static_cast<uint32_t>(at));
        verdict = ArchiveCommentNotAtEnd;
    }
    return verdict;
}

ArchiveVerdict CheckArchive(const char* name) {
    int32_t size;
    if (!FindFile(name, &size)) return ArchiveMissing;
    if (size < kEndRecordSize) return ArchiveTooShort;
    Handle handle = OpenHandle(name);
    if (handle < 0) return ArchiveReadFailed;
    ArchiveVerdict verdict = CheckOpenArchive(handle, size);
    CloseHandle(handle);
    return verdict;
}
