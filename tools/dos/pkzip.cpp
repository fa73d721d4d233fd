// PKZIP as a DOS stand-in: "PKZIP ARCHIVE SPEC..." expands each file
// specification with the DOS directory search (attribute 20h, so DOS itself
// matches the wildcards and leaves hidden and system files out) and writes
// a new ZIP archive of stored members with their CRC-32 and DOS stamps.
//
// The archive is written under a temporary name and takes its own name
// only once it is whole: a full disk or a break leaves no archive at all
// rather than one cut short, which a backup would take for a good one.
#include "tools/dos/standin.h"

// PKZIP's status for a run that found nothing to archive, for a command
// line it cannot use, for an archive it could not create or finish, and
// for a break by the user.
const int kNothingToDo = 12;
const int kDiskFull = 14;
const int kCannotWrite = 15;
const int kBadArguments = 16;
const int kBroken = 255;
const int16_t kMostEntries = 200;

// In the current directory, as the archive's own name may not be.
const char TemporaryName[] = "PKZIP$$$.TMP";

extern "C" {
void CatchBreaks();
extern volatile uint8_t BreakRaised;
}

static Handle Out = -1;  // the temporary archive while it is written

struct Entry {
    char name[13];
    uint8_t attribute;
    uint16_t date, time;
    uint32_t crc, size, offset;
};

static Entry Entries[kMostEntries];
static int16_t EntryCount;
static uint32_t CrcTable[256];

static void MakeCrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        CrcTable[n] = c;
    }
}

static uint32_t UpdateCrc(uint32_t crc, const uint8_t* bytes, int16_t count) {
    for (int16_t i = 0; i < count; ++i) crc = CrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Little-endian fields of the ZIP records, appended to a record buffer.
static uint8_t* Put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    return at + 2;
}

static uint8_t* Put32(uint8_t* at, uint32_t value) { return Put16(Put16(at, value), value >> 16); }

static int16_t NameLength(const char* name) {
    int16_t length = 0;
    while (name[length] != 0) ++length;
    return length;
}

static uint8_t* PutName(uint8_t* at, const char* name) {
    for (int16_t i = 0; name[i] != 0; ++i) *at++ = static_cast<uint8_t>(name[i]);
    return at;
}

// Version 1.0 needed, no flags, method 0 (stored).
static uint8_t* PutCommon(uint8_t* at, const Entry& entry) {
    at = Put16(at, 10);
    at = Put16(at, 0);
    at = Put16(at, 0);
    at = Put16(at, entry.time);
    at = Put16(at, entry.date);
    at = Put32(at, entry.crc);
    at = Put32(at, entry.size);
    at = Put32(at, entry.size);
    at = Put16(at, static_cast<uint32_t>(NameLength(entry.name)));
    return Put16(at, 0);
}

static void Say(const char* before, const char* what) {
    char line[kWordMax + 40];
    Append(Append(line, before), what);
    WriteLine(line);
}

// Closes and removes the unfinished archive; the archive's own name is
// never touched.
[[noreturn]] static void GiveUp(int code, const char* why) {
    if (Out >= 0) CloseHandle(Out);
    DeleteQuietly(TemporaryName);
    Say(why, "no archive written");
    ExitProgram(static_cast<int16_t>(code));
}

// DOS looks for Ctrl-C at console requests: this status request after
// every write, and every line the program shows. The handler raises the
// flag, and the next write gives the archive up.
static void PollBreak() {
    Registers r;
    r.ax = 0x0B00;
    Int21(&r);
    if (BreakRaised != 0) GiveUp(kBroken, "Interrupted: ");
}

static void Put(int16_t count, const void* bytes) {
    if (WriteHandle(Out, count, bytes) != count) GiveUp(kDiskFull, "Disk full: ");
    PollBreak();
}

static bool Listed(const char* name) {
    for (int16_t i = 0; i < EntryCount; ++i)
        if (SameIgnoringCase(Entries[i].name, name)) return true;
    return false;
}

// The names a specification matches, in directory order, each once.
static void Expand(const char* spec, const char* archive) {
    SearchRecord found;
    bool any = false;
    for (bool more = FindFirst(spec, kAttributeArchive, &found); more; more = FindNext(&found)) {
        any = true;
        if (SameIgnoringCase(found.name, archive) || SameIgnoringCase(found.name, TemporaryName) ||
            Listed(found.name) || EntryCount == kMostEntries)
            continue;
        Entry& entry = Entries[EntryCount++];
        Append(entry.name, found.name);
        entry.attribute = found.attribute;
    }
    if (!any) Say("Warning! No file matches ", spec);
}

