// Whether an archive that PKZIP has left is whole, and if not, why.
#ifndef ZV_UPGRADE_ARCHIVE_H
#define ZV_UPGRADE_ARCHIVE_H

// What the check found: a whole archive, or the rule that refused it, in
// the order the check applies them. An archiver that died half way leaves
// a file without its end record, which must not count as a backup.
enum ArchiveVerdict {
    ArchiveWhole,
    ArchiveMissing,               // no ordinary file of that name
    ArchiveTooShort,              // shorter than an end record
    ArchiveNoEndRecord,           // no end record signature in the tail read
    ArchiveCommentNotAtEnd,       // end records, but none whose comment ends the file
    ArchiveNoEntries,             // the record counts no entries
    ArchiveDirectoryTooSmall,     // the directory is smaller than one entry
    ArchiveDirectoryTooLarge,     // larger than the file before the record
    ArchiveDirectoryNotAdjacent,  // it does not end where the record starts
    ArchiveNoDirectorySignature,  // no directory entry where it starts
    ArchiveReadFailed,            // the file cannot be opened, or a read came short
};

// ArchiveWhole when name is a file whose ZIP end record lies at its very
// end and names a central directory of at least one entry that ends where
// the record starts. Only reads; changes nothing.
ArchiveVerdict CheckArchive(const char* name);

#endif
