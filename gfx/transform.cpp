// The sine table, MulDiv and DrawTransformed of 24-bit and alpha images.
#include "gfx/transform.h"

#include "gfx/blit.h"
#include "gfx/image.h"
#include "gfx/screen.h"

const uint16_t kSineTable[90] = {
    0, 1143, 2287, 3429, 4571, 5711, 6850, 7986, 9120, 10252, 11380, 12504, 13625, 14742, 15854,
    16961, 18064, 19160, 20251, 21336, 22414, 23486, 24550, 25606, 26655, 27696, 28729, 29752, 30767, 31772,
    32768, 33753, 34728, 35693, 36647, 37589, 38521, 39440, 40347, 41243, 42125, 42995, 43852, 44695, 45525,
    46340, 47142, 47929, 48702, 49460, 50203, 50931, 51643, 52339, 53019, 53683, 54331, 54963, 55577, 56175,
    56755, 57319, 57864, 58393, 58903, 59395, 59870, 60326, 60763, 61183, 61583, 61965, 62328, 62672, 62997,
    63302, 63589, 63856, 64103, 64331, 64540, 64729, 64898, 65047, 65176, 65286, 65376, 65446, 65496, 65526,
};

// Folds the angle into 0..359 and mirrors it into the first quadrant: 150 reads entry 30, and 200
// reads entry 20 negated.
int32_t sineFixed(int32_t degrees) {
    int64_t a = degrees;
    // C++ % keeps the sign of the dividend, so negative angles are first lifted by whole turns, in
    // 64 bits: -30 adds 360 * (389 / 360) = 360, which gives 330.
    if (a < 0) a += 360 * ((359 - a) / 360);
    a %= 360;
    if (a == 0 || a == 180) return 0;
    if (a < 90) return kSineTable[a];
    // The table is uint16_t and stops at 89, so 90 and 270 return kFixedOne directly, because
    // 65536 does not fit in an entry.
    if (a == 90) return kFixedOne;
    if (a < 180) return kSineTable[180 - a];
    if (a < 270) return -kSineTable[a - 180];
    if (a == 270) return -kFixedOne;
    return -kSineTable[360 - a];
}

// The sum is done in 64 bits so a degrees value near INT32_MAX does not overflow; a negative
// remainder is left to sineFixed to fold.
int32_t cosineFixed(int32_t degrees) { return sineFixed(static_cast<int32_t>((static_cast<int64_t>(degrees) + 90) % 360)); }

namespace {

int32_t clampTransparency(int32_t t) { return t < 0 ? 0 : t > 256 ? 256 : t; }

// Both image kinds here store their rows bottom-up, so callers pass true, which keeps the
// rotation's sign and starts the walk from imageHeight.
TransformWalk walkFor(const lmfIMAGE* image, const lmfSPRITE* sprite, bool bottomUp) {
    const int32_t w = sprite->rect.right - sprite->rect.left, h = sprite->rect.bottom - sprite->rect.top;
    // The sampled point must also lie inside the image's own pixels.
    return {w < image->width ? w : image->width, h < image->height ? h : image->height, image->height,
            sprite->rotation, sprite->zoom, bottomUp};
}

// The walk only bounds the source point, so each destination point is checked against the screen
// on its own.
bool insideDestination(const lmfIMAGE* destination, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < destination->width && y < destination->height;
}

}  // namespace

void lmfIMAGE::DrawTransformed(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source,
                               const lmfSPRITE* sprite) {
    if (!pixels || !drawable24(destination) || !sprite) return;
    const int32_t t = clampTransparency(sprite->transparency);
    walkTransformed(walkFor(this, sprite, true), x, y, source, [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
        if (!insideDestination(destination, dx, dy)) return;
        // sy is already a memory row of the bottom-up source; the 64-bit product keeps a large sy
        // * stride from overflowing.
        const uint8_t* s = pixels + static_cast<int64_t>(sy) * stride + sx * 3;
        uint8_t* d = bottomUpRow(destination, dy) + dx * 3;
        for (int c = 0; c < 3; ++c)
            d[c] = t == 0 ? s[c] : static_cast<uint8_t>((s[c] * (256 - t) + d[c] * t) >> 8);
    });
}

void lmfIMAGE_ALPHA::DrawTransformed(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source,
                                     const lmfSPRITE* sprite) {
    if (!pixels || !drawable24(destination) || !sprite) return;
    const int32_t t = clampTransparency(sprite->transparency);
    walkTransformed(walkFor(this, sprite, true), x, y, source, [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
        if (!insideDestination(destination, dx, dy)) return;
        // Pixels are 4 bytes each, with the alpha in byte 3.
        const uint8_t* s = pixels + static_cast<int64_t>(sy) * stride + sx * 4;
        // The pixel's own alpha, scaled through lmfBlendTable when a transparency is set, weighs
        // the source against the destination out of 255.
        const int32_t alpha = t == 0 ? s[3] : lmfBlendTable[t][s[3]];
        uint8_t* d = bottomUpRow(destination, dy) + dx * 3;
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * alpha + d[c] * (255 - alpha)) >> 8);
    });
}
