// The image base class (24-bit pixels), reference counting, placement, and fill images.
#include "gfx/image.h"

#include <climits>
#include <cstring>

#include "gfx/blit.h"
#include "gfx/kernels.h"
#include "res/fatal.h"

// Negative sizes become 0.
lmfIMAGE::lmfIMAGE(int32_t imageWidth, int32_t imageHeight) {
    width = imageWidth > 0 ? imageWidth : 0;
    height = imageHeight > 0 ? imageHeight : 0;
    allocatePixels(stride24(width));
}

lmfIMAGE::~lmfIMAGE() = default;

// Sets stride, byteSize and the pixel memory together. Plain and alpha images both pass their row
// size here.
void lmfIMAGE::allocatePixels(int32_t rowStride) {
    // Sizes whose pixel memory would not fit the 32-bit byte count make an empty image.
    if (int64_t{rowStride} * height > INT32_MAX || rowStride < 0) width = height = rowStride = 0;
    stride = rowStride;
    byteSize = stride * height;
    // Value-initialised, so new pixels start at 0. A byteSize of 0 leaves pixels null, which the
    // drawing methods check.
    storage_.reset(byteSize > 0 ? new uint8_t[byteSize]() : nullptr);
    pixels = storage_.get();
}

// transparency of 0 or below copies, 1..255 blends through blendRow24, and 256 or above draws
// nothing.
void lmfIMAGE::Draw(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source, int32_t transparency) {
    if (transparency >= 256 || !pixels || !drawable24(destination)) return;
    lmfRECT s = source;
    if (!clipBlit(x, y, s, width, height, destination->width, destination->height)) return;
    const int32_t bytes = (s.right - s.left) * 3;
    const int32_t lines = s.bottom - s.top;
    // Requires whole, unpadded-equal rows on both sides and more than one line. Otherwise the
    // per-line loop below runs.
    if (transparency <= 0 && bytes == stride && bytes == destination->stride && lines > 1) {
        // Whole rows on both sides: the lines are one block of memory (the lowest line first).
        std::memcpy(bottomUpRow(destination, y + lines - 1), bottomUpRow(this, s.bottom - 1),
                    static_cast<size_t>(bytes) * static_cast<size_t>(lines));
        return;
    }
    const PixelKernels& kernels = activeKernels();
    for (int32_t line = s.top; line < s.bottom; ++line) {
        const uint8_t* from = bottomUpRow(this, line) + s.left * 3;
        uint8_t* to = bottomUpRow(destination, y + line - s.top) + x * 3;
        if (transparency <= 0)
            std::memcpy(to, from, bytes);
        else
            kernels.blendRow24(to, from, bytes, transparency);
    }
}

// The anchor picks a 3x3 point: anchor % 3 gives left, centre or right, and anchor / 3 gives top,
// middle or bottom. Anchor 4 for a 100x50 image at (320,240) gives {270,215,370,265}. Values
// outside 0..8 leave *out unchanged.
void lmfIMAGE::Place(lmfRECT* out, int32_t x, int32_t y, int32_t anchor) {
    if (anchor < 0 || anchor > 8) return;
    const int32_t w = width, h = height;
    int32_t left = x, top = y;
    switch (anchor % 3) {
        case 1: left = x - w / 2; break;
        case 2: left = x - w; break;
        default: break;
    }
    switch (anchor / 3) {
        case 1: top = y - h / 2; break;
        case 2: top = y - h; break;
        default: break;
    }
    *out = {left, top, left + w, top + h};
}

