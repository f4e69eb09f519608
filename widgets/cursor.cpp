// Cursor sprite rules, the system pointer mirror and direction-key navigation.
#include "widgets/cursor.h"

#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/frame.h"
#include "platform/game_input.h"
#include "platform/window.h"

namespace {

struct CursorState {
    lmfSPRITE* sprite = nullptr;
    bool suppressed = false;
    bool keyboardNavigation = false;
    bool systemCursorShown = true;
    bool navigationPositionKnown = false;
    MousePoint navigationPosition;
};
CursorState cursor;

}  // namespace

void createCursorSprite() {
    cursor = CursorState{};
    if (!mainScreen) return;
    if (lmfIMAGE_PNG* image = loadImage("%s", kCursorImageName)) {
        cursor.sprite = AddSprite(mainScreen, 0, 0, kCursorDepth, image, 0);
        lmfSpriteShow(cursor.sprite, false);
        lmfImageRelease(image);
    }
}

void forgetCursorSprite() { cursor.sprite = nullptr; }

void moveCursorSprite(int32_t x, int32_t y) {
    if (cursor.sprite) lmfSpriteMove(cursor.sprite, x - 3, y);
}

void setCursorSpriteVisible(bool show) {
    if (!cursor.sprite) return;
    if (cursor.suppressed) lmfSpriteShow(cursor.sprite, false);
    else if (cursor.keyboardNavigation && show) return;
    else lmfSpriteShow(cursor.sprite, show);
}

void setCursorSpriteSuppressed(bool suppressed) {
    if (suppressed == cursor.suppressed) return;
    cursor.suppressed = suppressed;
    if (cursor.sprite) lmfSpriteShow(cursor.sprite, !suppressed);
}

bool cursorSpriteVisible() { return cursor.sprite && cursor.sprite->visible; }
bool keyboardNavigationMode() { return cursor.keyboardNavigation; }

void setSystemCursorVisible(bool show) {
    if (show == cursor.systemCursorShown) return;
    cursor.systemCursorShown = show;
    showSystemCursor(show);
}

int32_t pollDirectionKeys() {
    const MousePoint* point = mousePosition();
    if (!point) return 0;
    if (!cursor.navigationPositionKnown || point->x != cursor.navigationPosition.x ||
        point->y != cursor.navigationPosition.y) {
        cursor.navigationPositionKnown = true;
        cursor.navigationPosition = *point;
        cursor.keyboardNavigation = false;
        setCursorSpriteVisible(true);
        return 0;
    }
    int32_t direction = 0;
    if (lmfKeyPressed(win::VK_UP) || lmfKeyPressed(win::VK_NUMPAD8)) direction = 1;
    if (lmfKeyPressed(win::VK_DOWN) || lmfKeyPressed(win::VK_NUMPAD2)) direction = 2;
    if (lmfKeyPressed(win::VK_LEFT) || lmfKeyPressed(win::VK_NUMPAD4)) direction = 3;
    if (lmfKeyPressed(win::VK_RIGHT) || lmfKeyPressed(win::VK_NUMPAD6)) direction = 4;
    if (direction != 0 && !cursor.keyboardNavigation) {
        cursor.keyboardNavigation = true;
        if (cursor.sprite) lmfSpriteShow(cursor.sprite, false);
    }
    return direction;
}
