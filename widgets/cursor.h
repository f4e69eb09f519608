// The program's own mouse cursor sprite on mainScreen, the system pointer's visibility, and the
// keyboard navigation that every menu polls.
#pragma once

#include <cstdint>

inline constexpr int32_t kCursorDepth = 30000;
inline constexpr const char* kCursorImageName = "nctr_cursor";

// Places "nctr_cursor" on mainScreen at (0, 0), hidden, and resets the cursor state.
void createCursorSprite();
// Forgets the sprite (mainScreen's sprites are being removed).
void forgetCursorSprite();
// Moves the sprite so that it is drawn 3 pixels left of the pointer.
void moveCursorSprite(int32_t x, int32_t y);

void setCursorSpriteVisible(bool show);
void setCursorSpriteSuppressed(bool suppressed);
bool cursorSpriteVisible();
bool keyboardNavigationMode();

// Shows or hides the system pointer, calling the window system only when the state changes.
void setSystemCursorVisible(bool show);

// 0 none, 1 up, 2 down, 3 left, 4 right; a mouse movement ends keyboard navigation (and gives 0).
int32_t pollDirectionKeys();
