// Text images: drawing, sampling and the transformed draw of coverage maps.
#include <cstring>

#include "gfx/blit.h"
#include "gfx/kernels.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "gfx/transform.h"

namespace {
// Transparency is pinned to 0..256 so it can index lmfBlendTable rows.
int32_t clampTransparency(int32_t t) { return t < 0 ? 0 : t > 256 ? 256 : t; }
}  // namespace

// Each text image counts as a user of the shared blend table for as long as it lives; the
// destructor removes that count.
lmfIMAGE_TEXT::lmfIMAGE_TEXT() { blendTableAddUser(); }

lmfIMAGE_TEXT::~lmfIMAGE_TEXT() { blendTableRemoveUser(); }

void lmfIMAGE_TEXT::setCoverage(std::unique_ptr<uint8_t[]> coverage, int32_t mapWidth, int32_t mapHeight) {
    // The image takes ownership of the map; pixels points into storage_ and stays valid until the
    // next setCoverage or destruction.
    storage_ = std::move(coverage);
    pixels = storage_.get();
    width = mapWidth;
    height = mapHeight;
    // Rows have no padding, so byteSize is exactly width * height.
    stride = mapWidth;
    byteSize = mapWidth * mapHeight;
    setColour(0xFFFFFF, false);
}

void lmfIMAGE_TEXT::setColour(uint32_t gdiColour, bool invertCoverage) {
    // Swaps the red and blue bytes: GDI red 0x000000FF becomes 0x00FF0000 in the 0x00RRGGBB
    // layout.
    colour = ((gdiColour & 0xFF) << 16) | (gdiColour & 0xFF00) | ((gdiColour >> 16) & 0xFF);
    invert = invertCoverage;
    // With an empty map drawCoverage is null, and Draw, SamplePixel and DrawTransformed then
    // return without touching the destination.
    drawStorage_.reset(byteSize > 0 ? new uint8_t[byteSize] : nullptr);
    drawCoverage = drawStorage_.get();
    // Inversion maps each coverage value c to 255 - c, so 28 becomes 227.
    for (int32_t i = 0; i < byteSize; ++i) drawCoverage[i] = invert ? 255 - pixels[i] : pixels[i];
}

void lmfIMAGE_TEXT::Draw(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source, int32_t transparency) {
    if (!drawCoverage || !drawable24(destination)) return;
    lmfRECT s = source;
    // Nothing is drawn when clipBlit rejects the rectangle.
    if (!clipBlit(x, y, s, width, height, destination->width, destination->height)) return;
    const int32_t t = clampTransparency(transparency);
    const PixelKernels& kernels = activeKernels();
    // Coverage lines are top-down and the destination is reached through bottomUpRow, so source
    // line L lands on destination line y + (L - s.top).
    for (int32_t line = s.top; line < s.bottom; ++line)
        kernels.textRow(bottomUpRow(destination, y + line - s.top) + x * 3, drawCoverage + line * stride + s.left,
                        s.right - s.left, colour, t);
}

uint32_t lmfIMAGE_TEXT::SamplePixel(int32_t x, int32_t y, int32_t weight, uint32_t under) {
    if (!drawCoverage || x < 0 || y < 0 || x >= width || y >= height) return under;
    const int32_t t = clampTransparency(weight);
    // A weight of 0 uses the coverage unchanged; any other weight scales it through lmfBlendTable.
    const int32_t k = t == 0 ? drawCoverage[y * stride + x] : lmfBlendTable[t][drawCoverage[y * stride + x]];
    uint32_t result = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t ink = (colour >> (8 * c)) & 0xFF, d = (under >> (8 * c)) & 0xFF;
        // Each channel is blended by k out of 255 and shifted by 8: ink 255 over 0 at k = 255
        // gives 65025 >> 8 = 254.
        result |= static_cast<uint32_t>((ink * k + d * (255 - k)) >> 8) << (8 * c);
    }
    return result;
}

void lmfIMAGE_TEXT::DrawTransformed(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source,
                                    const lmfSPRITE* sprite) {
    if (!drawCoverage || !drawable24(destination) || !sprite) return;
    const int32_t t = clampTransparency(sprite->transparency);
    const int32_t w = sprite->rect.right - sprite->rect.left, h = sprite->rect.bottom - sprite->rect.top;
    // Text lines run top-down, so the walk gets bottomUp false, which negates the rotation and
    // steps source rows downward.
    const TransformWalk walk{w < width ? w : width, h < height ? h : height, height, sprite->rotation, sprite->zoom,
                             false};
    // ink[0] takes the low byte of colour and ink[2] the high one, in the same order as
    // destination bytes d[0..2].
    const int32_t ink[3] = {static_cast<int32_t>(colour & 0xFF), static_cast<int32_t>((colour >> 8) & 0xFF),
                            static_cast<int32_t>((colour >> 16) & 0xFF)};
    walkTransformed(walk, x, y, source, [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
        if (dx < 0 || dy < 0 || dx >= destination->width || dy >= destination->height) return;
        const uint8_t coverage = drawCoverage[sy * stride + sx];
        const int32_t k = t == 0 ? coverage : lmfBlendTable[t][coverage];
        uint8_t* d = bottomUpRow(destination, dy) + dx * 3;
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((ink[c] * k + d[c] * (255 - k)) >> 8);
    });
}

void downsampleCoverage(const uint8_t* bits, int32_t rowBytes, int32_t bitsWidth, int32_t bitsHeight,
                        uint8_t* coverage) {
    // Each output pixel covers a 3 x 3 block, and samples past the edges count as unset: a 10-wide
    // picture gives 4 columns, the last of which reads only column 9.
    const int32_t outWidth = (bitsWidth + 2) / 3, outHeight = (bitsHeight + 2) / 3;
    auto sample = [&](int32_t column, int32_t row) -> int {
        if (column >= bitsWidth || row >= bitsHeight) return 0;
        // Column 10 reads byte 1 of its row, at bit 7 - 2 = 5.
        return (bits[row * rowBytes + column / 8] >> (7 - column % 8)) & 1;
    };
    for (int32_t y = 0; y < outHeight; ++y)
        for (int32_t x = 0; x < outWidth; ++x) {
            int count = 0;
            for (int32_t dy = 0; dy < 3; ++dy)
                for (int32_t dx = 0; dx < 3; ++dx) count += sample(3 * x + dx, 3 * y + dy);
            coverage[y * outWidth + x] = kCoverageTable[count];
        }
}
