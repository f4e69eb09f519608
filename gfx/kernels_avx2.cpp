// AVX2 row kernels (this file alone is compiled for AVX2; used only when the processor has it).
// The same scheme as the SSE2 kernels with eight pixels per step: each 128-bit half holds four
// pixels, since byte shifts and unpacking work within halves.
#include <immintrin.h>

#include <cstring>

#include "gfx/kernels.h"

namespace {

inline __m256i byteMask(int first, int count) {
    alignas(32) uint8_t bytes[32] = {};
    for (int half = 0; half < 2; ++half)
        for (int i = first; i < first + count; ++i) bytes[16 * half + i] = 0xFF;
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

struct Masks {
    __m256i lane[4];
    __m256i packed[4];
    __m256i alpha;
    Masks() {
        for (int k = 0; k < 4; ++k) {
            lane[k] = byteMask(4 * k, 3);
            packed[k] = byteMask(3 * k, 3);
        }
        alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    }
};

const Masks& masks() {
    static const Masks m;
    return m;
}

inline __m256i spread(__m256i packed, const Masks& m) {
    const __m256i a = _mm256_and_si256(packed, m.lane[0]);
    const __m256i b = _mm256_and_si256(_mm256_slli_si256(packed, 1), m.lane[1]);
    const __m256i c = _mm256_and_si256(_mm256_slli_si256(packed, 2), m.lane[2]);
    const __m256i d = _mm256_and_si256(_mm256_slli_si256(packed, 3), m.lane[3]);
    return _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
}

inline __m256i gather(__m256i lanes, const Masks& m) {
    const __m256i a = _mm256_and_si256(lanes, m.packed[0]);
    const __m256i b = _mm256_and_si256(_mm256_srli_si256(lanes, 1), m.packed[1]);
    const __m256i c = _mm256_and_si256(_mm256_srli_si256(lanes, 2), m.packed[2]);
    const __m256i d = _mm256_and_si256(_mm256_srli_si256(lanes, 3), m.packed[3]);
    return _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
}

// Pixels i..i+3 of the row in the low half, i+4..i+7 in the high half.
inline __m256i loadPacked(const uint8_t* d) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 12)), 1);
}

// Exactly 24 bytes, 12 from each half: no later load straddles these stores.
inline void store12(uint8_t* d, __m128i packed) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), packed);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
    std::memcpy(d + 8, &last, 4);
}

inline void storePacked(uint8_t* d, __m256i value) {
    store12(d, _mm256_castsi256_si128(value));
    store12(d + 12, _mm256_extracti128_si256(value, 1));
}

inline __m256i broadcastAlpha(__m256i pixels16) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(pixels16, 0xFF), 0xFF);
}

inline __m256i blendTwoFloors(__m256i s, __m256i d, __m256i a) {
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(s, a), 8),
                            _mm256_srli_epi16(_mm256_mullo_epi16(d, inverse), 8));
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
    const __m256i zero = _mm256_setzero_si256(), factor16 = _mm256_set1_epi16(static_cast<short>(factor));
    int32_t i = 0;
    for (; i + 10 <= pixels; i += 8) {
        uint8_t* d = destination + 3 * i;
        const __m256i packed = loadPacked(d);
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * i));
        const __m256i lanes = spread(packed, m);
        const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
        const __m256i dLo = _mm256_unpacklo_epi8(lanes, zero), dHi = _mm256_unpackhi_epi8(lanes, zero);
        __m256i result;
        if constexpr (mode == AlphaMode::Additive) {
            const __m256i add = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(sLo, factor16), 8),
                                                    _mm256_srli_epi16(_mm256_mullo_epi16(sHi, factor16), 8));
            result = _mm256_adds_epu8(lanes, add);
        } else {
            __m256i aLo = broadcastAlpha(sLo), aHi = broadcastAlpha(sHi);
            if constexpr (mode == AlphaMode::Faded) {
                aLo = _mm256_srli_epi16(_mm256_mullo_epi16(aLo, factor16), 8);
                aHi = _mm256_srli_epi16(_mm256_mullo_epi16(aHi, factor16), 8);
            }
            result = _mm256_packus_epi16(blendTwoFloors(sLo, dLo, aLo), blendTwoFloors(sHi, dHi, aHi));
            if constexpr (mode == AlphaMode::Full) {
                const __m256i skip = _mm256_cmpeq_epi32(_mm256_and_si256(s, m.alpha), zero);
                result = _mm256_blendv_epi8(result, lanes, skip);
            }
        }
        storePacked(d, gather(result, m));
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
        const __m256i lanes = spread(packed, m);
        int32_t low, high;
        std::memcpy(&low, coverage + i, 4);
        std::memcpy(&high, coverage + i + 4, 4);
        __m256i k = _mm256_unpacklo_epi8(
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_cvtsi32_si128(low)), _mm_cvtsi32_si128(high), 1), zero);
        if (t != 0) k = _mm256_sub_epi16(k, _mm256_srli_epi16(_mm256_mullo_epi16(k, weight), 8));
        const __m256i pairs = _mm256_unpacklo_epi16(k, k);
        const __m256i kLo = _mm256_unpacklo_epi32(pairs, pairs), kHi = _mm256_unpackhi_epi32(pairs, pairs);
        const __m256i dLo = _mm256_unpacklo_epi8(lanes, zero), dHi = _mm256_unpackhi_epi8(lanes, zero);
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(ink, kLo), _mm256_mullo_epi16(dLo, _mm256_sub_epi16(full, kLo))), 8);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(ink, kHi), _mm256_mullo_epi16(dHi, _mm256_sub_epi16(full, kHi))), 8);
        storePacked(d, gather(_mm256_packus_epi16(lo, hi), m));
    }
    if (i < pixels) sse2Kernels().textRow(destination + 3 * i, coverage + i, pixels - i, colour, t);
}

const PixelKernels kAvx2 = {"avx2", blendRow24, alphaRow, alphaRowFaded, alphaRowAdditive, textRow, darkenRow};

}  // namespace

const PixelKernels& avx2KernelTable() { return kAvx2; }
