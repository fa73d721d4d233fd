// zlib's table-driven CRC-32 manages about 2 GB/s, a fraction of what the
// page cache delivers. Where the processor has carry-less multiplication,
// whole 16-byte blocks are folded with it (the method of Intel's "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction", in its
// bit-reflected form), and zlib finishes the few bytes left over.
#include "tools/release/crc.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)

// Folding constants x^n mod P for the reflected polynomial 0x04C11DB7, and
// P itself with its Barrett quotient, as given in the paper.
alignas(16) const uint64_t kFold4[2] = {0x0154442bd4, 0x01c6e41596};
alignas(16) const uint64_t kFold1[2] = {0x01751997d0, 0x00ccaa009e};
alignas(16) const uint64_t kFold64[2] = {0x0163cd6124, 0x0000000000};
alignas(16) const uint64_t kBarrett[2] = {0x01db710641, 0x01f7011641};

#define ZV_FOLDING __attribute__((target("pclmul,sse4.1"), always_inline)) inline

ZV_FOLDING __m128i load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x moved forward by the distance that k stands for, and added to next.
ZV_FOLDING __m128i fold(__m128i x, __m128i k, __m128i next) {
    __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// `size` is at least 64 and a multiple of 16; `crc` and the result are the
// register values, not inverted.
__attribute__((target("pclmul,sse4.1"))) uint32_t Fold(const uint8_t* data, size_t size,
                                                        uint32_t crc) {
    __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(data + 16), x3 = load(data + 32), x4 = load(data + 48);
    data += 64;
    size -= 64;

    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
    for (; size >= 64; data += 64, size -= 64) {
        x1 = fold(x1, k, load(data));
        x2 = fold(x2, k, load(data + 16));
        x3 = fold(x3, k, load(data + 32));
        x4 = fold(x4, k, load(data + 48));
    }

    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    x1 = fold(x1, k, x2);
    x1 = fold(x1, k, x3);
    x1 = fold(x1, k, x4);
    for (; size >= 16; data += 16, size -= 16) x1 = fold(x1, k, load(data));

    // 128 bits to 64, then to 32 by Barrett reduction.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x00),
                      _mm_srli_si128(x, 4));
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), k, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x, q), 1));
}

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

#endif

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
#if defined(__x86_64__)
    if (size >= 64 && CanFold()) {
        size_t blocks = size & ~size_t(15);
        crc = ~Fold(data, blocks, ~crc);
        data += blocks;
        size -= blocks;
    }
#endif
    while (size > 0) {
        uInt piece = size > (1u << 30) ? 1u << 30 : uInt(size);
        crc = uint32_t(crc32(crc, data, piece));
        data += piece;
        size -= piece;
    }
    return crc;
}

uint32_t Crc32OfRun(uint8_t byte, int64_t length) {
    uint32_t result = 0, block = uint32_t(crc32(0, &byte, 1));
    for (int64_t blockLength = 1; length > 0; length >>= 1, blockLength *= 2) {
        if (length & 1) result = uint32_t(crc32_combine(result, block, z_off_t(blockLength)));
        block = uint32_t(crc32_combine(block, block, z_off_t(blockLength)));
    }
    return result;
}
