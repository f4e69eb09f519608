// mainScreen, the active presenter, the paint of a screen and refreshScreen.
#include "gfx/presenter.h"

#include "gfx/screen.h"

lmfSCREEN* mainScreen = nullptr;

namespace {
ScreenPresenter* activePresenter = nullptr;
}

void setScreenPresenter(ScreenPresenter* presenter) { activePresenter = presenter; }
ScreenPresenter* activeScreenPresenter() { return activePresenter; }

void lmfScreenPresent(ScreenPresenter* presenter, lmfSCREEN* screen, const lmfRECT& paintRect) {
    if (!screen || rectIsEmpty(paintRect)) return;
    lmfScreenInvalidate(screen, &paintRect);
    // The area is taken before composing because lmfScreenCompose empties the dirty area;
    // collecting it also brings in changes of nested screens outside paintRect.
    const lmfRECT area = lmfScreenUpdateArea(screen, nullptr);
    const uint8_t* pixels = lmfScreenCompose(screen);
    if (presenter && !rectIsEmpty(area))
        presenter->present({pixels, screen->width, screen->height, screen->stride}, area);
}

void refreshScreen() {
    if (!mainScreen) return;
    // An unchanged screen gives an empty area here, so lmfScreenPresent returns at once without
    // composing.
    const lmfRECT area = lmfScreenUpdateArea(mainScreen, nullptr);
    lmfScreenPresent(activePresenter, mainScreen, area);
}
