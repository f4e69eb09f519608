// SSE2 row kernels: the x86-64 baseline. Each matches the scalar reference byte for byte.
//
// 24-bit rows are handled four pixels at a time: 16 bytes are loaded (the four pixels and the
// first bytes of the next ones), spread into one 32-bit lane per pixel, blended in 16-bit lanes
// (each product fits 16 bits; the high byte is the floored quotient by 256), gathered back and
// stored as 12 bytes. Row ends go to the scalar kernels.
#include <emmintrin.h>

#include <cstring>

#include "gfx/kernels.h"

namespace {

// Puts 0xFF at bytes first..first+count-1; the stack array is 16-aligned so the aligned load is
// allowed.
inline __m128i byteMask(int first, int count) {
    alignas(16) uint8_t bytes[16] = {};
    for (int i = first; i < first + count; ++i) bytes[i] = 0xFF;
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

struct Masks {
    __m128i lane[4];   // bytes 0-2 of each 32-bit lane
    __m128i packed[4]; // bytes 3k..3k+2 of a packed 24-bit run
    __m128i alpha;     // byte 3 of each lane
    Masks() {
        for (int k = 0; k < 4; ++k) {
            lane[k] = byteMask(4 * k, 3);
            packed[k] = byteMask(3 * k, 3);
        }
        alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    }
};

// A function-local static, so the masks are built on the first call to masks() and shared
// afterwards.
const Masks& masks() {
    static const Masks m;
    return m;
}

// Four packed 24-bit pixels to one 32-bit lane each (the fourth byte 0).
inline __m128i spread(__m128i packed, const Masks& m) {
    // Shifting left by k bytes moves pixel k's first byte from 3k to 4k, and the mask keeps only
    // its three bytes: pixel 2 moves from bytes 6-8 to 8-10.
    const __m128i a = _mm_and_si128(packed, m.lane[0]);
    const __m128i b = _mm_and_si128(_mm_slli_si128(packed, 1), m.lane[1]);
    const __m128i c = _mm_and_si128(_mm_slli_si128(packed, 2), m.lane[2]);
    const __m128i d = _mm_and_si128(_mm_slli_si128(packed, 3), m.lane[3]);
    return _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
}

// Back to 12 packed bytes (bytes 12-15 are 0).
inline __m128i gather(__m128i lanes, const Masks& m) {
    // The inverse of spread: shifting right by k bytes moves lane k's bytes from 4k..4k+2 down to
    // 3k..3k+2, and the masks drop each fourth byte.
    const __m128i a = _mm_and_si128(lanes, m.packed[0]);
    const __m128i b = _mm_and_si128(_mm_srli_si128(lanes, 1), m.packed[1]);
    const __m128i c = _mm_and_si128(_mm_srli_si128(lanes, 2), m.packed[2]);
    const __m128i d = _mm_and_si128(_mm_srli_si128(lanes, 3), m.packed[3]);
    return _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
}

// Stores exactly 12 bytes, so the next step's load never straddles this store (which would
// defeat store forwarding and stall every step).
inline void store12(uint8_t* d, __m128i packed) {
    // The low 8 bytes first, then bytes 8-11 through a 4-byte copy.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), packed);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
    std::memcpy(d + 8, &last, 4);
}

// Each pixel's alpha (16-bit lane 3 of each half) copied to its four lanes.
inline __m128i broadcastAlpha(__m128i pixels16) {
    // 0xFF selects word 3 in each group of four, so both pixels in the register get their own
    // alpha in all four of their lanes.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, 0xFF), 0xFF);
}

// floor(s * a / 256) + floor(d * (255 - a) / 256) in 16-bit lanes.
inline __m128i blendTwoFloors(__m128i s, __m128i d, __m128i a) {
    // Products stay within 255 * 255 and the sum is at most 254, so the logical shift and the
    // later saturating pack lose nothing.
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s, a), 8), _mm_srli_epi16(_mm_mullo_epi16(d, inverse), 8));
}

