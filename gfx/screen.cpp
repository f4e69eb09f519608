// Screens: the z-ordered sprite list, dirty-area bookkeeping, composition and nested layers.
#include "gfx/screen.h"

#include <climits>

#include "gfx/blit.h"
#include "res/fatal.h"

namespace {

void unlinkSprite(lmfSCREEN* screen, lmfSPRITE* sprite) {
    // A sprite without prev is the head, so the list head moves to its next; the links are cleared
    // afterwards.
    if (sprite->prev)
        sprite->prev->next = sprite->next;
    else
        screen->sprites = sprite->next;
    if (sprite->next) sprite->next->prev = sprite->prev;
    sprite->prev = sprite->next = nullptr;
}

// Ascending z; a sprite goes after every sprite of its own z, so the last inserted draws last.
void insertByZ(lmfSCREEN* screen, lmfSPRITE* sprite) {
    lmfSPRITE* head = screen->sprites;
    if (!head || sprite->z < head->z) {
        sprite->prev = nullptr;
        sprite->next = head;
        if (head) head->prev = sprite;
        screen->sprites = sprite;
        return;
    }
    // Walks past every sprite with z not above the new one: among z values 1, 2, 2, 5, a new z 2
    // goes after the second 2 and before 5.
    lmfSPRITE* after = head;
    while (after->next && after->next->z <= sprite->z) after = after->next;
    sprite->prev = after;
    sprite->next = after->next;
    if (after->next) after->next->prev = sprite;
    after->next = sprite;
}

void markSprite(lmfSPRITE* sprite) {
    // Sprites without an owner are ignored; callers mark before a change, after it, or both, so
    // old and new areas get redrawn.
    if (sprite->owner) lmfScreenInvalidate(sprite->owner, &spriteArea(sprite));
}

// The source rectangle of a sprite for a screen area, in image coordinates, with the scroll
// offset and the clip applied.
lmfRECT spriteSource(const lmfSPRITE* sprite, const lmfRECT& area) {
    // Screen area to image coordinates: a sprite placed at left 100, top 50 maps screen area {110,
    // 60, ...} to source {10, 10, ...}.
    lmfRECT source = rectOffset(area, -sprite->rect.left, -sprite->rect.top);
    if (sprite->scrollX != 0 || sprite->scrollY != 0)
        source = rectIntersect(rectOffset(source, sprite->scrollX, sprite->scrollY), spriteArea(sprite));
    if (!rectIsEmpty(sprite->clip)) source = rectIntersect(source, sprite->clip);
    return source;
}

// A zoom of 0 means no step change, so only a nonzero rotation or zoom routes drawing through
// DrawTransformed.
bool isTransformed(const lmfSPRITE* sprite) { return sprite->rotation != 0 || sprite->zoom != 0; }

void fillRect24(lmfIMAGE* image, const lmfRECT& r, uint8_t blue, uint8_t green, uint8_t red) {
    for (int32_t line = r.top; line < r.bottom; ++line) {
        // bottomUpRow maps a line counted from the top to its row in the bottom-up memory; each
        // pixel is 3 bytes.
        uint8_t* p = bottomUpRow(image, line) + r.left * 3;
        for (int32_t x = r.left; x < r.right; ++x, p += 3) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
}

}  // namespace

lmfSCREEN::lmfSCREEN(int32_t screenWidth, int32_t screenHeight, int32_t backgroundColour)
    : background(backgroundColour) {
    width = screenWidth > 0 ? screenWidth : 0;
    height = screenHeight > 0 ? screenHeight : 0;
    // A size whose pixel memory would not fit the 32-bit byte count makes an empty screen.
    if ((int64_t{width} * 24 + 31) / 32 * 4 * height > INT32_MAX) width = height = 0;
    stride = stride24(width);
    byteSize = stride * height;
    bounds = {0, 0, width, height};
}

// Removing all sprites releases the image reference each one holds.
lmfSCREEN::~lmfSCREEN() { lmfScreenRemoveAll(this); }

void lmfSCREEN::ensurePixels() {
    if (!pixels) allocatePixels(stride24(width));
}

lmfSPRITE* lmfSCREEN::AddSprite(int32_t x, int32_t y, int32_t z, lmfIMAGE* image, int32_t anchor) {
    auto* sprite = new lmfSPRITE{};
    sprite->owner = this;
    sprite->z = z;
    sprite->anchor = anchor;
    sprite->visible = true;
    sprite->image = image;
    // Without an image the sprite's rect stays empty; the dirty area is not clipped here, since
    // composition and lmfScreenUpdateArea clip to bounds.
    if (image) image->Place(&sprite->rect, x, y, anchor);
    dirty = rectUnion(dirty, sprite->rect);
    lmfImageRetain(image);
    insertByZ(this, sprite);
    return sprite;
}

void lmfSCREEN::CollectUpdateArea(lmfRECT* rect, int32_t dx, int32_t dy) {
    *rect = rectUnion(*rect, rectOffset(dirty, dx, dy));
    for (lmfSPRITE* sprite = sprites; sprite; sprite = sprite->next) {
        if (sprite->visible && sprite->image)
            sprite->image->CollectUpdateArea(rect, dx + sprite->rect.left, dy + sprite->rect.top);
    }
}

void lmfSCREEN::Draw(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source, int32_t transparency) {
    // ox and oy move source coordinates to the destination.
    const int32_t ox = x - source.left, oy = y - source.top;
    for (lmfSPRITE* sprite = sprites; sprite; sprite = sprite->next) {
        if (!sprite->visible || !sprite->image) continue;
        lmfRECT area = rectIntersect(rectIntersect(source, spriteArea(sprite)), bounds);
        if (rectIsEmpty(area)) continue;
        if (sprite->drawHook) {
            // A hook draws into this screen's own pixels, not the destination, so they must exist
            // first.
            ensurePixels();
            if (sprite->drawHook->function) sprite->drawHook->function(this, sprite->drawHook->user);
            continue;
        }
        const lmfRECT from = spriteSource(sprite, area);
        if (rectIsEmpty(from)) continue;
        area = rectOffset(area, ox, oy);
        int32_t effective = sprite->transparency;
        // A layer transparency of 100 over a sprite's 50 gives 75; a sprite with 0 takes the
        // layer's value.
        if (transparency != 0) effective = sprite->transparency == 0 ? transparency : (transparency + sprite->transparency) / 2;
        if (isTransformed(sprite)) {
            // A copy carries the combined transparency so the sprite's own value stays unchanged.
            lmfSPRITE layered = *sprite;
            layered.transparency = effective;
            sprite->image->DrawTransformed(destination, area.left, area.top, from, &layered);
        } else {
            sprite->image->Draw(destination, area.left, area.top, from, effective);
        }
    }
    // The whole layer has been drawn, so its pending changes are cleared.
    dirty = {};
}

lmfSCREEN* lmfScreenCreate(int32_t width, int32_t height, int32_t background) {
    return new lmfSCREEN(width, height, background);
}

void lmfSpriteRemove(lmfSPRITE* sprite) {
    if (!sprite) return;
    lmfSCREEN* owner = sprite->owner;
    lmfSPRITE* found = owner ? owner->sprites : nullptr;
    while (found && found != sprite) found = found->next;
    if (!found) {
        fatalError("%s", kSpriteNotFound);
        return;
    }
    unlinkSprite(owner, sprite);
    // Marking after unlinking still works because owner stays set, so the vacated area is redrawn.
    markSprite(sprite);
    lmfImageRelease(sprite->image);
    delete sprite->drawHook;
    delete sprite;
}

void lmfScreenRemoveAll(lmfSCREEN* screen) {
    while (screen && screen->sprites) lmfSpriteRemove(screen->sprites);
}

void lmfSpriteMove(lmfSPRITE* sprite, int32_t x, int32_t y) {
    if (!sprite) return;
    markSprite(sprite);
    if (sprite->image) sprite->image->Place(&sprite->rect, x, y, sprite->anchor);
    markSprite(sprite);
}

bool lmfSpriteShow(lmfSPRITE* sprite, bool visible) {
    if (!sprite) return false;
    const bool previous = sprite->visible;
    // Only a real change marks the area; the previous state is returned either way.
    if (previous != visible) {
        sprite->visible = visible;
        markSprite(sprite);
    }
    return previous;
}

int32_t lmfSpriteSetTransparency(lmfSPRITE* sprite, int32_t transparency) {
    if (!sprite) return 0;
    const int32_t previous = sprite->transparency;
    sprite->transparency = transparency;
    markSprite(sprite);
    return previous;
}

void lmfSpriteSetZ(lmfSCREEN* screen, lmfSPRITE* sprite, int32_t z) {
    if (!sprite || !sprite->owner) return;
    // The list that holds the sprite is its owner's, whatever screen the caller names.
    (void)screen;
    // The area is the same before and after, so one mark redraws it in the new order.
    markSprite(sprite);
    unlinkSprite(sprite->owner, sprite);
    sprite->z = z;
    insertByZ(sprite->owner, sprite);
}

void lmfSpriteSetImage(lmfSPRITE* sprite, lmfIMAGE* image) {
    if (!sprite) return;
    // Retaining before releasing keeps an image alive when it is set again on the same sprite.
    lmfImageRetain(image);
    lmfImageRelease(sprite->image);
    sprite->image = image;
}

void lmfScreenInvalidate(lmfSCREEN* screen, const lmfRECT* rect) {
    if (!screen || !rect) return;
    screen->dirty = rectIntersect(rectUnion(screen->dirty, *rect), screen->bounds);
}

lmfRECT lmfScreenUpdateArea(lmfSCREEN* screen, lmfRECT* out) {
    // The screen's own dirty area is the collecting rectangle, so nested changes are merged into
    // it at offset 0.
    screen->CollectUpdateArea(&screen->dirty, 0, 0);
    screen->dirty = rectIntersect(screen->dirty, screen->bounds);
    if (out) *out = screen->dirty;
    return screen->dirty;
}

uint8_t* lmfScreenCompose(lmfSCREEN* screen) {
    screen->ensurePixels();
    const lmfRECT dirty = rectIntersect(screen->dirty, screen->bounds);
    if (!screen->sprites && !rectIsEmpty(dirty)) {
        // -1 means black; the GDI layout puts blue at bits 16 to 23, so 0x00FF0000 fills pure
        // blue.
        const uint32_t colour = screen->background == -1 ? 0u : static_cast<uint32_t>(screen->background);
        fillRect24(screen, dirty, static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                   static_cast<uint8_t>(colour));
    }
    // Ascending z order draws higher z on top; the loop stops at once when nothing is dirty.
    for (lmfSPRITE* sprite = screen->sprites; sprite && !rectIsEmpty(dirty); sprite = sprite->next) {
        if (!sprite->visible || !sprite->image) continue;
        const lmfRECT area = rectIntersect(rectIntersect(dirty, spriteArea(sprite)), screen->bounds);
        if (rectIsEmpty(area)) continue;
        if (sprite->drawHook) {
            if (sprite->drawHook->function) sprite->drawHook->function(screen, sprite->drawHook->user);
            continue;
        }
        const lmfRECT source = spriteSource(sprite, area);
        if (isTransformed(sprite))
            sprite->image->DrawTransformed(screen, area.left, area.top, source, sprite);
        else
            sprite->image->Draw(screen, area.left, area.top, source, sprite->transparency);
    }
    // Emptied so the next update area starts only from later changes.
    screen->dirty = {};
    return screen->pixels;
}
