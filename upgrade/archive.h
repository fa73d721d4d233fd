// Whether an archive that PKZIP has left is whole.
#ifndef ZV_UPGRADE_ARCHIVE_H
#define ZV_UPGRADE_ARCHIVE_H

// True when name is a file whose ZIP end record lies at its very end and
// names a central directory of at least one entry that ends where the
// record starts. An archiver that died half way leaves a file without that
// record, which must not count as a backup. Only reads; changes nothing.
bool ArchiveIsWhole(const char* name);

#endif
