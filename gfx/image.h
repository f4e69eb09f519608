// Reference-counted images: the base class with its virtual operations, 24-bit, fill and alpha
// images, and the 257 x 257 blend table shared by alpha and text images.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>

#include "res/rect.h"

struct lmfSPRITE;

// Base of every image. Pixels are 24-bit blue/green/red, rows bottom-up, stride rounded up to 4
// bytes, unless a class says otherwise. Created with one reference.
class lmfIMAGE {
public:
    int32_t refCount = 1;
    uint8_t* pixels = nullptr;  // owned through storage_ unless a class says otherwise
    int32_t byteSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;

    lmfIMAGE() = default;
    // A 24-bit image of zeros.
    lmfIMAGE(int32_t imageWidth, int32_t imageHeight);
    lmfIMAGE(const lmfIMAGE&) = delete;
    lmfIMAGE& operator=(const lmfIMAGE&) = delete;

    // The operations, in slot order.
    virtual ~lmfIMAGE();
    // Draws `source` (image coordinates, lines from the top) with its top-left corner at (x, y)
    // of the destination. Both rectangles are cut to their images.
    virtual void Draw(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source, int32_t transparency);
    virtual int32_t Reserved(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
    // Where the image lies when its anchor point (0..8) is at (x, y); other anchors leave *out as it is.
    virtual void Place(lmfRECT* out, int32_t x, int32_t y, int32_t anchor);
    // The pixel at (x, y) as 0x00RRGGBB as it shows over `colour` with the weight; 24-bit images
    // answer the pixel itself, and `colour` outside the image.
    virtual uint32_t SamplePixel(int32_t x, int32_t y, int32_t weight, uint32_t colour);
    virtual bool HitTest(int32_t x, int32_t y);
    virtual lmfSPRITE* FirstSprite() { return nullptr; }
    virtual void CollectUpdateArea(lmfRECT* rect, int32_t dx, int32_t dy);
    virtual void DrawTransformed(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source,
                                 const lmfSPRITE* sprite);
    virtual int32_t GetAlphaData(uint8_t* buffer, int32_t* outWidth, int32_t* outHeight);
    virtual void SetAlphaData(const uint8_t* mask, int32_t maskWidth, int32_t maskHeight, int32_t level);

protected:
    // Allocates zeroed pixel memory of stride x height (byteSize set too).
    void allocatePixels(int32_t rowStride);
    std::unique_ptr<uint8_t[]> storage_;
};

// Bytes per row of a 24-bit picture: width x 3 rounded up to a multiple of 4 (-1 when too wide).
inline int32_t stride24(int32_t width) {
    const int64_t bytes = ((int64_t{width} * 24 + 31) / 32) * 4;
    return bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes);
}
// Bytes per row of an 8-bit bottom-up bitmap (alpha exchange, masks).
inline int32_t stride8(int32_t width) {
    const int64_t bytes = ((int64_t{width} * 8 + 31) / 32) * 4;
    return bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes);
}

// The 24-bit picture read from BMP data (see loaders.h).
class lmfIMAGE_BMP : public lmfIMAGE {
public:
    using lmfIMAGE::lmfIMAGE;
};

// Draws a darkening (colour -1) or a tint over whatever it covers; has no pixels.
class lmfIMAGE_FILL : public lmfIMAGE {
public:
    int32_t level = 0;
    int32_t colour = -1;  // 0x00RRGGBB, or -1 for darkening

    lmfIMAGE_FILL(int32_t fillWidth, int32_t fillHeight, int32_t fillLevel, int32_t fillColour);
    void Draw(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source, int32_t transparency) override;
    uint32_t SamplePixel(int32_t x, int32_t y, int32_t weight, uint32_t colour) override;
    void DrawTransformed(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source,
                         const lmfSPRITE* sprite) override;
};

// 32-bit blue/green/red/alpha pixels, rows bottom-up, stride width x 4. A user of lmfBlendTable.
class lmfIMAGE_ALPHA : public lmfIMAGE {
public:
    uint8_t* savedAlpha = nullptr;  // the alpha before the first SetAlphaData, bottom-up rows of stride8

    lmfIMAGE_ALPHA();
    // Takes over zeroed 32-bit pixel memory of the size.
    lmfIMAGE_ALPHA(int32_t imageWidth, int32_t imageHeight);
    ~lmfIMAGE_ALPHA() override;
    void Draw(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source, int32_t transparency) override;
    uint32_t SamplePixel(int32_t x, int32_t y, int32_t weight, uint32_t colour) override;
    bool HitTest(int32_t x, int32_t y) override;
    void DrawTransformed(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source,
                         const lmfSPRITE* sprite) override;
    int32_t GetAlphaData(uint8_t* buffer, int32_t* outWidth, int32_t* outHeight) override;
    void SetAlphaData(const uint8_t* mask, int32_t maskWidth, int32_t maskHeight, int32_t level) override;

    // Adopts pixel memory of width x 4 x height bytes (replacing any held).
    void adoptPixels(std::unique_ptr<uint8_t[]> memory, int32_t imageWidth, int32_t imageHeight);

private:
    std::unique_ptr<uint8_t[]> savedStorage_;
};

// A picture decoded from PNG (see loaders.h).
class lmfIMAGE_PNG : public lmfIMAGE_ALPHA {
public:
    using lmfIMAGE_ALPHA::lmfIMAGE_ALPHA;
};

// A rectangle cut out of another alpha image.
class lmfIMAGE_CUT : public lmfIMAGE_ALPHA {
public:
    using lmfIMAGE_ALPHA::lmfIMAGE_ALPHA;
};

// Reference counting: +1 / -1, destroying at 0. Both accept null.
lmfIMAGE* lmfImageRetain(lmfIMAGE* image);
void lmfImageRelease(lmfIMAGE* image);

// A fill image; colour in this subsystem's 0x00RRGGBB layout, -1 to darken.
lmfIMAGE_FILL* lmfImageCreateFill(int32_t width, int32_t height, int32_t level, int32_t colour);
// A new alpha image holding `rect` of the source, mirrored top to bottom (see the .cpp).
lmfIMAGE_CUT* lmfImageCreateCut(lmfIMAGE_ALPHA* source, const lmfRECT& rect);

// lmfBlendTable[t][a] = a - floor(a * t / 256) for t, a in 0..256; valid while it has users.
using BlendTableRow = uint8_t[257];
extern BlendTableRow* lmfBlendTable;
void blendTableAddUser();
void blendTableRemoveUser();
int blendTableUsers();

// Diagnostic texts of the alpha exchange on images without alpha.
inline constexpr const char* kGetAlphaUnsupported = "GetAlphaData はサポートされていないよ";
inline constexpr const char* kSetAlphaUnsupported = "SetAlphaData はサポートされていないよ";
