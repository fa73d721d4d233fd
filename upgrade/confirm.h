// The end of an upgrade's phase 1: the last confirmation and the removal
// of the old program files it allows.
#ifndef ZV_UPGRADE_CONFIRM_H
#define ZV_UPGRADE_CONFIRM_H

// Returns when the user confirms the upgrade; otherwise ends the program
// with exit code 200 and the old installation untouched.
void ConfirmUpgrade();

// Has the system write its buffers, so that the backups are on the disk,
// then removes the twelve program files of the old installation, quietly.
void RemoveOldProgramFiles();

#endif