// The local header goes out with the CRC still 0 and is rewritten once the
// data has passed.
static bool Store(Entry& entry, uint32_t* position) {
    Handle in = OpenForReading(entry.name);
    if (in < 0) {
        Say("Warning! Cannot open ", entry.name);
        return false;
    }
    FileStamp(in, &entry.date, &entry.time);
    entry.offset = *position;
    entry.crc = 0;
    entry.size = 0;
    uint8_t header[30 + 13];
    uint8_t* end = PutName(PutCommon(Put32(header, 0x04034B50), entry), entry.name);
    int16_t headerLength = static_cast<int16_t>(end - header);
    Put(headerLength, header);
    uint32_t crc = 0xFFFFFFFFu;
    uint8_t buffer[8192];
    for (;;) {
        int16_t count = ReadHandle(in, sizeof buffer, buffer);
        if (count <= 0) break;
        crc = UpdateCrc(crc, buffer, count);
        Put(count, buffer);
        entry.size += static_cast<uint32_t>(count);
    }
    CloseHandle(in);
    entry.crc = ~crc;
    PutName(PutCommon(Put32(header, 0x04034B50), entry), entry.name);
    SeekHandle(Out, static_cast<int32_t>(entry.offset));
    Put(headerLength, header);
    *position = entry.offset + static_cast<uint32_t>(headerLength) + entry.size;
    SeekHandle(Out, static_cast<int32_t>(*position));
    Say("  Adding: ", entry.name);
    return true;
}

static void WriteDirectory(uint32_t start, int16_t stored) {
    uint32_t size = 0;
    for (int16_t i = 0; i < EntryCount; ++i) {
        const Entry& entry = Entries[i];
        if (entry.offset == 0xFFFFFFFFu) continue;
        uint8_t record[46 + 13];
        uint8_t* at = Put16(Put32(record, 0x02014B50), 10);  // made by: DOS, 1.0
        at = PutCommon(at, entry);
        at = Put16(at, 0);                                    // comment
        at = Put16(at, 0);                                    // disk
        at = Put16(at, 0);                                    // internal attributes
        at = Put32(at, entry.attribute);                      // DOS attributes
        at = Put32(at, entry.offset);
        at = PutName(at, entry.name);
        int16_t length = static_cast<int16_t>(at - record);
        Put(length, record);
        size += static_cast<uint32_t>(length);
    }
    uint8_t record[22];
    uint8_t* at = Put32(record, 0x06054B50);
    at = Put32(at, 0);
    at = Put16(at, static_cast<uint32_t>(stored));
    at = Put16(at, static_cast<uint32_t>(stored));
    at = Put32(at, size);
    at = Put32(at, start);
    Put16(at, 0);
    Put(sizeof record, record);
}

int main() {
    char archive[kWordMax + 5];
    if (!CommandWord(1, archive)) {
        WriteLine("usage: PKZIP ARCHIVE FILESPEC...");
        return kBadArguments;
    }
    CommandWord(0, archive);
    bool extension = false;
    for (const char* c = archive; *c != 0; ++c) {
        if (*c == '.') extension = true;
        if (*c == '\\' || *c == ':') extension = false;
    }
    if (!extension) Append(archive + NameLength(archive), ".ZIP");

    char spec[kWordMax + 1];
    for (int16_t n = 1; CommandWord(n, spec); ++n) Expand(spec, archive);
    if (EntryCount == 0) {
        WriteLine("Nothing to do!");
        return kNothingToDo;
    }

    CatchBreaks();
    Out = CreateHandle(TemporaryName);
    if (Out < 0) {
        Say("Cannot create ", TemporaryName);
        return kCannotWrite;
    }
    MakeCrcTable();
    uint32_t position = 0;
    int16_t stored = 0;
    for (int16_t i = 0; i < EntryCount; ++i) {
        if (Store(Entries[i], &position))
            ++stored;
        else
            Entries[i].offset = 0xFFFFFFFFu;
    }
    WriteDirectory(position, stored);
    CloseHandle(Out);
    Out = -1;

    // A new archive every time, as the installer's backup wants it.
    DeleteQuietly(archive);
    if (!RenameFile(TemporaryName, archive)) {
        DeleteQuietly(TemporaryName);
        Say("Cannot create ", archive);
        return kCannotWrite;
    }
    return 0;
}
