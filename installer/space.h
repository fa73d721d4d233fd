// The free-space rule: the whole release plus a margin must fit in the free
// space plus the room of the old files it replaces.
#ifndef ZV_INSTALLER_SPACE_H
#define ZV_INSTALLER_SPACE_H

#include <stdint.h>

// Adds the size of an existing ordinary file to total, the room the files
// that the installation replaces take.
void SumExistingSize(int64_t* total, const char* name);

// Returns when a release of releaseSize bytes fits, counting replacedTotal
// as free; otherwise says how much more is needed and ends the program
// with exit code 200. Reads the free space anew at every call.
void CheckFreeSpace(int32_t releaseSize, int64_t replacedTotal);

#endif
