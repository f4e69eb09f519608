// AVX2 row kernels (this file alone is compiled for AVX2; used only when the processor has it).
// Eight pixels per step: each 128-bit half holds four, since byte shuffles, shifts and unpacking
// work within halves. 24-bit pixels are moved between their packed form and 16-bit lanes with
// byte shuffles; a product floored by 256 is the high half of (x << 8) * y, so the shuffles put
// the byte in the high half of its lane and one multiply-high gives the floored quotient.
#include <immintrin.h>

#include <cstring>

#include "gfx/kernels.h"

namespace {

constexpr char Z = -128;  // shuffle index that yields a zero byte

// The same 16-byte shuffle in both halves.
inline __m256i shuffle(char b0, char b1, char b2, char b3, char b4, char b5, char b6, char b7, char b8, char b9,
                       char b10, char b11, char b12, char b13, char b14, char b15) {
    return _mm256_setr_epi8(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b0, b1, b2, b3, b4,
                            b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15);
}

struct Masks {
    // Packed pixels 0-1 (Lo) and 2-3 (Hi) of a half to 16-bit lanes, the byte in the high half
    // (x << 8), the fourth lane of each pixel 0.
    __m256i spreadHighLo = shuffle(Z, 0, Z, 1, Z, 2, Z, Z, Z, 3, Z, 4, Z, 5, Z, Z);
    __m256i spreadHighHi = shuffle(Z, 6, Z, 7, Z, 8, Z, Z, Z, 9, Z, 10, Z, 11, Z, Z);
    // The same with the byte in the low half.
    __m256i spreadLowLo = shuffle(0, Z, 1, Z, 2, Z, Z, Z, 3, Z, 4, Z, 5, Z, Z, Z);
    __m256i spreadLowHi = shuffle(6, Z, 7, Z, 8, Z, Z, Z, 9, Z, 10, Z, 11, Z, Z, Z);
    // Alpha of 32-bit pixels 0-1 / 2-3 in all four 16-bit lanes of the pixel: as a (low) or a << 8.
    __m256i alphaLo = shuffle(3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z);
    __m256i alphaHi = shuffle(11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z, 15, Z);
    __m256i alphaHighLo = shuffle(Z, 3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7);
    __m256i alphaHighHi = shuffle(Z, 11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z, 15);
    // Alpha of each 32-bit pixel under each of its three packed bytes (bytes 12-15: 0).
    __m256i alphaPacked = shuffle(3, 3, 3, 7, 7, 7, 11, 11, 11, 15, 15, 15, Z, Z, Z, Z);
    // 32-bit pixels back to 12 packed bytes (bytes 12-15: 0).
    __m256i gather = shuffle(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, Z, Z, Z, Z);
    // Packed pixels to 32-bit lanes, the fourth byte 0.
    __m256i widen = shuffle(0, 1, 2, Z, 3, 4, 5, Z, 6, 7, 8, Z, 9, 10, 11, Z);
    // Coverage bytes 0-1 / 2-3 of a half in the three colour lanes of their pixel.
    __m256i coverageLo = shuffle(0, Z, 0, Z, 0, Z, Z, Z, 1, Z, 1, Z, 1, Z, Z, Z);
    __m256i coverageHi = shuffle(2, Z, 2, Z, 2, Z, Z, Z, 3, Z, 3, Z, 3, Z, Z, Z);
    // Dwords 0-2 of each half first: the 24 packed bytes of both halves in a row.
    __m256i compact = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    // The alpha bytes, and the colour bytes, of 32-bit pixels.
    __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    __m256i colourBits = _mm256_set1_epi32(0x00FFFFFF);
};

const Masks& masks() {
    static const Masks m;
    return m;
}

// Pixels i..i+3 of the row in the low half, i+4..i+7 in the high half (reads 28 bytes).
inline __m256i loadPacked(const uint8_t* d) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 12)), 1);
}

