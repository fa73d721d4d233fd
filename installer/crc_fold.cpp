// CRC-32 by folding with x86-64 carry-less multiplication, the
// bit-reflected method of Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction" (Intel 2009): 128 bits at a time
// with PCLMULQDQ, or 256 with VPCLMULQDQ and AVX2, each multiplication
// carrying a block forward by a fixed distance. The compiler's builtins
// stand for the instructions, so no header or library is needed.
#include "installer/crc_methods.h"

#if defined(__x86_64__)

typedef long long Block __attribute__((vector_size(16)));
typedef long long Wide __attribute__((vector_size(32)));

// x^(d+32) and x^(d-32) mod P, bit-reflected and shifted left once, for
// carrying a block forward by d bits: the low and the high half's factor.
const Block kBy128 = {0x01751997d0, 0x00ccaa009e};
const Block kBy512 = {0x0154442bd4, 0x01c6e41596};
const Wide kBy256 = {0x00f1da05aa, 0x015a546366, 0x00f1da05aa, 0x015a546366};
const Wide kBy1024 = {0x01e88ef372, 0x014a7fe880, 0x01e88ef372, 0x014a7fe880};

#define ZV_FOLD128 __attribute__((target("pclmul"), always_inline)) inline
#define ZV_FOLD256 __attribute__((target("avx2,pclmul,vpclmulqdq"), always_inline)) inline

ZV_FOLD128 Block Load(const uint8_t* bytes) {
    Block block;
    __builtin_memcpy(&block, bytes, 16);
    return block;
}

// Which: bit 0 picks the half of a, bit 4 the half of b.
template <int Which>
ZV_FOLD128 Block Multiply(Block a, Block b) {
    return __builtin_ia32_pclmulqdq128(a, b, Which);
}

// x carried forward by the distance that k stands for, and added to next.
ZV_FOLD128 Block Fold(Block x, Block k, Block next) {
    return Multiply<0x00>(x, k) ^ Multiply<0x11>(x, k) ^ next;
}

// The 128 bits moved down by 32.
ZV_FOLD128 Block Down32(Block x) {
    const unsigned long long low = static_cast<unsigned long long>(x[0]);
    const unsigned long long high = static_cast<unsigned long long>(x[1]);
    return Block{static_cast<long long>(low >> 32 | high << 32), static_cast<long long>(high >> 32)};
}

// The blocks left after the wide folding, 16 bytes at a time, then 128
// bits to 64, and to 32 by Barrett reduction with P and its quotient.
// Both widths end here, so it is not repeated in each.
__attribute__((target("pclmul"), noinline, optimize("O2")))
static uint32_t Finish(Block x1, const uint8_t* bytes, size_t count) {
    for (; count >= 16; bytes += 16, count -= 16) x1 = Fold(x1, kBy128, Load(bytes));
    const Block low32 = {0xFFFFFFFF, 0xFFFFFFFF};
    Block x = Block{x1[1], 0} ^ Multiply<0x10>(x1, kBy128);
    x = Multiply<0x00>(x & low32, Block{0x0163cd6124, 0}) ^ Down32(x);
    const Block p = {0x01db710641, 0x01f7011641};
    Block q = Multiply<0x00>(Multiply<0x10>(x & low32, p) & low32, p);
    return static_cast<uint32_t>(static_cast<unsigned long long>((x ^ q)[0]) >> 32);
}

// Four blocks in flight, 64 bytes a step.
__attribute__((target("pclmul"), optimize("O2")))
uint32_t Fold128(uint32_t crc, const uint8_t* bytes, size_t count) {
    Block x1 = Load(bytes) ^ Block{static_cast<long long>(crc), 0};
    Block x2 = Load(bytes + 16), x3 = Load(bytes + 32), x4 = Load(bytes + 48);
    bytes += 64;
    count -= 64;
    for (; count >= 64; bytes += 64, count -= 64) {
        x1 = Fold(x1, kBy512, Load(bytes));
        x2 = Fold(x2, kBy512, Load(bytes + 16));
        x3 = Fold(x3, kBy512, Load(bytes + 32));
        x4 = Fold(x4, kBy512, Load(bytes + 48));
    }
    return Finish(Fold(Fold(Fold(x1, kBy128, x2), kBy128, x3), kBy128, x4), bytes, count);
}

