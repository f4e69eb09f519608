// Alpha images: per-pixel alpha drawing, sampling, hit tests, alpha exchange and cuts.
#include <climits>
#include <cstring>

#include "gfx/blit.h"
#include "gfx/image.h"
#include "gfx/kernels.h"
#include "res/fatal.h"

// Each alpha image counts as a blend-table user for its whole lifetime, so lmfBlendTable exists
// while SamplePixel can read it.
lmfIMAGE_ALPHA::lmfIMAGE_ALPHA() { blendTableAddUser(); }

lmfIMAGE_ALPHA::lmfIMAGE_ALPHA(int32_t imageWidth, int32_t imageHeight) {
    blendTableAddUser();
    width = imageWidth > 0 ? imageWidth : 0;
    height = imageHeight > 0 ? imageHeight : 0;
    // Four bytes per pixel. A width whose row size would pass INT32_MAX passes -1, which
    // allocatePixels turns into an empty image.
    allocatePixels(int64_t{width} * 4 > INT32_MAX ? -1 : width * 4);
}

lmfIMAGE_ALPHA::~lmfIMAGE_ALPHA() { blendTableRemoveUser(); }

// Takes ownership of `memory`, which must hold width * 4 * height bytes. Rows are unpadded.
void lmfIMAGE_ALPHA::adoptPixels(std::unique_ptr<uint8_t[]> memory, int32_t imageWidth, int32_t imageHeight) {
    storage_ = std::move(memory);
    pixels = storage_.get();
    width = imageWidth;
    height = imageHeight;
    stride = width * 4;
    byteSize = stride * height;
}

// transparency 0 draws with plain per-pixel alpha, and 1..255 fades the image. Negative values
// add, with strength -transparency capped at 256 (-300 gives 256). 256 and above draw nothing.
void lmfIMAGE_ALPHA::Draw(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source, int32_t transparency) {
    if (transparency >= 256 || !pixels || !drawable24(destination)) return;
    lmfRECT s = source;
    if (!clipBlit(x, y, s, width, height, destination->width, destination->height)) return;
    const int32_t count = s.right - s.left;
    const PixelKernels& kernels = activeKernels();
    for (int32_t line = s.top; line < s.bottom; ++line) {
        // Source pixels take four bytes and destination pixels three, hence the two offsets.
        const uint8_t* from = bottomUpRow(this, line) + s.left * 4;
        uint8_t* to = bottomUpRow(destination, y + line - s.top) + x * 3;
        if (transparency == 0)
            kernels.alphaRow(to, from, count);
        else if (transparency > 0)
            kernels.alphaRowFaded(to, from, count, transparency);
        else
            kernels.alphaRowAdditive(to, from, count, transparency < -256 ? 256 : -transparency);
    }
}

// The weight is clamped to 0..256 and scales the alpha through the blend table. Alpha 200 at
// weight 128 gives 200 - 100 = 100. Each channel then mixes with `colour`'s byte at the same
// position.
uint32_t lmfIMAGE_ALPHA::SamplePixel(int32_t x, int32_t y, int32_t weight, uint32_t colour) {
    if (!pixels || x < 0 || y < 0 || x >= width || y >= height) return colour;
    const uint8_t* p = bottomUpRow(this, y) + x * 4;
    const int32_t t = weight < 0 ? 0 : weight > 256 ? 256 : weight;
    const int32_t alpha = t == 0 ? p[3] : lmfBlendTable[t][p[3]];
    uint32_t result = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t under = (colour >> (8 * c)) & 0xFF;
        result |= static_cast<uint32_t>((p[c] * alpha + under * (255 - alpha)) >> 8) << (8 * c);
    }
    return result;
}

bool lmfIMAGE_ALPHA::HitTest(int32_t x, int32_t y) {
    if (!pixels || x < 0 || y < 0 || x >= width || y >= height) return false;
    // Any nonzero alpha counts as a hit.
    return bottomUpRow(this, y)[x * 4 + 3] != 0;
}

