// What the producer finds wrong with a release, or with the directory that
// extract is to write: a code for each kind of fault, which callers and
// tests tell apart, and the line that says it to the user.
#ifndef ZV_TOOLS_RELEASE_FAULT_H
#define ZV_TOOLS_RELEASE_FAULT_H

#include <string>

enum class FaultCode {
    // The file is no release at all.
    ShorterThanTheHeader,      // too short for the 28,256-byte header
    NoRecordAndNoFit,          // no producer's record, and a table that does not fit the file
    // The table, which the installer refuses before it reads a member.
    TotalLengthNotTheSize,     // TotalLength is not the file's size
    MemberOutsideTheFile,      // a member's bytes lie outside the member area
    RecordMagicDamaged,        // a version 3 record whose magic alone differs
    RecordVersionUnknown,      // the magic, and a version the producer never wrote
    TableCrcInAnOlderRecord,   // a version 1 or 2 record that holds a table CRC-32
    TableCrcDiffers,           // the table's bytes do not give the recorded CRC-32
    NoRecord,                  // nothing to check member data against, where verify needs it
    // The installer in front of the table.
    ProgramSizeOutOfRange,     // the record gives it no size from 1 to kProgramLimit
    NotAProgram,               // no MZ or ELF program, or one whose loaded part runs past its bytes
    // A member's data.
    MemberCutShort,            // the release ends inside the member
    MemberCrcDiffers,          // its plain bytes do not give the recorded CRC-32
    // The member against the file of its name in DIR (verify).
    NotInDir,
    UnreadableInDir,
    LengthDiffersFromDir,
    DiffersFromDir,
    // What extract finds at a member's name in DIR before writing.
    EntryNotAFile,             // neither a regular file nor a link
    EntryIsTheRelease,         // the release itself, which it would overwrite while reading
    MembersAlreadyThere,       // member files, which only --force replaces
};

struct Fault {
    FaultCode code;
    std::string text;
};

#endif