// Stores the 12 packed bytes of each half as 24 bytes in a row: exactly the pixels, so no later
// load straddles these stores (which would defeat store forwarding).
inline void storePacked(uint8_t* d, __m256i halves, const Masks& m) {
    const __m256i row = _mm256_permutevar8x32_epi32(halves, m.compact);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(row));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(row, 1));
}

void blendRow24(uint8_t* destination, const uint8_t* source, int32_t bytes, int32_t t) {
    const __m256i zero = _mm256_setzero_si256(), keep = _mm256_set1_epi16(static_cast<short>(256 - t)),
                  weight = _mm256_set1_epi16(static_cast<short>(t));
    int32_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(destination + i));
        const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), keep),
                                                              _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), weight)), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), keep),
                                                              _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), weight)), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), _mm256_packus_epi16(lo, hi));
    }
    if (i < bytes) sse2Kernels().blendRow24(destination + i, source + i, bytes - i, t);
}

void darkenRow(uint8_t* destination, int32_t bytes, int32_t level) {
    const __m256i zero = _mm256_setzero_si256(), factor = _mm256_set1_epi16(static_cast<short>(level));
    int32_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(destination + i));
        const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), factor), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), factor), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), _mm256_packus_epi16(lo, hi));
    }
    if (i < bytes) sse2Kernels().darkenRow(destination + i, bytes - i, level);
}

enum class AlphaMode { Full, Faded, Additive };

template <AlphaMode mode>
void alphaLoop(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t factor) {
    const Masks& m = masks();
    const __m256i zero = _mm256_setzero_si256(), factor16 = _mm256_set1_epi16(static_cast<short>(factor)),
                  full = _mm256_set1_epi16(255), one = _mm256_set1_epi8(1);
    int32_t i = 0;
    for (; i + 10 <= pixels; i += 8) {
        uint8_t* d = destination + 3 * i;
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * i));
        if constexpr (mode == AlphaMode::Full) {
            // Eight transparent pixels leave the row alone; eight opaque ones replace it with
            // floor(s * 255 / 256), which is s - 1 except at 0.
            if (_mm256_testz_si256(s, m.alphaBits)) continue;
            if (_mm256_testc_si256(_mm256_or_si256(s, m.colourBits), m.alphaBits)) {
                storePacked(d, _mm256_shuffle_epi8(_mm256_subs_epu8(s, one), m.gather), m);
                continue;
            }
        }
        const __m256i packed = loadPacked(d);
        // s << 8 in 16-bit lanes, pixels 0-1 and 2-3 of each half.
        const __m256i sLo = _mm256_unpacklo_epi8(zero, s), sHi = _mm256_unpackhi_epi8(zero, s);
        __m256i result;
        if constexpr (mode == AlphaMode::Additive) {
            const __m256i add = _mm256_packus_epi16(_mm256_mulhi_epu16(sLo, factor16), _mm256_mulhi_epu16(sHi, factor16));
            result = _mm256_adds_epu8(packed, _mm256_shuffle_epi8(add, m.gather));
        } else {
            __m256i aLo, aHi;
            if constexpr (mode == AlphaMode::Faded) {
                aLo = _mm256_mulhi_epu16(_mm256_shuffle_epi8(s, m.alphaHighLo), factor16);
                aHi = _mm256_mulhi_epu16(_mm256_shuffle_epi8(s, m.alphaHighHi), factor16);
            } else {
                aLo = _mm256_shuffle_epi8(s, m.alphaLo);
                aHi = _mm256_shuffle_epi8(s, m.alphaHi);
            }
            const __m256i dLo = _mm256_shuffle_epi8(packed, m.spreadHighLo), dHi = _mm256_shuffle_epi8(packed, m.spreadHighHi);
            const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(sLo, aLo), _mm256_mulhi_epu16(dLo, _mm256_sub_epi16(full, aLo)));
            const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(sHi, aHi), _mm256_mulhi_epu16(dHi, _mm256_sub_epi16(full, aHi)));
            result = _mm256_shuffle_epi8(_mm256_packus_epi16(lo, hi), m.gather);
            if constexpr (mode == AlphaMode::Full) {
                const __m256i skip = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(s, m.alphaPacked), zero);
                result = _mm256_blendv_epi8(result, packed, skip);
            }
        }
        storePacked(d, result, m);
    }
    if (i < pixels) {
        const PixelKernels& rest = sse2Kernels();
        if constexpr (mode == AlphaMode::Full) rest.alphaRow(destination + 3 * i, source + 4 * i, pixels - i);
        if constexpr (mode == AlphaMode::Faded) rest.alphaRowFaded(destination + 3 * i, source + 4 * i, pixels - i, 256 - factor);
        if constexpr (mode == AlphaMode::Additive) rest.alphaRowAdditive(destination + 3 * i, source + 4 * i, pixels - i, factor);
    }
}

