// The start-up check of a release against the producer's record in its
// table: the record itself, then every member's CRC-32.
#ifndef ZV_INSTALLER_CHECK_H
#define ZV_INSTALLER_CHECK_H

#include "platform/platform.h"

// What the check found: the record's state as docs/release-format.md lists
// them, or the member that did not match. The first two install; every
// other verdict refuses the release.
enum RecordVerdict {
    RecordMatches,            // a record, and every member matches it
    RecordAbsent,             // no record: another producer's table, nothing to check
    RecordMagicDamaged,       // version 3 without the magic, its table CRC holding with it
    RecordTableCrcDiffers,    // the magic and version 3, and a table CRC that does not hold
    RecordOlderWithTableCrc,  // the magic and version 1 or 2 with a CRC at +64
    RecordVersionUnknown,     // the magic and any other version
    RecordMemberUnreadable,   // a member that cannot be read whole
    RecordMemberDiffers,      // a member whose CRC-32 is not the recorded one
};

struct RecordCheck {
    RecordVerdict verdict;
    int16_t member;  // for the two member verdicts, the first that failed; else 0
};

inline bool RecordAccepts(RecordCheck check) { return check.verdict <= RecordAbsent; }

// A table without a record passes without a request; one with a record is
// judged, then every member is read once, up to the first that fails.
// Runs on the plain table of a release whose layout is valid.
RecordCheck CheckRecord(Handle release);

#endif
