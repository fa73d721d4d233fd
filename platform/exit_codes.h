// The installer's exit codes, the same on every platform.
#ifndef ZV_PLATFORM_EXIT_CODES_H
#define ZV_PLATFORM_EXIT_CODES_H

#include <stdint.h>

const int16_t kExitDone = 0;      // a complete installation
const int16_t kExitRefused = 200; // every refusal, cancellation and stopping failure
const int16_t kExitBreak = 255;   // Ctrl-C or Ctrl-Break

#endif
