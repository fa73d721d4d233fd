// The dialogue that chooses between a new installation and an upgrade.
#ifndef ZV_UPGRADE_MODE_H
#define ZV_UPGRADE_MODE_H

// Shows the installed version, asks, and returns the
// BackupLevel: '0' for a new installation, '1' to '3' for an upgrade. Ends
// the program with exit code 200 when the user declines.
char ChooseBackupLevel();

#endif
