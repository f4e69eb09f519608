// A real window (run under an X server such as xvfb-run, as scripts/test.sh does; skipped headless,
// failed when VN_REAL_DISPLAY asks for a display that does not come up): the composed picture is
// shown, scaled and letterboxed when the window is resized, and the mouse maps back.
//   xvfb-run -a -s "-screen 0 1920x1600x24" env -u SDL_VIDEODRIVER VN_REAL_DISPLAY=1 build/bin/test_platform
//       --gtest_filter='RealWindow*'
// VN_WINDOW_SHOTS=DIR keeps the read-back pictures as PNG files there; VN_WINDOW_GRAB=COMMAND
// runs "COMMAND NAME" after each read-back (a screen grab of the X display, say).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/backend.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/test_mode.h"
#include "platform/window.h"
#include "platform/window_presenter.h"

namespace {

bool realDisplay() { return platformBackend().showsPicture; }

intptr_t procedure(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == win::WM_PAINT) {
        paintMainScreen(window);
        return 0;
    }
    return defaultWindowProcedure(window, message, wParam, lParam);
}

void place(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t gdiColour, int32_t z) {
    lmfIMAGE_BMP* image = createSolidImage(width, height, gdiColour);
    AddSprite(mainScreen, x, y, z, image, 0);
    lmfImageRelease(image);
}

struct Capture {
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Capture capture(GameWindow* window, const char* name) {
    int32_t anchor = 0;
    for (int frame = 0; frame < 6; ++frame) lmfWait(kFrameMicros, &anchor);  // let the resize settle
    Capture shot;
    EXPECT_TRUE(captureWindow(window, shot.pixels, &shot.width, &shot.height));
    if (const char* folder = std::getenv("VN_WINDOW_SHOTS"); folder && !shot.pixels.empty()) {
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(writePicturePng((std::filesystem::path(folder) / name).string(), shot.pixels.data(), shot.width,
                                    shot.height));
    }
    if (const char* grab = std::getenv("VN_WINDOW_GRAB")) {
        const std::string command = std::string(grab) + " " + name;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    return shot;
}

// Close enough for a linearly filtered scale: the middle of a flat area.
void expectColour(const Capture& shot, int32_t x, int32_t y, uint32_t rgb) {
    EXPECT_EQ(shot.at(x, y), rgb) << "at " << x << "," << y << " of " << shot.width << "x" << shot.height;
}

TEST(RealWindow, ShowsTheComposedPictureScaledAndLetterboxed) {
    if (!realDisplay()) {
        // Asked for a real display and not given one: a failure, not a quiet skip.
        if (std::getenv("VN_REAL_DISPLAY")) FAIL() << "VN_REAL_DISPLAY is set but the desktop back end did not start";
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    }
    threadContextReset();
    messageQueueReset();
    WindowDesc desc;
    lmfWindowDefaults(&desc);
    desc.windowProcedure = procedure;
    desc.title = "vnplayer window test";
    desc.width = kClientWidth;
    desc.height = kClientHeight;
    GameWindow* window = lmfCreateWindow(&desc);
    ASSERT_NE(window, nullptr);
    presentMainScreenIn(window);
    mainScreen = lmfScreenCreate(kClientWidth, kClientHeight, -1);
    lmfIMAGE_FILL* backdrop = lmfImageCreateFill(kClientWidth, kClientHeight, 1, -1);
    AddSprite(mainScreen, 0, 0, 0, backdrop, 0);
    lmfImageRelease(backdrop);
    place(0, 0, 800, 600, 0x404040, 5);       // dark grey: the picture stands out from the bars
    place(0, 0, 400, 300, 0x0000FF, 10);      // red, top left (GDI colours are 0x00BBGGRR)
    place(400, 300, 400, 300, 0x00FF00, 10);  // green, bottom right
    place(300, 200, 200, 200, 0xFF0000, 20);  // blue, centre
    place(0, 590, 800, 10, 0xFFFFFF, 30);     // white bottom edge
    setWindowVisible(window, true);
    moveWindow(window, 0, 0);
    refreshScreen();

    const Capture plain = capture(window, "window_800x600.png");
    ASSERT_EQ(plain.width, 800);
    ASSERT_EQ(plain.height, 600);
    expectColour(plain, 100, 100, 0xFF0000);
    expectColour(plain, 700, 500, 0x00FF00);
    expectColour(plain, 400, 300, 0x0000FF);
    expectColour(plain, 400, 595, 0xFFFFFF);
    expectColour(plain, 700, 100, 0x404040);

    resizeWindow(window, 1200, 600);  // bars left and right
    const Capture wide = capture(window, "window_1200x600.png");
    ASSERT_EQ(wide.width, 1200);
    expectColour(wide, 100, 300, 0x000000);
    expectColour(wide, 1100, 300, 0x000000);
    expectColour(wide, 300, 100, 0xFF0000);
    expectColour(wide, 600, 300, 0x0000FF);
    expectColour(wide, 900, 100, 0x404040);

    resizeWindow(window, 1600, 1400);  // twice the size, bars above and below
    const Capture large = capture(window, "window_1600x1400.png");
    ASSERT_EQ(large.width, 1600);
    ASSERT_EQ(large.height, 1400);
    expectColour(large, 800, 50, 0x000000);
    expectColour(large, 200, 300, 0xFF0000);
    expectColour(large, 800, 700, 0x0000FF);
    expectColour(large, 1400, 1200, 0x00FF00);

    // The mouse in the large window maps back to logical coordinates.
    SDL_WarpMouseInWindow(SDL_GetWindowFromID(windowSystemId(window)), 800 + 200, 700 + 100);
    int32_t anchor = 0;
    for (int frame = 0; frame < 6; ++frame) lmfWait(kFrameMicros, &anchor);
    const MousePoint point = lmfMousePosition(window);
    EXPECT_EQ(point.x, 500);
    EXPECT_EQ(point.y, 350);

    // Desktop full screen. Without a window manager (a bare Xvfb) the X window keeps its size,
    // so only the switch itself is checked here; the picture is kept for a look.
    int32_t desktopWidth, desktopHeight;
    desktopSize(&desktopWidth, &desktopHeight);
    ASSERT_TRUE(setFullScreen(window, true));
    EXPECT_TRUE(isFullScreen(window));
    const Capture full = capture(window, "window_fullscreen.png");
    EXPECT_EQ(full.width, desktopWidth);
    EXPECT_EQ(full.height, desktopHeight);
    ASSERT_TRUE(setFullScreen(window, false));

    lmfScreenRemoveAll(mainScreen);
    lmfImageRelease(mainScreen);
    mainScreen = nullptr;
    presentMainScreenIn(nullptr);
    destroyWindow(window);
    threadContextReset();
    messageQueueReset();
}

}  // namespace
