// CRC-32 by table lookup, kCrcTables tables of 256 entries: one byte a step
// through one table in the 16-bit build, sixteen bytes a step through
// sixteen on a 64-bit host, where long stretches are first reduced by a
// sparse multiple of the polynomial (crc_sparse.cpp) or, where the
// processor multiplies without carries, folded (crc_fold.cpp). The method
// is picked once, with the tables.
#include "installer/crc.h"

#include "installer/crc_methods.h"
#include "platform/sizes.h"

const uint32_t kCrcPolynomial = 0xEDB88320;

// Table t maps a byte to the CRC of that byte followed by t zero bytes.
static uint32_t CrcTable[kCrcTables][256];
static bool Built;
static CrcMethod Method;
static CrcMethod Highest = CrcFolding256;  // what the tests let the processor have
static CrcPath Path;

static bool ProcessorCan(CrcMethod method) {
    if (method == CrcPortable) return true;
#if defined(__x86_64__)
    return method <= Highest && ProcessorHas(method);
#else
    return false;
#endif
}

static void PickFastest() {
    Method = CrcPortable;
    if (ProcessorCan(CrcFolding128)) Method = CrcFolding128;
    if (ProcessorCan(CrcFolding256)) Method = CrcFolding256;
}

void BuildCrcTables() {
    if (Built) return;
    for (uint16_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int16_t bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (kCrcPolynomial & -(crc & 1));
        CrcTable[0][i] = crc;
    }
    for (int16_t t = 1; t < kCrcTables; ++t)
        for (uint16_t i = 0; i < 256; ++i)
            CrcTable[t][i] = (CrcTable[t - 1][i] >> 8) ^ CrcTable[0][CrcTable[t - 1][i] & 0xFF];
    PickFastest();
    Built = true;
}

void LimitCrcMethods(CrcMethod highest) {
    Highest = highest;
    PickFastest();
}

bool UseCrcMethod(CrcMethod method) {
    if (!ProcessorCan(method)) return false;
    Method = method;
    return true;
}

CrcMethod CrcMethodInUse() { return Method; }

CrcPath LastCrcPath() { return Path; }

// Every byte of a checked release runs through here, so the loops are
// built for speed where the rest of the core is built for size.
__attribute__((optimize("O2")))
uint32_t CrcByTables(uint32_t crc, const uint8_t* bytes, size_t count) {
    if (kCrcTables >= 4) {
        for (; count >= static_cast<size_t>(kCrcTables); bytes += kCrcTables, count -= kCrcTables) {
            uint32_t next = 0;
#pragma GCC unroll 16
            for (int16_t i = 0; i < kCrcTables; ++i) {
                uint8_t byte = bytes[i];
                if (i < 4) byte ^= static_cast<uint8_t>(crc >> (8 * i));
                next ^= CrcTable[kCrcTables - 1 - i][byte];
            }
            crc = next;
        }
    }
    for (; count != 0; --count) crc = (crc >> 8) ^ CrcTable[0][(crc ^ *bytes++) & 0xFF];
    return crc;
}

__attribute__((optimize("O2")))
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count) {
    crc = ~crc;
#if defined(__x86_64__)
    if (Method != CrcPortable && count >= 64) {
        const size_t blocks = count & ~static_cast<size_t>(15);
        const bool wide = Method == CrcFolding256 && blocks >= 128;
        Path = wide ? CrcPathFold256 : CrcPathFold128;
        crc = wide ? Fold256(crc, bytes, blocks) : Fold128(crc, bytes, blocks);
        return ~CrcByTables(crc, bytes + blocks, count - blocks);
    }
#endif
#if __SIZEOF_POINTER__ >= 8
    if (count >= kSparseFrom) {
        Path = CrcPathSparse;
        return ~CrcBySparseMultiple(crc, bytes, count);
    }
#endif
    Path = CrcPathTables;
    return ~CrcByTables(crc, bytes, count);
}

// a times b modulo the polynomial, both bit-reflected: bit 31 stands for
// x^0 and bit 0 for x^31.
static uint32_t MultiplyModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t term = 0x80000000; term != 0; term >>= 1) {
        if (a & term) product ^= b;
        b = (b >> 1) ^ (kCrcPolynomial & -(b & 1));
    }
    return product;
}

// The register after a run of count key bytes from zero, built up from
// count's highest bit down: a run of m bytes doubled is the run moved on by
// m bytes (times x^8m) plus itself; one byte more is the run moved on by
// one byte plus the key's own register.
uint32_t Crc32WithKey(uint32_t crc, uint8_t key, uint32_t count) {
    const uint32_t oneByte = 0x00800000;  // x^8
    uint32_t run = 0, shift = 0x80000000;  // the run so far and x^8m, m = 0
    for (uint32_t bit = 0x80000000; bit != 0; bit >>= 1) {
        run ^= MultiplyModP(run, shift);
        shift = MultiplyModP(shift, shift);
        if (count & bit) {
            run = MultiplyModP(run, oneByte) ^ CrcTable[0][key];
            shift = MultiplyModP(shift, oneByte);
        }
    }
    return crc ^ run;
}
