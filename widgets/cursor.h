// The program's own mouse cursor sprite on mainScreen, the system pointer's visibility, and the
// keyboard navigation that every menu polls.
#pragma once

#include <cstdint>

#include "platform/frame.h"

struct lmfSPRITE;

inline constexpr int32_t kCursorDepth = 30000;
inline constexpr const char* kCursorImageName = "nctr_cursor";

// The cursor's state, held by the engine.
struct CursorState {
    lmfSPRITE* sprite = nullptr;
    bool suppressed = false;
    bool keyboardNavigation = false;
    bool systemCursorShown = true;
    bool navigationPositionKnown = false;
    MousePoint navigationPosition;
};

// The state the cursor operations work on (null: a state of the cursor's own); the engine hands in
// the one it holds while it is the current engine.
void useCursorState(CursorState* state);

// Places "nctr_cursor" on mainScreen at (0, 0), hidden, and resets the cursor state.
void createCursorSprite();
// Forgets the sprite (mainScreen's sprites are being removed).
void forgetCursorSprite();
// Moves the sprite so that it is drawn 3 pixels left of the pointer.
void moveCursorSprite(int32_t x, int32_t y);

// Showing is refused in keyboard navigation, and hides the sprite while the last input came from
// touch or a controller's buttons.
void setCursorSpriteVisible(bool show);
void setCursorSpriteSuppressed(bool suppressed);
bool cursorSpriteVisible();
bool keyboardNavigationMode();

// Shows or hides the system pointer, calling the window system only when the state changes.
void setSystemCursorVisible(bool show);

// 0 none, 1 up, 2 down, 3 left, 4 right; a mouse movement ends keyboard navigation (and gives 0).
// A direction, or any controller button, starts keyboard navigation.
int32_t pollDirectionKeys();