void blendRow24(uint8_t* destination, const uint8_t* source, int32_t bytes, int32_t t) {
    const __m128i zero = _mm_setzero_si128(), keep = _mm_set1_epi16(static_cast<short>(256 - t)),
                  weight = _mm_set1_epi16(static_cast<short>(t));
    int32_t i = 0;
    // Works on 16 bytes per step regardless of pixel boundaries, since every byte follows the same
    // rule; 16-bit lanes hold s * (256 - t) + d * t, at most 65280.
    for (; i + 16 <= bytes; i += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + i));
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), keep),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), weight)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), keep),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), weight)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_packus_epi16(lo, hi));
    }
    if (i < bytes) scalarKernels().blendRow24(destination + i, source + i, bytes - i, t);
}

void darkenRow(uint8_t* destination, int32_t bytes, int32_t level) {
    const __m128i zero = _mm_setzero_si128(), factor = _mm_set1_epi16(static_cast<short>(level));
    int32_t i = 0;
    // d * level is at most 255 * 256 = 65280, within an unsigned 16-bit lane, so the logical shift
    // gives the floor.
    for (; i + 16 <= bytes; i += 16) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + i));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), factor), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), factor), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_packus_epi16(lo, hi));
    }
    if (i < bytes) scalarKernels().darkenRow(destination + i, bytes - i, level);
}

// The three alpha modes share the loop; Mode picks the per-pixel rule.
enum class AlphaMode { Full, Faded, Additive };

// factor is 0 for Full, 256 - t for Faded and f for Additive, as the three wrappers below pass it.
template <AlphaMode mode>
void alphaLoop(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t factor) {
    const Masks& m = masks();
    const __m128i zero = _mm_setzero_si128(), factor16 = _mm_set1_epi16(static_cast<short>(factor));
    int32_t i = 0;
    // i + 6 <= pixels keeps the 16-byte destination load inside the row, since it reads up to byte
    // 3i + 15, which only six remaining pixels cover; with 10 pixels the loop runs at i = 0 and 4
    // and the scalar kernel takes pixels 8 and 9.
    for (; i + 6 <= pixels; i += 4) {
        uint8_t* d = destination + 3 * i;
        const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
        const __m128i lanes = spread(packed, m);
        // Pixels 0-1 go to the Lo registers and 2-3 to the Hi ones, four 16-bit lanes each with
        // alpha in the fourth.
        const __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
        const __m128i dLo = _mm_unpacklo_epi8(lanes, zero), dHi = _mm_unpackhi_epi8(lanes, zero);
        __m128i result;
        if constexpr (mode == AlphaMode::Additive) {
            // s * f is at most 255 * 256; the alpha lane is scaled as well, but gather later drops
            // it.
            const __m128i add = _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(sLo, factor16), 8),
                                                 _mm_srli_epi16(_mm_mullo_epi16(sHi, factor16), 8));
            // The saturating add is the min(255, ...) clamp of the scalar rule.
            result = _mm_adds_epu8(lanes, add);
        } else {
            __m128i aLo = broadcastAlpha(sLo), aHi = broadcastAlpha(sHi);
            if constexpr (mode == AlphaMode::Faded) {
                // floor(A * (256 - t) / 256), as in the scalar alphaRowFaded; A * factor stays
                // below 65536 for t in 1..255.
                aLo = _mm_srli_epi16(_mm_mullo_epi16(aLo, factor16), 8);
                aHi = _mm_srli_epi16(_mm_mullo_epi16(aHi, factor16), 8);
            }
            result = _mm_packus_epi16(blendTwoFloors(sLo, dLo, aLo), blendTwoFloors(sHi, dHi, aHi));
            if constexpr (mode == AlphaMode::Full) {
                // A pixel whose alpha byte is 0 keeps its original destination lane, as the scalar
                // kernel skips it; blending would give floor(d * 255 / 256).
                const __m128i skip = _mm_cmpeq_epi32(_mm_and_si128(s, m.alpha), zero);
                result = _mm_or_si128(_mm_and_si128(skip, lanes), _mm_andnot_si128(skip, result));
            }
        }
        store12(d, gather(result, m));
    }
    // Remaining pixels go to the scalar kernels; the Faded call turns factor back into t.
    if (i < pixels) {
        const PixelKernels& scalar = scalarKernels();
        if constexpr (mode == AlphaMode::Full) scalar.alphaRow(destination + 3 * i, source + 4 * i, pixels - i);
        if constexpr (mode == AlphaMode::Faded) scalar.alphaRowFaded(destination + 3 * i, source + 4 * i, pixels - i, 256 - factor);
        if constexpr (mode == AlphaMode::Additive) scalar.alphaRowAdditive(destination + 3 * i, source + 4 * i, pixels - i, factor);
    }
}

