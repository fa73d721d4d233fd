// The methods behind Crc32, for crc.cpp alone. Each continues the CRC
// register as it stands, not inverted, and returns it the same way.
#ifndef ZV_INSTALLER_CRC_METHODS_H
#define ZV_INSTALLER_CRC_METHODS_H

#include <stddef.h>
#include <stdint.h>

#include "installer/crc.h"

// The tables alone: any count.
uint32_t CrcByTables(uint32_t crc, const uint8_t* bytes, size_t count);

#if __SIZEOF_POINTER__ >= 8
// Long stretches on a 64-bit host: reduced by a sparse multiple of the
// polynomial, which leaves the tables a few hundred bytes at the end.
const size_t kSparseFrom = 1536;
uint32_t CrcBySparseMultiple(uint32_t crc, const uint8_t* bytes, size_t count);  // count >= kSparseFrom
#endif

#if defined(__x86_64__)
// Whether the processor (and the system, for the 256-bit registers) has
// what the folding method needs.
bool ProcessorHas(CrcMethod method);
// count is a multiple of 16, at least 64 for 128 bits and 128 for 256.
uint32_t Fold128(uint32_t crc, const uint8_t* bytes, size_t count);
uint32_t Fold256(uint32_t crc, const uint8_t* bytes, size_t count);
#endif

#endif
