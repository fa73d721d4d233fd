// The installer's main sequence and the two checks other parts share.
#ifndef ZV_INSTALLER_DRIVER_H
#define ZV_INSTALLER_DRIVER_H

#include <stdint.h>

const int16_t ExitDone = 0;      // a complete installation
const int16_t ExitRefused = 200; // every refusal, cancellation and stopping failure

// The whole run, from the argument check to the closing lines. Never
// returns: every path ends in ExitProgram.
[[noreturn]] void RunInstaller();

// Returns when the release fits on the drive, counting the space of the
// files it replaces; otherwise says how much more is needed and ends the
// program with exit code 200.
void CheckFreeSpace();

// Adds the size of an existing ordinary file to the space the upgrade frees.
void SumExistingSize(const char* name);

#endif