void alphaRow(uint8_t* destination, const uint8_t* source, int32_t pixels) {
    alphaLoop<AlphaMode::Full>(destination, source, pixels, 0);
}
// Passing 256 - t lets the loop multiply alpha by the kept share directly.
void alphaRowFaded(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t t) {
    alphaLoop<AlphaMode::Faded>(destination, source, pixels, 256 - t);
}
void alphaRowAdditive(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t f) {
    alphaLoop<AlphaMode::Additive>(destination, source, pixels, f);
}

void textRow(uint8_t* destination, const uint8_t* coverage, int32_t pixels, uint32_t colour, int32_t t) {
    const Masks& m = masks();
    const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16(static_cast<short>(t)),
                  full = _mm_set1_epi16(255);
    // Colour bytes blue, green, red, 0, twice over in 16-bit lanes, lining up with two spread
    // pixels.
    const __m128i ink = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour & 0xFFFFFF)), zero);
    int32_t i = 0;
    for (; i + 6 <= pixels; i += 4) {
        uint8_t* d = destination + 3 * i;
        const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i lanes = spread(packed, m);
        int32_t four;
        std::memcpy(&four, coverage + i, 4);
        __m128i k = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);  // k0..k3 in 16-bit lanes
        // k - floor(k * t / 256) equals lmfBlendTable[t][k], so the table is not read here; k * t
        // is at most 255 * 256.
        if (t != 0) k = _mm_sub_epi16(k, _mm_srli_epi16(_mm_mullo_epi16(k, weight), 8));
        // Duplicating twice gives kLo = k0 in four lanes then k1 in four, and kHi the same for k2
        // and k3.
        const __m128i pairs = _mm_unpacklo_epi16(k, k);
        const __m128i kLo = _mm_unpacklo_epi32(pairs, pairs), kHi = _mm_unpackhi_epi32(pairs, pairs);
        const __m128i dLo = _mm_unpacklo_epi8(lanes, zero), dHi = _mm_unpackhi_epi8(lanes, zero);
        // ink * k + d * (255 - k) is at most 255 * 255, so 16-bit lanes hold it; each fourth lane
        // is 0 and gather drops it.
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(ink, kLo), _mm_mullo_epi16(dLo, _mm_sub_epi16(full, kLo))), 8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(ink, kHi), _mm_mullo_epi16(dHi, _mm_sub_epi16(full, kHi))), 8);
        store12(d, gather(_mm_packus_epi16(lo, hi), m));
    }
    if (i < pixels) scalarKernels().textRow(destination + 3 * i, coverage + i, pixels - i, colour, t);
}

void widenRow24(uint32_t* destination, const uint8_t* source, int32_t pixels) {
    const Masks& m = masks();
    int32_t i = 0;
    // Same bound as alphaLoop, since the 16-byte source load needs six pixels left; spread already
    // yields 0x00RRGGBB words, stored four at a time.
    for (; i + 6 <= pixels; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i),
                         spread(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * i)), m));
    if (i < pixels) scalarKernels().widenRow24(destination + i, source + 3 * i, pixels - i);
}

const PixelKernels kSse2 = {"sse2", blendRow24, alphaRow, alphaRowFaded, alphaRowAdditive, textRow, darkenRow, widenRow24};

}  // namespace

const PixelKernels& sse2Kernels() { return kSse2; }
