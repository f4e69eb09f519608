// Game-level input queries built on the frame pump's recorded input.
#include "platform/game_input.h"

#include "platform/controller.h"

namespace {

// Filled by recordWheelMessage and drained by wheelSteps; unlike the frame pump's input it is one
// counter for the process, not one per thread.
int32_t wheelCounter = 0;

// A player on a controller may have left the pointer anywhere, outside the window included.
bool focusedAndInside() { return windowHasFocus() && (cursorInClient() || controllerInUse()); }

}  // namespace

bool windowHasFocus() {
    GameWindow* window = mainWindow();
    return window && focusedWindow() == window;
}

const MousePoint* mousePosition() {
    static MousePoint point;
    // Without the focus the shared point keeps its last value, but callers get null.
    if (!windowHasFocus()) return nullptr;
    point = lmfMousePosition(mainWindow());
    return &point;
}

bool mouseInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const MousePoint* point = mousePosition();
    return point && left <= point->x && point->x <= right && top <= point->y && point->y <= bottom;
}

bool cursorInClient() {
    int32_t x, y;
    cursorPosition(&x, &y);
    // Both bounds are inclusive, so x equal to kClientWidth still counts as inside.
    return 0 <= x && x <= kClientWidth && 0 <= y && y <= kClientHeight;
}

bool confirmPressed() {
    if (!focusedAndInside()) return false;
    return lmfKeyPressed(win::VK_LBUTTON) || lmfKeyPressed(win::VK_SPACE) ||
           (!lmfKeyHeld(win::VK_MENU) && lmfKeyPressed(win::VK_RETURN));
}

bool cancelPressed() {
    if (!focusedAndInside()) return false;
    return lmfKeyPressed(win::VK_RBUTTON) || lmfKeyPressed(win::VK_ESCAPE);
}

bool rightButtonHeld() { return focusedAndInside() && lmfKeyHeld(win::VK_RBUTTON); }

bool skipHeld() { return focusedAndInside() && lmfKeyHeld(win::VK_CONTROL); }

bool autoModePressed() { return focusedAndInside() && lmfKeyPressed(kAutoModeKey); }

int32_t wheelSteps() {
    const int32_t taken = wheelCounter;
    wheelCounter = 0;
    // The counter is cleared before Page Up and Page Down are checked, so with 3 notches waiting
    // and Page Up newly pressed the result is 1 and the 3 notches are lost.
    if (lmfKeyPressed(win::VK_PRIOR)) return 1;
    if (lmfKeyPressed(win::VK_NEXT)) return -1;
    return taken;
}

void recordWheelMessage(uintptr_t wParam) {
    // Each message adds exactly one step whatever its size: the low 32 bits are read as signed, so
    // a positive value gives +1 and zero or negative gives -1.
    wheelCounter += static_cast<int32_t>(static_cast<uint32_t>(wParam)) > 0 ? 1 : -1;
}
