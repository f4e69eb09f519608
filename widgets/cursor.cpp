// Cursor sprite rules, the system pointer mirror and direction-key navigation.
#include "widgets/cursor.h"

#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/controller.h"
#include "platform/frame.h"
#include "platform/game_input.h"
#include "platform/window.h"

namespace {

// The state of the program's one cursor; the engine hands in its own.
CursorState fallbackState;
// The pointer starts on the file's own state, so every operation works before an engine hands one
// in, and useCursorState(nullptr) comes back here.
CursorState* currentState = &fallbackState;

CursorState& cursorState() { return *currentState; }

}  // namespace

void useCursorState(CursorState* state) { currentState = state ? state : &fallbackState; }

void createCursorSprite() {
    // Resetting the whole state clears suppression, keyboard navigation and the remembered pointer
    // position, and sets systemCursorShown to true without calling the window system; the previous
    // sprite pointer is forgotten, not removed.
    cursorState() = CursorState{};
    if (!mainScreen) return;
    if (lmfIMAGE_PNG* image = loadImage("%s", kCursorImageName)) {
        cursorState().sprite = AddSprite(mainScreen, 0, 0, kCursorDepth, image, 0);
        lmfSpriteShow(cursorState().sprite, false);
        lmfImageRelease(image);
    }
}

void forgetCursorSprite() { cursorState().sprite = nullptr; }

void moveCursorSprite(int32_t x, int32_t y) {
    if (cursorState().sprite) lmfSpriteMove(cursorState().sprite, x - 3, y);
}

void setCursorSpriteVisible(bool show) {
    if (!cursorState().sprite) return;
    // Suppression outranks every request: a suppressed sprite is hidden whatever show asks. In
    // keyboard navigation a request to show is ignored, but a request to hide still falls through
    // to the last branch.
    if (cursorState().suppressed) lmfSpriteShow(cursorState().sprite, false);
    else if (cursorState().keyboardNavigation && show) return;
    // Touch and controller buttons have no pointer to show; the mouse brings it back.
    else lmfSpriteShow(cursorState().sprite, show && pointerSpriteWanted());
}

void setCursorSpriteSuppressed(bool suppressed) {
    if (suppressed == cursorState().suppressed) return;
    cursorState().suppressed = suppressed;
    // Lifting suppression shows the sprite only when pointerSpriteWanted() agrees; keyboard
    // navigation is not consulted here.
    if (cursorState().sprite) lmfSpriteShow(cursorState().sprite, !suppressed && pointerSpriteWanted());
}

bool cursorSpriteVisible() { return cursorState().sprite && cursorState().sprite->visible; }
bool keyboardNavigationMode() { return cursorState().keyboardNavigation; }

void setSystemCursorVisible(bool show) {
    // Repeated calls with the same value never reach showSystemCursor.
    if (show == cursorState().systemCursorShown) return;
    cursorState().systemCursorShown = show;
    showSystemCursor(show);
}

int32_t pollDirectionKeys() {
    const MousePoint* point = mousePosition();
    if (!point) return 0;
    // The first poll, or any pointer position different from the remembered one, ends keyboard
    // navigation and reports 0 for this frame even if a direction key is down.
    if (!cursorState().navigationPositionKnown || point->x != cursorState().navigationPosition.x ||
        point->y != cursorState().navigationPosition.y) {
        cursorState().navigationPositionKnown = true;
        cursorState().navigationPosition = *point;
        cursorState().keyboardNavigation = false;
        setCursorSpriteVisible(true);
        return 0;
    }
    int32_t direction = 0;
    // Later tests overwrite earlier ones, so with up and right both pressed the result is 4.
    if (lmfKeyPressed(win::VK_UP) || lmfKeyPressed(win::VK_NUMPAD8)) direction = 1;
    if (lmfKeyPressed(win::VK_DOWN) || lmfKeyPressed(win::VK_NUMPAD2)) direction = 2;
    if (lmfKeyPressed(win::VK_LEFT) || lmfKeyPressed(win::VK_NUMPAD4)) direction = 3;
    if (lmfKeyPressed(win::VK_RIGHT) || lmfKeyPressed(win::VK_NUMPAD6)) direction = 4;
    // A player on a controller's buttons has no pointer: the screens follow their keyboard focus.
    if ((direction != 0 || padButtonsInUse()) && !cursorState().keyboardNavigation) {
        cursorState().keyboardNavigation = true;
        if (cursorState().sprite) lmfSpriteShow(cursorState().sprite, false);
    }
    return direction;
}
