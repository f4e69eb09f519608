// Screens, sprites and the dirty-rectangle compositor.
#pragma once

#include <cstdint>

#include "gfx/image.h"
#include "res/rect.h"

class lmfSCREEN;

// A hook that draws a sprite itself: called during composition with the screen whose pixel memory
// is being composed (bottom-up 24-bit rows) and the user value.
struct SpriteDrawHook {
    void (*function)(lmfIMAGE* surface, void* user) = nullptr;
    void* user = nullptr;
};

// One placement of one image on one screen; owned by the screen's list, holds one image reference.
struct lmfSPRITE {
    lmfSCREEN* owner = nullptr;
    lmfRECT rect;  // where the image lies on the owner (from Place)
    int32_t z = 0;
    bool visible = false;
    lmfIMAGE* image = nullptr;
    int32_t transparency = 0;
    int32_t anchor = 0;
    lmfRECT clip;  // when not empty, the source area is cut to it (image coordinates)
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    int32_t rotation = 0;  // degrees
    int32_t zoom = 0;      // 16.16 step change
    lmfRECT bounds;        // when not empty, the sprite's screen area instead of rect
    lmfSPRITE* prev = nullptr;
    lmfSPRITE* next = nullptr;
    SpriteDrawHook* drawHook = nullptr;  // freed with the sprite
};

// The area a sprite covers on its screen: bounds when not empty, else rect.
inline const lmfRECT& spriteArea(const lmfSPRITE* sprite) {
    return rectIsEmpty(sprite->bounds) ? sprite->rect : sprite->bounds;
}

// An image made of z-ordered sprites with a dirty area; its pixel memory (the "DIB section") is
// created by the first composition and kept for the screen's lifetime.
class lmfSCREEN : public lmfIMAGE {
public:
    int32_t background = -1;  // GDI colour 0x00BBGGRR used when there are no sprites; -1 black
    lmfSPRITE* sprites = nullptr;  // ascending z
    lmfRECT dirty;
    lmfRECT bounds;

    lmfSCREEN(int32_t screenWidth, int32_t screenHeight, int32_t backgroundColour);
    ~lmfSCREEN() override;
    void Draw(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source, int32_t transparency) override;
    lmfSPRITE* FirstSprite() override { return sprites; }
    void CollectUpdateArea(lmfRECT* rect, int32_t dx, int32_t dy) override;
    virtual lmfSPRITE* AddSprite(int32_t x, int32_t y, int32_t z, lmfIMAGE* image, int32_t anchor);

    // True once the pixel memory exists.
    bool hasPixels() const { return pixels != nullptr; }
    // Creates the pixel memory (zeroed) when it does not exist yet.
    void ensurePixels();
};

lmfSCREEN* lmfScreenCreate(int32_t width, int32_t height, int32_t background);
// Convenience for the screen's slot 11.
inline lmfSPRITE* AddSprite(lmfSCREEN* screen, int32_t x, int32_t y, int32_t z, lmfIMAGE* image, int32_t anchor) {
    return screen->AddSprite(x, y, z, image, anchor);
}
void lmfSpriteRemove(lmfSPRITE* sprite);
void lmfScreenRemoveAll(lmfSCREEN* screen);
void lmfSpriteMove(lmfSPRITE* sprite, int32_t x, int32_t y);
bool lmfSpriteShow(lmfSPRITE* sprite, bool visible);
int32_t lmfSpriteSetTransparency(lmfSPRITE* sprite, int32_t transparency);
void lmfSpriteSetZ(lmfSCREEN* screen, lmfSPRITE* sprite, int32_t z);
void lmfSpriteSetImage(lmfSPRITE* sprite, lmfIMAGE* image);
// dirty = (dirty u rect) n bounds; null does nothing.
void lmfScreenInvalidate(lmfSCREEN* screen, const lmfRECT* rect);
// Collects nested screens' dirty areas, clips to the bounds, copies out when given.
lmfRECT lmfScreenUpdateArea(lmfSCREEN* screen, lmfRECT* out);
// Redraws the dirty area into the pixel memory, empties it, returns the pixels.
uint8_t* lmfScreenCompose(lmfSCREEN* screen);

// The fatal text of removing a sprite its owner does not hold.
inline constexpr const char* kSpriteNotFound = "削除する場所がない";
