// CRC-32 of long stretches without carry-less multiplication: the message
// is first reduced by a multiple of the polynomial with five terms (the
// method of Russell, "Chorba: A novel CRC32 implementation", 2024), which
// takes four loads and four XORs per 16 bytes and no table, and the tables
// finish the few hundred bytes it leaves.
//
// The polynomial divides x^2400 + x^1240 + x^936 + x^712 + 1. In the
// bit-reflected order of the message, that lets any byte at least 300
// bytes before the end be cleared and XORed instead into the bytes 145,
// 183, 211 and 300 places further on, and the CRC-32 stays the same. Done
// from the front, the byte that arrives at place j is the message byte
// there plus the reduced bytes 145, 183, 211 and 300 places back, and the
// shortest of those distances leaves nine 16-byte lanes free to run at once.
// Only 64-bit hosts build this; the vectors are whatever 16-byte
// registers the processor has (SSE2 on every x86-64).
#include "installer/crc_methods.h"

#if __SIZEOF_POINTER__ >= 8

typedef unsigned long long Lane __attribute__((vector_size(16)));

const size_t kLane = 16;
const size_t kFarthest = 300;             // the longest distance moved
const size_t kHistory = 304;              // reduced bytes kept behind, whole lanes
const size_t kBlock = 2048;               // reduced bytes between two moves of the history
const size_t kTailMax = kFarthest + 2 * kLane;
// The bytes left at the end come to kFarthest plus less than a lane, and
// are reduced in whole lanes.
static_assert(kTailMax >= (kFarthest + 2 * kLane - 2) / kLane * kLane, "room for the tail's last lane");
static_assert(kHistory >= kFarthest, "the history reaches the farthest byte");

#define ZV_SPARSE __attribute__((always_inline, optimize("O2"))) inline

ZV_SPARSE Lane LoadLane(const uint8_t* at) {
    Lane lane;
    __builtin_memcpy(&lane, at, kLane);
    return lane;
}

// The lane of message bytes that arrives at `at`, with the reduced bytes
// moved onto it from behind.
ZV_SPARSE Lane Arriving(Lane message, const uint8_t* at) {
    return message ^ LoadLane(at - 145) ^ LoadLane(at - 183) ^ LoadLane(at - 211) ^
           LoadLane(at - kFarthest);
}

__attribute__((optimize("O2")))
uint32_t CrcBySparseMultiple(uint32_t crc, const uint8_t* bytes, size_t count) {
    uint8_t reduced[kHistory + kBlock];
    __builtin_memset(reduced, 0, kHistory);
    uint8_t* at = reduced + kHistory;
    uint8_t* const end = reduced + sizeof reduced;

    // The register goes into the first four bytes, so that the reduction
    // starts from zero.
    uint8_t first[kLane];
    __builtin_memcpy(first, bytes, kLane);
    for (int i = 0; i < 4; ++i) first[i] ^= static_cast<uint8_t>(crc >> (8 * i));

    // Bytes from `kept` on are too near the end to move.
    const size_t kept = (count - kFarthest) & ~(kLane - 1);
    Lane lane = Arriving(LoadLane(first), at);
    __builtin_memcpy(at, &lane, kLane);
    at += kLane;
    for (size_t done = kLane; done < kept;) {
        const size_t stop = done + static_cast<size_t>(end - at) < kept ? done + static_cast<size_t>(end - at) : kept;
        for (; done < stop; done += kLane, at += kLane) {
            lane = Arriving(LoadLane(bytes + done), at);
            __builtin_memcpy(at, &lane, kLane);
        }
        if (at == end) {
            __builtin_memcpy(reduced, end - kHistory, kHistory);
            at = reduced + kHistory;
        }
    }

    // The kept bytes take what is moved onto them but move nothing on:
    // their place in the history is left zero.
    uint8_t tail[kTailMax];
    const size_t tailCount = count - kept;
    for (size_t done = 0; done < tailCount; done += kLane, at += kLane) {
        if (at == end) {
            __builtin_memcpy(reduced, end - kHistory, kHistory);
            at = reduced + kHistory;
        }
        uint8_t last[kLane] = {};
        const uint8_t* message = bytes + kept + done;
        if (tailCount - done < kLane) {
            __builtin_memcpy(last, message, tailCount - done);
            message = last;
        }
        lane = Arriving(LoadLane(message), at);
        __builtin_memcpy(tail + done, &lane, kLane);
        __builtin_memset(at, 0, kLane);
    }
    return CrcByTables(0, tail, tailCount);
}

#endif
