// Helpers shared by the graphics tests: images filled from functions, pixel reads, a recording presenter.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "gfx/image.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"

// Colours here are 0x00RRGGBB.
inline lmfIMAGE* makeImage24(int32_t width, int32_t height, const std::function<uint32_t(int, int)>& colourAt) {
    auto* image = new lmfIMAGE(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image->pixels + (height - 1 - y) * image->stride + x * 3;
            const uint32_t c = colourAt(x, y);
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
        }
    return image;
}

inline lmfIMAGE* makeSolid24(int32_t width, int32_t height, uint32_t colour) {
    return makeImage24(width, height, [colour](int, int) { return colour; });
}

// colourAt gives 0xAARRGGBB.
inline lmfIMAGE_ALPHA* makeAlpha(int32_t width, int32_t height, const std::function<uint32_t(int, int)>& colourAt) {
    auto* image = new lmfIMAGE_ALPHA(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image->pixels + (height - 1 - y) * image->stride + x * 4;
            const uint32_t c = colourAt(x, y);
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
            p[3] = (c >> 24) & 0xFF;
        }
    return image;
}

// The 24-bit pixel at (x, y), lines from the top, as 0x00RRGGBB.
inline uint32_t pixelAt(const lmfIMAGE* image, int x, int y) {
    const uint8_t* p = image->pixels + (image->height - 1 - y) * image->stride + x * 3;
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

inline void setPixel(lmfIMAGE* image, int x, int y, uint32_t colour) {
    uint8_t* p = image->pixels + (image->height - 1 - y) * image->stride + x * 3;
    p[0] = colour & 0xFF;
    p[1] = (colour >> 8) & 0xFF;
    p[2] = (colour >> 16) & 0xFF;
}

// Records every presented rectangle and a copy of the picture at that moment.
class RecordingPresenter : public ScreenPresenter {
public:
    struct Call {
        lmfRECT area;
        std::vector<uint8_t> pixels;
        int32_t width, height, stride;
    };
    std::vector<Call> calls;
    void present(const PresentedPixels& picture, const lmfRECT& area) override {
        calls.push_back({area,
                         std::vector<uint8_t>(picture.pixels, picture.pixels + picture.stride * picture.height),
                         picture.width, picture.height, picture.stride});
    }
};
