// The start-up check of a release against the producer's record in its
// table: the record itself, then every member's CRC-32.
#ifndef ZV_INSTALLER_CHECK_H
#define ZV_INSTALLER_CHECK_H

#include "platform/platform.h"

// False when the table holds a record and the release does not match it.
// A table without a record (another producer's) passes without a request.
// Runs on the plain table of a release whose layout is valid.
bool ReleaseMatchesRecord(Handle release);

#endif
