// WindowPresenter and the paint of mainScreen.
#include "platform/screen/window_presenter.h"

#include <memory>

#include "gfx/screen.h"
#include "platform/test_mode.h"

namespace {

// Owns the presenter registered with setScreenPresenter; it lives until replaced or cleared.
std::unique_ptr<WindowPresenter> installed;

}  // namespace

void WindowPresenter::present(const PresentedPixels& picture, const lmfRECT& area) {
    lmfDC* dc = lmfGetDC(window_);
    if (!dc) return;
    lmfBlitBits(dc, area, picture.pixels, picture.width,
                picture.height, picture.stride);
    lmfReleaseDC(window_, dc);
}

void presentMainScreenIn(lmfWINDOW* window) {
    if (!window) {
        // Unregistered before it is destroyed, so the screen never holds a freed presenter.
        setScreenPresenter(nullptr);
        installed.reset();
        return;
    }
    auto presenter = std::make_unique<WindowPresenter>(window);
    // The new presenter is registered before the old one is destroyed by the move assignment.
    setScreenPresenter(presenter.get());
    installed = std::move(presenter);
}

WindowPresenter* mainScreenPresenter() { return installed.get(); }

void paintMainScreen(lmfWINDOW* window) {
    lmfRECT area;
    lmfDC* dc = lmfBeginPaint(window, &area);
    if (!dc) return;
    // The paint context is ended at once; the area it reported is then drawn through present,
    // which takes its own DC.
    lmfEndPaint(window, dc);
    // Only a window the installed presenter targets is drawn; other windows just have their paint
    // acknowledged.
    WindowPresenter* presenter = installed && installed->window() == window ? installed.get() : nullptr;
    if (presenter && mainScreen) lmfScreenPresent(presenter, mainScreen, lmfRECT{area.left, area.top, area.right, area.bottom});
}

void screenshotsFromMainScreen() {
    testModeSetPictureSource([](std::vector<uint32_t>& pixels) {
        // Supplies no picture unless mainScreen has pixels at exactly the client size.
        if (!mainScreen || !mainScreen->hasPixels() || mainScreen->width != kClientWidth ||
            mainScreen->height != kClientHeight)
            return false;
        pixels.resize(static_cast<size_t>(kClientWidth) * kClientHeight);
        for (int32_t y = 0; y < kClientHeight; ++y) {
            // mainScreen rows are read bottom-up, three bytes a pixel, with byte 0 in the low bits
            // and byte 2 in bits 16-23: the 0x00RRGGBB words writePicturePng takes.
            const uint8_t* row = mainScreen->pixels + static_cast<size_t>(kClientHeight - 1 - y) * mainScreen->stride;
            uint32_t* target = pixels.data() + static_cast<size_t>(y) * kClientWidth;
            for (int32_t x = 0; x < kClientWidth; ++x, row += 3)
                target[x] = static_cast<uint32_t>(row[0]) | (static_cast<uint32_t>(row[1]) << 8) |
                            (static_cast<uint32_t>(row[2]) << 16);
        }
        return true;
    });
}