void alphaRow(uint8_t* destination, const uint8_t* source, int32_t pixels) {
    alphaLoop<AlphaMode::Full>(destination, source, pixels, 0);
}
void alphaRowFaded(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t t) {
    alphaLoop<AlphaMode::Faded>(destination, source, pixels, 256 - t);
}
void alphaRowAdditive(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t f) {
    alphaLoop<AlphaMode::Additive>(destination, source, pixels, f);
}

void textRow(uint8_t* destination, const uint8_t* coverage, int32_t pixels, uint32_t colour, int32_t t) {
    const Masks& m = masks();
    const __m256i zero = _mm256_setzero_si256(), weight = _mm256_set1_epi16(static_cast<short>(t)),
                  full = _mm256_set1_epi16(255);
    const __m256i ink = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(colour & 0xFFFFFF)), zero);
    int32_t i = 0;
    for (; i + 10 <= pixels; i += 8) {
        uint8_t* d = destination + 3 * i;
        const __m256i packed = loadPacked(d);
        int32_t low, high;
        std::memcpy(&low, coverage + i, 4);
        std::memcpy(&high, coverage + i + 4, 4);
        const __m256i k8 = _mm256_setr_epi32(low, 0, 0, 0, high, 0, 0, 0);
        __m256i kLo = _mm256_shuffle_epi8(k8, m.coverageLo), kHi = _mm256_shuffle_epi8(k8, m.coverageHi);
        if (t != 0) {
            kLo = _mm256_sub_epi16(kLo, _mm256_srli_epi16(_mm256_mullo_epi16(kLo, weight), 8));
            kHi = _mm256_sub_epi16(kHi, _mm256_srli_epi16(_mm256_mullo_epi16(kHi, weight), 8));
        }
        const __m256i dLo = _mm256_shuffle_epi8(packed, m.spreadLowLo), dHi = _mm256_shuffle_epi8(packed, m.spreadLowHi);
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(ink, kLo), _mm256_mullo_epi16(dLo, _mm256_sub_epi16(full, kLo))), 8);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(ink, kHi), _mm256_mullo_epi16(dHi, _mm256_sub_epi16(full, kHi))), 8);
        storePacked(d, _mm256_shuffle_epi8(_mm256_packus_epi16(lo, hi), m.gather), m);
    }
    if (i < pixels) sse2Kernels().textRow(destination + 3 * i, coverage + i, pixels - i, colour, t);
}

void widenRow24(uint32_t* destination, const uint8_t* source, int32_t pixels) {
    const Masks& m = masks();
    int32_t i = 0;
    for (; i + 10 <= pixels; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i),
                            _mm256_shuffle_epi8(loadPacked(source + 3 * i), m.widen));
    if (i < pixels) sse2Kernels().widenRow24(destination + i, source + 3 * i, pixels - i);
}

const PixelKernels kAvx2 = {"avx2", blendRow24, alphaRow, alphaRowFaded, alphaRowAdditive, textRow, darkenRow, widenRow24};

}  // namespace

const PixelKernels& avx2KernelTable() { return kAvx2; }
