// The free-space rule: the whole release plus a margin must fit in the free
// space plus the room of the old files it replaces.
#ifndef ZV_INSTALLER_SPACE_H
#define ZV_INSTALLER_SPACE_H

#include <stdint.h>

// What the rule counts, fixed once the start-up checks have taken it.
struct SpaceNeed {
    int32_t releaseSize;    // as the directory lists the release file, -1 when it does not
    int64_t replacedTotal;  // room of the old files that the release replaces
};

// The replaced files present now and the release file's listed size.
SpaceNeed MeasureSpaceNeed(const char* releasePath);

// The rule's two sides at one reading of the free space; the release fits
// when required is at most available.
struct SpaceSums {
    int64_t required;   // the release and the margin
    int64_t available;  // the free space and the replaced files' room
};
SpaceSums SumSpace(const SpaceNeed& need);

// Returns when the release fits; otherwise says how much more room is
// needed and ends the program with exit code 200. Reads the free space
// anew at every call.
void CheckFreeSpace(const SpaceNeed& need);

#endif