// Returns the byte total even for a null buffer, so a first call can size it.
int32_t lmfIMAGE_ALPHA::GetAlphaData(uint8_t* buffer, int32_t* outWidth, int32_t* outHeight) {
    if (outWidth) *outWidth = width;
    if (outHeight) *outHeight = height;
    const int32_t rowBytes = stride8(width);
    if (buffer) {
        for (int32_t row = 0; row < height; ++row) {
            // Rows are copied in memory order without flipping. Each is zero-padded to
            // stride8(width) bytes.
            const uint8_t* from = pixels + static_cast<int64_t>(row) * stride;
            uint8_t* to = buffer + static_cast<int64_t>(row) * rowBytes;
            for (int32_t x = 0; x < width; ++x) to[x] = from[x * 4 + 3];
            std::memset(to + width, 0, rowBytes - width);
        }
    }
    return height * rowBytes;
}

// The first call snapshots the original alpha in savedAlpha. Every call rebuilds from that
// snapshot, so thresholds never accumulate. With level 128, a mask byte of 100 gives alpha 0 and
// 200 restores the original. Level 0 restores every pixel.
void lmfIMAGE_ALPHA::SetAlphaData(const uint8_t* mask, int32_t maskWidth, int32_t maskHeight, int32_t level) {
    if (level < 0) {
        debugTrace("加算値マイナスは動きませんよ(%d)", level);
        return;
    }
    if (!mask || !pixels) return;
    const int32_t rowBytes = stride8(width);
    if (!savedAlpha) {
        savedStorage_.reset(new uint8_t[static_cast<size_t>(height) * rowBytes]);
        savedAlpha = savedStorage_.get();
        GetAlphaData(savedAlpha, nullptr, nullptr);
    }
    // The mask is meant to have the image's size; a different one is only read where it exists.
    const int32_t maskRowBytes = stride8(maskWidth);
    const int32_t rows = maskHeight < height ? maskHeight : height;
    const int32_t columns = maskWidth < width ? maskWidth : width;
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t* maskRow = mask + static_cast<int64_t>(row) * maskRowBytes;
        const uint8_t* saved = savedAlpha + static_cast<int64_t>(row) * rowBytes;
        uint8_t* to = pixels + static_cast<int64_t>(row) * stride;
        for (int32_t x = 0; x < columns; ++x) to[x * 4 + 3] = maskRow[x] < level ? 0 : saved[x];
    }
}

// A cut sized by the rectangle is always returned, even without a source. A side whose size passes
// INT32_MAX becomes 0.
lmfIMAGE_CUT* lmfImageCreateCut(lmfIMAGE_ALPHA* source, const lmfRECT& rect) {
    const int64_t cutWidth = int64_t{rect.right} - rect.left, cutHeight = int64_t{rect.bottom} - rect.top;
    auto* cut = new lmfIMAGE_CUT(cutWidth > INT32_MAX ? 0 : static_cast<int32_t>(cutWidth),
                                 cutHeight > INT32_MAX ? 0 : static_cast<int32_t>(cutHeight));
    if (!source || !source->pixels) return cut;
    // Memory row i of the cut is the source's memory row rect.bottom - 1 - i: the rectangle is
    // measured from the source's bottom line and comes out mirrored top to bottom.
    const int32_t firstColumn = rect.left < 0 ? 0 : rect.left;
    const int32_t endColumn = rect.right > source->width ? source->width : rect.right;
    if (endColumn <= firstColumn || !cut->pixels) return cut;
    for (int32_t row = 0; row < cut->height; ++row) {
        const int64_t sourceRow = int64_t{rect.bottom} - 1 - row;
        if (sourceRow < 0 || sourceRow >= source->height) continue;
        // A negative rect.left shifts the copy right in the cut. With left -2, source column 0
        // lands at cut column 2.
        std::memcpy(cut->pixels + static_cast<int64_t>(row) * cut->stride + (firstColumn - rect.left) * 4,
                    source->pixels + sourceRow * source->stride + firstColumn * 4,
                    static_cast<size_t>(endColumn - firstColumn) * 4);
    }
    return cut;
}
