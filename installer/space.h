// The free-space rule: the whole release plus a margin must fit in the free
// space plus the room of the old files it replaces.
#ifndef ZV_INSTALLER_SPACE_H
#define ZV_INSTALLER_SPACE_H

#include <stdint.h>

// What the rule counts, fixed once the start-up checks have taken it.
struct SpaceNeed {
    int32_t releaseSize;    // as the directory lists the release file
    int64_t replacedTotal;  // room of the old files that the release replaces
};

// Adds the size of an existing ordinary file to the replaced total.
void SumExistingSize(SpaceNeed* need, const char* name);

// Returns when the release fits; otherwise says how much more room is
// needed and ends the program with exit code 200. Reads the free space
// anew at every call.
void CheckFreeSpace(const SpaceNeed& need);

#endif