ZV_FOLD256 Wide LoadWide(const uint8_t* bytes) {
    Wide wide;
    __builtin_memcpy(&wide, bytes, 32);
    return wide;
}

// The two compilers name the 256-bit instruction differently.
#if defined(__clang__)
#define ZV_MULTIPLY_WIDE __builtin_ia32_pclmulqdq256
#else
#define ZV_MULTIPLY_WIDE __builtin_ia32_vpclmulqdq_v4di
#endif

// Both 128-bit halves carried forward at once.
ZV_FOLD256 Wide FoldWide(Wide x, Wide k, Wide next) {
    return ZV_MULTIPLY_WIDE(x, k, 0x00) ^ ZV_MULTIPLY_WIDE(x, k, 0x11) ^ next;
}

// Four 256-bit registers in flight, 128 bytes a step; then they are one,
// and its two halves one block, which Finish carries through the rest.
__attribute__((target("avx2,pclmul,vpclmulqdq"), optimize("O2")))
uint32_t Fold256(uint32_t crc, const uint8_t* bytes, size_t count) {
    Wide x1 = LoadWide(bytes) ^ Wide{static_cast<long long>(crc), 0, 0, 0};
    Wide x2 = LoadWide(bytes + 32), x3 = LoadWide(bytes + 64), x4 = LoadWide(bytes + 96);
    bytes += 128;
    count -= 128;
    for (; count >= 128; bytes += 128, count -= 128) {
        x1 = FoldWide(x1, kBy1024, LoadWide(bytes));
        x2 = FoldWide(x2, kBy1024, LoadWide(bytes + 32));
        x3 = FoldWide(x3, kBy1024, LoadWide(bytes + 64));
        x4 = FoldWide(x4, kBy1024, LoadWide(bytes + 96));
    }
    Wide x = FoldWide(FoldWide(FoldWide(x1, kBy256, x2), kBy256, x3), kBy256, x4);
    const Block folded = Fold(Block{x[0], x[1]}, kBy128, Block{x[2], x[3]});
    // The upper halves are cleared before the 128-bit code that follows,
    // here and in every caller: the compiler leaves them set when it makes
    // the call below a jump, and SSE code after them runs at half speed.
    __builtin_ia32_vzeroupper();
    return Finish(folded, bytes, count);
}

struct Registers {
    uint32_t a, b, c, d;
};

static Registers Cpuid(uint32_t leaf) {
    Registers r = {leaf, 0, 0, 0};
    __asm__("cpuid" : "+a"(r.a), "=b"(r.b), "+c"(r.c), "=d"(r.d));
    return r;
}

// The 256-bit registers need the instructions and a system that saves
// them on a task switch (XCR0 bits 1 and 2, readable once OSXSAVE is set).
bool ProcessorHas(CrcMethod method) {
    const uint32_t highest = Cpuid(0).a;
    const Registers features = Cpuid(1);
    const bool pclmul = (features.c & (1u << 1)) != 0;
    if (method == CrcFolding128) return pclmul;
    if (method != CrcFolding256 || !pclmul || highest < 7) return false;
    const uint32_t osxsave = 1u << 27, avx = 1u << 28;
    if ((features.c & (osxsave | avx)) != (osxsave | avx)) return false;
    uint32_t xcr0, high;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
    if ((xcr0 & 6) != 6) return false;
    const Registers extended = Cpuid(7);
    return (extended.b & (1u << 5)) != 0 && (extended.c & (1u << 10)) != 0;  // AVX2, VPCLMULQDQ
}

#endif
