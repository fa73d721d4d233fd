// Copying one member out of the release file into the current directory.
#ifndef ZV_INSTALLER_EXTRACT_H
#define ZV_INSTALLER_EXTRACT_H

#include <stdint.h>

#include "platform/platform.h"

// Extracts member n (1 to 12) through the open release handle, showing its
// label line and progress, and stamps it, whole or not. Returns false when
// the member could not be written whole; it has then said so on the console.
bool ExtractFile(Handle release, int16_t n);

#endif
