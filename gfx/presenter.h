// Presenting composed screens: the interface the window back end implements, mainScreen and
// refreshScreen.
#pragma once

#include <cstdint>

#include "res/rect.h"

class lmfSCREEN;

// A composed picture handed to a presenter: 24-bit blue/green/red pixels, rows bottom-up (the
// first row in memory is the lowest line), `stride` bytes apart.
struct PresentedPixels {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// What shows a screen's pixels: the game window in the platform layer, a recorder in tests.
class ScreenPresenter {
public:
    virtual ~ScreenPresenter() = default;
    // Copy `area` (lines from the top, inside the picture) to the display and show it now.
    // Called from lmfScreenPresent after the screen was composed; nothing else changes meanwhile.
    virtual void present(const PresentedPixels& picture, const lmfRECT& area) = 0;
};

// The presenter refreshScreen and paints go to; null (the default) composes without showing.
void setScreenPresenter(ScreenPresenter* presenter);
ScreenPresenter* activeScreenPresenter();

// The paint: when paintRect is not empty, invalidate it, remember r = lmfScreenUpdateArea,
// compose, and hand r of the composed pixels to the presenter (when there is one).
void lmfScreenPresent(ScreenPresenter* presenter, lmfSCREEN* screen, const lmfRECT& paintRect);

// The 800 x 600 screen shown in the window; created at start-up, null before.
inline constexpr int32_t kMainScreenWidth = 800;
inline constexpr int32_t kMainScreenHeight = 600;
extern lmfSCREEN* mainScreen;

// Shows all pending changes of mainScreen at once: r = lmfScreenUpdateArea(mainScreen), then
// lmfScreenPresent(active presenter, mainScreen, r). Nothing changed: an empty r paints nothing.
void refreshScreen();
