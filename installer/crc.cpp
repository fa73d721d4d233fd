// CRC-32 by table lookup, kCrcTables tables of 256 entries: one byte a step
// through one table in the 16-bit build, sixteen bytes a step through
// sixteen on a 64-bit host. Where an x86-64 host has carry-less
// multiplication, whole 16-byte blocks are folded with it instead (the
// bit-reflected method of Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction", Intel 2009), and the tables
// finish the bytes left over. The compiler's own builtins stand for the
// instructions, so no header or library is needed.
#include "installer/crc.h"

#include "platform/sizes.h"

const uint32_t kCrcPolynomial = 0xEDB88320;

// Table t maps a byte to the CRC of that byte followed by t zero bytes.
static uint32_t CrcTable[kCrcTables][256];

#if defined(__x86_64__)

typedef long long Block __attribute__((vector_size(16)));

static bool Folding;

#define ZV_FOLDING __attribute__((target("pclmul"), always_inline)) inline

ZV_FOLDING Block Load(const uint8_t* bytes) {
    Block block;
    __builtin_memcpy(&block, bytes, 16);
    return block;
}

// Which: bit 0 picks the half of a, bit 4 the half of b.
template <int Which>
ZV_FOLDING Block Multiply(Block a, Block b) {
    return __builtin_ia32_pclmulqdq128(a, b, Which);
}

// x carried forward by the distance that k stands for, and added to next.
ZV_FOLDING Block Fold(Block x, Block k, Block next) {
    return Multiply<0x00>(x, k) ^ Multiply<0x11>(x, k) ^ next;
}

// The 128 bits moved down by 32.
ZV_FOLDING Block Down32(Block x) {
    const unsigned long long low = static_cast<unsigned long long>(x[0]);
    const unsigned long long high = static_cast<unsigned long long>(x[1]);
    return Block{static_cast<long long>(low >> 32 | high << 32), static_cast<long long>(high >> 32)};
}

// count is at least 64 and a multiple of 16; crc and the result are the
// register as it stands, not inverted. The constants are x^n mod P for the
// distances folded over, and P with its Barrett quotient.
__attribute__((target("pclmul"), optimize("O2")))
static uint32_t FoldBlocks(uint32_t crc, const uint8_t* bytes, size_t count) {
    Block x1 = Load(bytes) ^ Block{static_cast<long long>(crc), 0};
    Block x2 = Load(bytes + 16), x3 = Load(bytes + 32), x4 = Load(bytes + 48);
    bytes += 64;
    count -= 64;
    Block k = {0x0154442bd4, 0x01c6e41596};
    for (; count >= 64; bytes += 64, count -= 64) {
        x1 = Fold(x1, k, Load(bytes));
        x2 = Fold(x2, k, Load(bytes + 16));
        x3 = Fold(x3, k, Load(bytes + 32));
        x4 = Fold(x4, k, Load(bytes + 48));
    }
    k = Block{0x01751997d0, 0x00ccaa009e};
    x1 = Fold(Fold(Fold(x1, k, x2), k, x3), k, x4);
    for (; count >= 16; bytes += 16, count -= 16) x1 = Fold(x1, k, Load(bytes));

    // 128 bits to 64, then to 32 by Barrett reduction.
    const Block low32 = {0xFFFFFFFF, 0xFFFFFFFF};
    Block x = Block{x1[1], 0} ^ Multiply<0x10>(x1, k);
    x = Multiply<0x00>(x & low32, Block{0x0163cd6124, 0}) ^ Down32(x);
    k = Block{0x01db710641, 0x01f7011641};
    Block q = Multiply<0x00>(Multiply<0x10>(x & low32, k) & low32, k);
    return static_cast<uint32_t>(static_cast<unsigned long long>((x ^ q)[0]) >> 32);
}

static bool CanFold() {
    uint32_t a = 1, b, c = 0, d;
    __asm__("cpuid" : "+a"(a), "=b"(b), "+c"(c), "=d"(d));
    return (c & 2) != 0;  // PCLMULQDQ
}

#endif

void BuildCrcTables() {
    for (uint16_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int16_t bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (kCrcPolynomial & -(crc & 1));
        CrcTable[0][i] = crc;
    }
    for (int16_t t = 1; t < kCrcTables; ++t)
        for (uint16_t i = 0; i < 256; ++i)
            CrcTable[t][i] = (CrcTable[t - 1][i] >> 8) ^ CrcTable[0][CrcTable[t - 1][i] & 0xFF];
#if defined(__x86_64__)
    Folding = CanFold();
#endif
}

// Every byte of a checked release runs through here, so the loop is built
// for speed where the rest of the core is built for size.
__attribute__((optimize("O2")))
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count) {
    crc = ~crc;
#if defined(__x86_64__)
    if (Folding && count >= 64) {
        size_t blocks = count & ~static_cast<size_t>(15);
        crc = FoldBlocks(crc, bytes, blocks);
        bytes += blocks;
        count -= blocks;
    }
#endif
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
    return ~crc;
}