uint32_t lmfIMAGE::SamplePixel(int32_t x, int32_t y, int32_t, uint32_t colour) {
    if (!pixels || x < 0 || y < 0 || x >= width || y >= height) return colour;
    const uint8_t* p = bottomUpRow(this, y) + x * 3;
    // Packs byte 0 lowest, the same channel order the other SamplePixel methods use. The weight is
    // ignored.
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

// Every point inside the bounds is a hit, even with no pixel memory.
bool lmfIMAGE::HitTest(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < width && y < height; }

void lmfIMAGE::CollectUpdateArea(lmfRECT*, int32_t, int32_t) {}

int32_t lmfIMAGE::GetAlphaData(uint8_t*, int32_t*, int32_t*) {
    debugTrace("%s", kGetAlphaUnsupported);
    return 0;
}

void lmfIMAGE::SetAlphaData(const uint8_t*, int32_t, int32_t, int32_t) { debugTrace("%s", kSetAlphaUnsupported); }

lmfIMAGE* lmfImageRetain(lmfIMAGE* image) {
    if (image) ++image->refCount;
    return image;
}

void lmfImageRelease(lmfIMAGE* image) {
    // Deletes the image when the last reference goes. A null image is ignored.
    if (image && --image->refCount == 0) delete image;
}

// Fill images.

lmfIMAGE_FILL::lmfIMAGE_FILL(int32_t fillWidth, int32_t fillHeight, int32_t fillLevel, int32_t fillColour)
    : level(fillLevel), colour(fillColour) {
    // No pixel memory is made, and the sizes are stored as given. stride holds the width, not a
    // byte count.
    width = fillWidth;
    height = fillHeight;
    stride = fillWidth;
}

namespace {

// The strength the fill shows with under a transparency.
int32_t fillStrength(int32_t level, int32_t transparency) {
    // The transparency scales the level out of 256. Level 200 at transparency 128 gives 100, and a
    // negative transparency gives a negative strength.
    return transparency == 0 ? level : (transparency * level) / 256;
}

uint8_t tintChannel(int32_t c, int32_t d, int32_t strength) {
    // `strength` is the share of the destination d that stays. With c 255, d 0 and strength 64,
    // this gives 255 * 191 >> 8 = 190. The clamp covers strengths outside 0..256.
    const int32_t value = (c * (255 - strength) + d * strength) >> 8;
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

void lmfIMAGE_FILL::Draw(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source, int32_t transparency) {
    // A fill at level 0 draws nothing. Colour -1 darkens toward black, and any other colour tints
    // toward its three bytes.
    if (level == 0 || !drawable24(destination)) return;
    // A fill covers whatever rectangle it is given, whatever its own size.
    lmfRECT s = source;
    if (!clipBlit(x, y, s, INT32_MAX, INT32_MAX, destination->width, destination->height)) return;
    const int32_t strength = fillStrength(level, transparency);
    const int32_t pixelsPerRow = s.right - s.left;
    const PixelKernels& kernels = activeKernels();
    for (int32_t line = 0; line < s.bottom - s.top; ++line) {
        uint8_t* to = bottomUpRow(destination, y + line) + x * 3;
        if (colour == -1) {
            if (strength == 256) break;  // d * 256 / 256: nothing changes
            if (strength >= 0 && strength <= 1) {
                std::memset(to, 0, static_cast<size_t>(pixelsPerRow) * 3);  // d * 1 / 256 is 0 for every byte
            } else if (strength > 1 && strength < 256) {
                kernels.darkenRow(to, pixelsPerRow * 3, strength);
            } else {
                // Strengths below 0 or above 256 take this clamped per-byte path.
                for (int32_t i = 0; i < pixelsPerRow * 3; ++i) to[i] = tintChannel(0, to[i], strength);
            }
        } else {
            const int32_t channel[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
            for (int32_t i = 0; i < pixelsPerRow; ++i, to += 3)
                for (int c = 0; c < 3; ++c) to[c] = tintChannel(channel[c], to[c], strength);
        }
    }
}

uint32_t lmfIMAGE_FILL::SamplePixel(int32_t, int32_t, int32_t weight, uint32_t over) {
    // Applies the same mix as Draw to the one colour `over`, with the weight in place of the
    // transparency.
    if (level == 0) return over;
    const int32_t strength = fillStrength(level, weight);
    uint32_t result = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t d = (over >> (8 * c)) & 0xFF;
        const uint8_t value = colour == -1 ? tintChannel(0, d, strength)
                                           : tintChannel((colour >> (8 * c)) & 0xFF, d, strength);
        result |= static_cast<uint32_t>(value) << (8 * c);
    }
    return result;
}

void lmfIMAGE_FILL::DrawTransformed(lmfIMAGE*, int32_t, int32_t, const lmfRECT&, const lmfSPRITE*) {
    fatalError("no support");
}

lmfIMAGE_FILL* lmfImageCreateFill(int32_t width, int32_t height, int32_t level, int32_t colour) {
    return new lmfIMAGE_FILL(width, height, level, colour);
}
