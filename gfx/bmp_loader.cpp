// BMP data into 24-bit images, and solid-colour images made through BMP data.
#include <climits>
#include <cstring>
#include <vector>

#include "res/endian.h"
#include "gfx/loaders.h"
#include "res/fatal.h"

namespace {

constexpr int32_t kColourTableOffset = 54;


lmfIMAGE_BMP* corrupt(const char* why) {
    debugTrace("lmfImageCreateBmp: %s", why);
    return nullptr;
}

}  // namespace

lmfIMAGE_BMP* lmfImageCreateBmp(lmfSTREAM* stream) {
    if (!stream) return nullptr;
    const int32_t size = lmfStreamSize(stream);
    if (size < kColourTableOffset) return corrupt("shorter than its headers");
    std::vector<uint8_t> file(static_cast<size_t>(size));
    if (lmfStreamRead(stream, file.data(), size) != size) return corrupt("short read");
    const uint8_t* data = file.data();
    const int64_t offset = readLE32(data + 10);
    const int64_t width = static_cast<int32_t>(readLE32(data + 18));
    const int64_t height = static_cast<int32_t>(readLE32(data + 22));
    const int bits = readLE16(data + 28);
    if (width <= 0 || height <= 0) return corrupt("size not positive");
    // Both sizes are below 2^31 and a row is at most 65535 bits a pixel, so the row sizes fit
    // 64 bits; their products with the height may not, hence the divisions.
    const int64_t stride = ((width * 24 + 31) / 32) * 4;
    if (stride > INT32_MAX / height) return corrupt("too large");
    const bool indexed = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    // The rows the headers promise must be in the file, whatever the bit count (also the ones
    // left unconverted), so a damaged header never makes a huge picture out of a few bytes.
    const int64_t sourceStride = ((int64_t{bits > 0 ? bits : 1} * width + 31) / 32) * 4;
    if (offset > size || sourceStride > (size - offset) / height) return corrupt("pixel data past the end");
    auto* image = new lmfIMAGE_BMP(static_cast<int32_t>(width), static_cast<int32_t>(height));
    const uint8_t* source = data + offset;
    if (bits == 24) {
        std::memcpy(image->pixels, source, static_cast<size_t>(stride * height));
    } else if (bits == 16) {
        for (int64_t row = 0; row < height; ++row) {
            const uint8_t* from = source + row * sourceStride;
            uint8_t* to = image->pixels + row * stride;
            for (int64_t x = 0; x < width; ++x, to += 3) {
                const uint16_t v = readLE16(from + 2 * x);
                to[0] = static_cast<uint8_t>((v & 31) * 8);
                to[1] = static_cast<uint8_t>(((v >> 5) & 31) * 8);
                to[2] = static_cast<uint8_t>(((v >> 10) & 31) * 8);
            }
        }
    } else if (indexed) {
        const int perByte = 8 / bits;
        const int mask = (1 << bits) - 1;
        for (int64_t row = 0; row < height; ++row) {
            const uint8_t* from = source + row * sourceStride;
            uint8_t* to = image->pixels + row * stride;
            for (int64_t x = 0; x < width; ++x, to += 3) {
                const int shift = (perByte - 1 - static_cast<int>(x % perByte)) * bits;
                const int index = (from[x / perByte] >> shift) & mask;
                const int64_t entry = kColourTableOffset + 4 * index;
                if (entry + 3 > size) {
                    lmfImageRelease(image);
                    return corrupt("colour index past the colour table");
                }
                std::memcpy(to, data + entry, 3);
            }
        }
    }
    // Other bit counts are not supported: the pixels stay as they were made (zero).
    return image;
}

lmfIMAGE_BMP* createSolidImage(int32_t width, int32_t height, uint32_t gdiColour) {
    const int64_t rowBytes = ((int64_t{width} * 8 + 31) / 32) * 4;
    const int64_t total = 1078 + int64_t{height} * rowBytes;
    if (width <= 0 || height <= 0 || total > INT32_MAX) return nullptr;
    std::vector<uint8_t> file(static_cast<size_t>(total), 0);
    uint8_t* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    writeLE32(p + 2, static_cast<uint32_t>(total));
    writeLE32(p + 10, 62);
    writeLE32(p + 14, 40);
    writeLE32(p + 18, static_cast<uint32_t>(width));
    writeLE32(p + 22, static_cast<uint32_t>(height));
    p[28] = 8;
    p[54] = static_cast<uint8_t>(gdiColour >> 16);
    p[55] = static_cast<uint8_t>(gdiColour >> 8);
    p[56] = static_cast<uint8_t>(gdiColour);
    StreamRef stream(lmfStreamOpenMemory(p, static_cast<int32_t>(total)));
    return lmfImageCreateBmp(stream.get());
}
