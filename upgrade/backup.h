// Phase 1 of an upgrade up to its last confirmation: the export and the
// archives, each checked by looking for the file it should have left.
#ifndef ZV_UPGRADE_BACKUP_H
#define ZV_UPGRADE_BACKUP_H

// Returns once the export and the archives of the level are made or
// waived by the user; otherwise ends the program with exit code 200 and
// the old installation untouched.
void RunBackupPhase(char level);

// Moves an earlier archive of that name aside to the first free name
// STEM.Z01 to STEM.Z99, runs PKZIP through the command interpreter, and
// returns once the archive is a whole ZIP archive or the user chose to go
// on without it. When the earlier archive cannot be moved, PKZIP does not
// run and the user is asked as for a missing archive.
void ArchiveFiles(const char* archiveName, const char* fileSpecs);

// Returns only when the user chose to continue despite the problem.
void AskAbortOrContinue(const char* problem);

#endif
