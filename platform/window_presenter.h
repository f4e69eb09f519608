// The game window as the compositor's presenter, the paint handler's call, and screenshots of
// mainScreen for test mode.
#pragma once

#include "gfx/presenter.h"
#include "platform/window.h"

// Copies presented areas into the window's picture and shows it at once.
class WindowPresenter : public ScreenPresenter {
public:
    explicit WindowPresenter(GameWindow* window) : window_(window) {}
    void present(const PresentedPixels& picture, const lmfRECT& area) override;
    GameWindow* window() const { return window_; }

private:
    GameWindow* window_;
};

// Makes the window refreshScreen's presenter (null: none).
void presentMainScreenIn(GameWindow* window);
// The presenter installed by presentMainScreenIn, or null.
WindowPresenter* mainScreenPresenter();
// The WM_PAINT handler's work: takes the update area and presents that area of mainScreen.
void paintMainScreen(GameWindow* window);
// Test mode takes its screenshots from mainScreen's composed pixels (as last presented).
void screenshotsFromMainScreen();
