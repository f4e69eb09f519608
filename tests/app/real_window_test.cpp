// The program's own window on a real display (run under an X server, as scripts/test.sh does;
// skipped headless, failed when VN_REAL_DISPLAY asks for a display that does not come up): the
// configuration screen's display choice switches the window to desktop full screen and back at
// once, through the switch the program installs.
//   xvfb-run -a -s "-screen 0 1920x1600x24" env -u SDL_VIDEODRIVER VN_REAL_DISPLAY=1 build/bin/test_app
//       --gtest_filter='RealWindow*'
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "app/application.h"
#include "game/game_state.h"
#include "game/story_fixture.h"
#include "game/system_file.h"
#include "platform/backend.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/test_mode.h"
#include "platform/input_events.h"
#include "platform/window.h"
#include "support/run_program.h"
#include "ui/configuration_screen.h"

namespace {

// Keys handed to the main window, one a frame, by a timer while a screen runs.
struct KeyRobot {
    std::vector<int32_t> keys;
    size_t next = 0;
    int32_t frame = 0;
};

void robotTick(uintptr_t user, int32_t) {
    auto* robot = reinterpret_cast<KeyRobot*>(user);
    GameWindow* window = mainWindow();
    const int32_t frame = robot->frame++ - 20;  // let the screen fade in first
    if (frame < 0 || robot->next >= robot->keys.size()) return;
    if (frame % 4 == 0) {
        postKeyInput(window, robot->keys[robot->next], 0, true);
    } else if (frame % 4 == 2) {
        postKeyInput(window, robot->keys[robot->next], 0, false);
        ++robot->next;
    }
}

// Runs the configuration screen with the keys pressed in turn.
void configureWithKeys(const std::vector<int32_t>& keys) {
    KeyRobot robot{keys};
    postFocusInput(mainWindow(), true);
    postMouseMoveInput(mainWindow(), 20, 580);
    Timer* timer = lmfTimerCreate(robotTick, reinterpret_cast<uintptr_t>(&robot), kFrameMicros, kTimerLast);
    ConfigurationScreen();
    lmfTimerDelete(timer);
    EXPECT_EQ(robot.next, keys.size()) << "the screen closed before every key was pressed";
}

struct WindowState {
    bool platformFull = false;
    bool sdlFull = false;
    int32_t width = 0;
    int32_t height = 0;
};

WindowState windowState() {
    int32_t anchor = 0;
    for (int frame = 0; frame < 6; ++frame) lmfWait(kFrameMicros, &anchor);  // let the switch settle
    WindowState state;
    GameWindow* window = mainWindow();
    state.platformFull = isFullScreen(window);
    SDL_Window* sdl = SDL_GetWindowFromID(windowSystemId(window));
    state.sdlFull = sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    windowPixelSize(window, &state.width, &state.height);
    return state;
}

TEST(RealWindow, ConfigurationScreenSwitchesFullScreenAndBack) {
    if (!platformBackend().showsPicture) {
        if (std::getenv("VN_REAL_DISPLAY")) FAIL() << "VN_REAL_DISPLAY is set but the desktop back end did not start";
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    }
    ScratchDir dir("real-window");
    auto members = baseStory();
    members["nctr_cursor.png"] = solidPng(8, 8, 255, 255, 255);
    writeDataFolder(dir / "data", members);
    Application application;
    CommandLine line;
    line.dataDirectory = (dir / "data").string();
    line.saveDirectory = (dir / "saves").string();
    configureApplication(line);
    testModeStart(TestModeOptions{});  // the virtual clock: one frame per wait, keys never merge
    ASSERT_TRUE(initApplication());
    ASSERT_EQ(configWord(kConfigWindowed), 1);
    const WindowState windowed = windowState();
    EXPECT_FALSE(windowed.platformFull);
    EXPECT_FALSE(windowed.sdlFull);
    int32_t desktopWidth = 0, desktopHeight = 0;
    desktopSize(&desktopWidth, &desktopHeight);

    // Down five times: 0, 1, 2, 3, effects (10), the display row at "window" (13); Left selects
    // full screen (12) at once; Escape leaves.
    constexpr int32_t kDown = 40, kLeft = 37, kRight = 39, kEscape = 27;
    configureWithKeys({kDown, kDown, kDown, kDown, kDown, kLeft, kEscape});
    EXPECT_EQ(configWord(kConfigWindowed), 0);
    EXPECT_TRUE(fullScreenActive());
    const WindowState full = windowState();
    EXPECT_TRUE(full.platformFull);
    EXPECT_TRUE(full.sdlFull);
    EXPECT_EQ(full.width, desktopWidth);
    EXPECT_EQ(full.height, desktopHeight);

    // Now the display row is entered at "full screen" (12); Right selects the window (13).
    configureWithKeys({kDown, kDown, kDown, kDown, kDown, kRight, kEscape});
    EXPECT_EQ(configWord(kConfigWindowed), 1);
    EXPECT_FALSE(fullScreenActive());
    const WindowState back = windowState();
    EXPECT_FALSE(back.platformFull);
    EXPECT_FALSE(back.sdlFull);
    EXPECT_EQ(back.width, kClientWidth);
    EXPECT_EQ(back.height, kClientHeight);

    shutdownApplication();
    testModeStop();
    // The last choice was written when the screen closed.
    persistentData() = PersistentData{};
    setConfigWord(kConfigWindowed, 0);
    readSystemFile();
    EXPECT_EQ(configWord(kConfigWindowed), 1);
}

}  // namespace
