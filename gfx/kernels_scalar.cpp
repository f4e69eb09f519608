// Plain integer row kernels: the reference every vector version must match byte for byte.
#include "gfx/image.h"
#include "gfx/kernels.h"

namespace {

// The weights keep and t sum to 256, so the result never exceeds 255: t = 64, s = 200, d = 100
// gives (38400 + 6400) >> 8 = 175.
void blendRow24(uint8_t* destination, const uint8_t* source, int32_t bytes, int32_t t) {
    const int32_t keep = 256 - t;
    for (int32_t i = 0; i < bytes; ++i)
        destination[i] = static_cast<uint8_t>((source[i] * keep + destination[i] * t) >> 8);
}

// Each term is floored on its own and the inverse is 255 - alpha, not 256 - alpha, so even alpha
// 255 yields floor(s * 255 / 256): s = 200 gives 199.
inline void alphaPixel(uint8_t* d, const uint8_t* s, int32_t alpha) {
    const int32_t inverse = 255 - alpha;
    for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>(((s[c] * alpha) >> 8) + ((d[c] * inverse) >> 8));
}

void alphaRow(uint8_t* destination, const uint8_t* source, int32_t pixels) {
    for (int32_t i = 0; i < pixels; ++i, destination += 3, source += 4) {
        // Alpha 0 is skipped because the formula would still give floor(d * 255 / 256) and dim the
        // pixel by one.
        if (source[3] != 0) alphaPixel(destination, source, source[3]);
    }
}

void alphaRowFaded(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t t) {
    const int32_t keep = 256 - t;
    // No zero test here: a faded alpha of 0 still goes through the formula.
    for (int32_t i = 0; i < pixels; ++i, destination += 3, source += 4)
        alphaPixel(destination, source, (source[3] * keep) >> 8);
}

void alphaRowAdditive(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t f) {
    for (int32_t i = 0; i < pixels; ++i, destination += 3, source += 4) {
        for (int c = 0; c < 3; ++c) {
            const int32_t sum = destination[c] + ((source[c] * f) >> 8);
            destination[c] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
        }
    }
}

void textRow(uint8_t* destination, const uint8_t* coverage, int32_t pixels, uint32_t colour, int32_t t) {
    // Index 0 is the low byte, blue, matching the destination's byte order.
    const int32_t channel[3] = {static_cast<int32_t>(colour & 0xFF), static_cast<int32_t>((colour >> 8) & 0xFF),
                                static_cast<int32_t>((colour >> 16) & 0xFF)};
    // Row t of lmfBlendTable, which must have users whenever t != 0, turns coverage k into k -
    // floor(k * t / 256).
    const uint8_t* attenuate = t != 0 ? lmfBlendTable[t] : nullptr;
    for (int32_t i = 0; i < pixels; ++i, destination += 3) {
        const int32_t k = attenuate ? attenuate[coverage[i]] : coverage[i];
        for (int c = 0; c < 3; ++c)
            destination[c] = static_cast<uint8_t>((channel[c] * k + destination[c] * (255 - k)) >> 8);
    }
}

void darkenRow(uint8_t* destination, int32_t bytes, int32_t level) {
    for (int32_t i = 0; i < bytes; ++i) destination[i] = static_cast<uint8_t>((destination[i] * level) >> 8);
}

void widenRow24(uint32_t* destination, const uint8_t* source, int32_t pixels) {
    // Byte 0 (blue) lands in the low byte, giving 0x00RRGGBB.
    for (int32_t i = 0; i < pixels; ++i, source += 3)
        destination[i] = static_cast<uint32_t>(source[0]) | (static_cast<uint32_t>(source[1]) << 8) |
                         (static_cast<uint32_t>(source[2]) << 16);
}

// The initialiser order must follow the fields of PixelKernels.
const PixelKernels kScalar = {"scalar", blendRow24, alphaRow, alphaRowFaded, alphaRowAdditive, textRow, darkenRow, widenRow24};

}  // namespace

const PixelKernels& scalarKernels() { return kScalar; }
