// Game-level input queries built on the frame pump's recorded input.
#include "platform/game_input.h"

namespace {

int32_t wheelCounter = 0;

bool focusedAndInside() { return windowHasFocus() && cursorInClient(); }

}  // namespace

bool windowHasFocus() {
    lmfWINDOW* window = lmfMainWindow();
    return window && lmfGetFocus() == window;
}

const MousePoint* mousePosition() {
    static MousePoint point;
    if (!windowHasFocus()) return nullptr;
    point = lmfMousePosition(lmfMainWindow());
    return &point;
}

bool mouseInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const MousePoint* point = mousePosition();
    return point && left <= point->x && point->x <= right && top <= point->y && point->y <= bottom;
}

bool cursorInClient() {
    int32_t x, y;
    lmfCursorPosition(&x, &y);
    return 0 <= x && x <= kClientWidth && 0 <= y && y <= kClientHeight;
}

bool confirmPressed() {
    if (!focusedAndInside()) return false;
    return lmfKeyPressed(VK_LBUTTON) || lmfKeyPressed(VK_SPACE) || (!lmfKeyHeld(VK_MENU) && lmfKeyPressed(VK_RETURN));
}

bool cancelPressed() {
    if (!focusedAndInside()) return false;
    return lmfKeyPressed(VK_RBUTTON) || lmfKeyPressed(VK_ESCAPE);
}

bool rightButtonHeld() { return focusedAndInside() && lmfKeyHeld(VK_RBUTTON); }

bool skipHeld() { return focusedAndInside() && lmfKeyHeld(VK_CONTROL); }

int32_t wheelSteps() {
    const int32_t taken = wheelCounter;
    wheelCounter = 0;
    if (lmfKeyPressed(VK_PRIOR)) return 1;
    if (lmfKeyPressed(VK_NEXT)) return -1;
    return taken;
}

void recordWheelMessage(uintptr_t wParam) {
    wheelCounter += static_cast<int32_t>(static_cast<uint32_t>(wParam)) > 0 ? 1 : -1;
}
