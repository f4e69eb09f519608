// Headless runs through the real window, presenter and pump in test mode: scripted input, the
// fades, and screenshots that come out identical on every run.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/main_screen_procedure.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/game_input.h"
#include "platform/screen_input.h"
#include "platform/test_mode.h"
#include "platform/window.h"
#include "platform/window_presenter.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

// A game window with mainScreen on it (black backdrop, a grey picture) in test mode.
class HeadlessGame {
public:
    // Starts test mode only after resetting the thread context and message queue, so no quit flag
    // or queued message from an earlier run leaks in. The mainScreen it fills is a global the
    // presenter draws, not a member. The third number given to AddSprite is the depth, and larger
    // depths draw on top: the red square at 300 covers the grey at 100 in the last HeadlessRun
    // test.
    HeadlessGame(const TestModeOptions& options) {
        threadContextReset();
        messageQueueReset();
        testModeStart(options);
        WindowDesc desc;
        lmfWindowDefaults(&desc);
        desc.windowProcedure = mainScreenWindowProcedure;
        desc.title = "test";
        window = lmfCreateWindow(&desc);
        presentMainScreenIn(window);
        mainScreen = lmfScreenCreate(kClientWidth, kClientHeight, -1);
        lmfIMAGE_FILL* backdrop = lmfImageCreateFill(kClientWidth, kClientHeight, 1, -1);
        AddSprite(mainScreen, 0, 0, 0, backdrop, 0);
        lmfImageRelease(backdrop);
        lmfIMAGE_BMP* grey = createSolidImage(kClientWidth, kClientHeight, 0x808080);
        AddSprite(mainScreen, 0, 0, 100, grey, 0);
        lmfImageRelease(grey);
        setWindowVisible(window, true);
        refreshScreen();
    }
    // Undoes the constructor in reverse: sprites leave the screen before it is released, and the
    // presenter is detached before the window is destroyed. The second reset leaves the next test
    // with no quit flag and no queued messages.
    ~HeadlessGame() {
        lmfScreenRemoveAll(mainScreen);
        lmfImageRelease(mainScreen);
        mainScreen = nullptr;
        presentMainScreenIn(nullptr);
        destroyWindow(window);
        testModeStop();
        threadContextReset();
        messageQueueReset();
    }
    GameWindow* window = nullptr;
};

// Screenshots are stored row by row, kClientWidth values per row, with y = 0 at the top. There is
// no bounds check, so x and y must lie inside the client area.
uint32_t pixelAt(const Screenshot& shot, int32_t x, int32_t y) {
    return shot.pixels[static_cast<size_t>(y) * kClientWidth + static_cast<size_t>(x)];
}

// Clears what an earlier run left in the folder, so the path and file comparisons see only this
// run's screenshots.
fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("vn_screen_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The overlay's transparency at each frame of a fadeToBlack(500), read back from the pictures:
// black over grey 128 with transparency t shows 128 x t / 256.
struct FadeRun {
    // One screenshot per frame from 0 to 40, in frame order.
    std::vector<Screenshot> shots;
    // The low byte of the pixel at (400, 300) in each shot. On grey 128 this is the level the
    // overlay lets through.
    std::vector<uint32_t> levels;
};

// Asks for a screenshot at every frame from 0 to 40, which is 41 shots. fadeToBlack runs its
// frames itself (LongFadesEnd counts them), so most shots are taken inside that call. The game
// lives in an inner scope, so it is torn down before the levels are read from the copied shots.
FadeRun runFade() {
    TestModeOptions options;
    for (int32_t frame = 0; frame <= 40; ++frame) options.screenshotFrames.push_back(frame);
    FadeRun run;
    {
        HeadlessGame game(options);
        fadeToBlack(500, false);
        EXPECT_NE(fadeOverlaySprite(), nullptr) << "the overlay stays";
        // The loop below waits frame by frame until frame 40 has been captured. fadeFromBlack then
        // takes the overlay away before teardown.
        int32_t anchor = 0;
        while (testModeFrame() < 41) lmfWait(kFrameMicros, &anchor);
        fadeFromBlack(100);
        EXPECT_EQ(fadeOverlaySprite(), nullptr);
        run.shots = testModeScreenshots();
    }
    for (const Screenshot& shot : run.shots) run.levels.push_back(pixelAt(shot, 400, 300) & 0xFF);
    return run;
}

TEST(HeadlessRun, FadeShowsTheSameStepsAtTheSameFramesOnEveryRun) {
    const FadeRun a = runFade();
    const FadeRun b = runFade();
    // One shot for each requested frame from 0 to 40.
    ASSERT_EQ(a.shots.size(), 41u);
    EXPECT_EQ(a.levels, b.levels);
    for (size_t i = 0; i < a.shots.size(); ++i) {
        EXPECT_EQ(a.shots[i].frame, b.shots[i].frame);
        EXPECT_TRUE(a.shots[i].pixels == b.shots[i].pixels) << "frame " << a.shots[i].frame;
    }
    // 500 ms is 30 frames of 256 / 30 = 8 each: grey 128 loses 4 a frame down to black.
    EXPECT_EQ(a.levels.front(), 128u);
    EXPECT_EQ(a.levels.back(), 0u);
    for (size_t i = 1; i < a.levels.size(); ++i) {
        EXPECT_LE(a.levels[i], a.levels[i - 1]) << "frame " << i;
        // Each transparency step of 8 shows as 4 on grey 128, since 128 × 8 / 256 = 4. A frame
        // with no change gives 0 and also passes.
        EXPECT_EQ((a.levels[i - 1] - a.levels[i]) % 4, 0u) << "frame " << i;
    }
    // Index of the first fully black shot. 128 at 4 a frame needs 32 steps, and the range 30..34
    // does not tie the check to the exact frame the fade begins on.
    const size_t blackFrom = static_cast<size_t>(std::find(a.levels.begin(), a.levels.end(), 0u) - a.levels.begin());
    EXPECT_GE(blackFrom, 30u);
    EXPECT_LE(blackFrom, 34u);
}

// A tiny game loop: a white square follows the mouse on every confirm.
std::vector<Screenshot> runScripted(const std::string& script, const fs::path& folder) {
    // Screenshots are written as PNG files into the given folder. Any "screenshot" lines in the
    // script become screenshotFrames, not events.
    TestModeOptions options;
    options.screenshotDirectory = folder.string();
    std::string error;
    // A parse failure is only reported, and the run goes on with whatever was parsed.
    EXPECT_TRUE(parseInputScript(script, &options.events, &options.screenshotFrames, &error)) << error;
    HeadlessGame game(options);
    lmfIMAGE_BMP* white = createSolidImage(10, 10, 0xFFFFFF);
    // A 10×10 square at depth 200, above the grey at 100. Moving it puts its top-left corner on
    // the mouse, so after a confirm at (100, 100) it covers (105, 105).
    lmfSPRITE* square = AddSprite(mainScreen, 0, 0, 200, white, 0);
    lmfImageRelease(white);
    int32_t anchor = 0;
    while (testModeFrame() < 60) {
        if (confirmPressed()) {
            const MousePoint* point = mousePosition();
            // With no mouse position the square stays where it is.
            if (point) lmfSpriteMove(square, point->x, point->y);
        }
        // Redraws every frame, so the screenshots show each move.
        refreshScreen();
        // lmfWait returns 0 once a quit has reached the pump, as after the WM_CLOSE in
        // window_test. That ends the loop early; otherwise it stops at frame 60.
        if (lmfWait(kFrameMicros, &anchor) == 0) break;
    }
    return testModeScreenshots();
}

TEST(HeadlessRun, ScriptedInputGivesIdenticalScreenshots) {
    // The click at 6 confirms with the mouse at (100, 100), and Space at 21 with the mouse at
    // (300, 200). After the focus loss at 30, the Space at 32 must not move the square to (500,
    // 500), so the shot at 35 still shows it at (300, 200).
    const std::string script =
        "# confirm with the mouse, then with the keyboard\n"
        "5 move 100 100\n"
        "6 click left\n"
        "7 screenshot\n"
        "20 move 300 200\n"
        "21 key space\n"
        "22 screenshot\n"
        "30 focus-loss\n"
        "31 move 500 500\n"
        "32 key space\n"
        "35 screenshot\n";
    const fs::path first = freshFolder("script1");
    const fs::path second = freshFolder("script2");
    const std::vector<Screenshot> a = runScripted(script, first);
    const std::vector<Screenshot> b = runScripted(script, second);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(a[i].pixels == b[i].pixels) << "shot " << i;
        // The expected file name pads the frame to six digits, so frame 7 becomes
        // "frame000007.png" inside the first run's folder.
        char name[32];
        std::snprintf(name, sizeof name, "frame%06d.png", static_cast<int>(a[i].frame));
        ASSERT_EQ(a[i].path, (first / name).string());
        EXPECT_EQ(readFileText(a[i].path), readFileText(b[i].path)) << "the PNG files are identical";
        // The file holds the picture: read it back through the game's own PNG loader.
        lmfSTREAM* file = lmfStreamOpenFileBuffered(a[i].path.c_str(), kStreamWindowSize);
        ASSERT_NE(file, nullptr);
        lmfIMAGE_PNG* image = lmfImageCreatePng(file);
        lmfStreamRelease(file);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->width, kClientWidth);
        ASSERT_EQ(image->height, kClientHeight);
        // The two corners, plus one point under each position the square takes.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{105, 105}, std::pair{305, 205}, std::pair{799, 599}}) {
            // The PNG loader stores rows bottom up, so screen row y is image row kClientHeight − 1
            // − y. For y = 0 that is row 599. Each pixel has four bytes, and the first three are
            // packed into an RGB value to compare with the screenshot.
            const uint8_t* pixel = image->pixels + static_cast<size_t>(kClientHeight - 1 - y) * image->stride + x * 4;
            const uint32_t rgb = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16);
            EXPECT_EQ(rgb, pixelAt(a[i], x, y)) << x << "," << y;
        }
        lmfImageRelease(image);
    }
    fs::remove_all(first);
    fs::remove_all(second);
    EXPECT_EQ(pixelAt(a[0], 105, 105), 0xFFFFFFu) << "the click at frame 6 moved the square";
    EXPECT_EQ(pixelAt(a[1], 305, 205), 0xFFFFFFu) << "Space at frame 21";
    // Grey where the square was shows that it moved and was not drawn a second time.
    EXPECT_EQ(pixelAt(a[1], 105, 105), 0x808080u);
    EXPECT_EQ(pixelAt(a[2], 305, 205), 0xFFFFFFu) << "without focus Space does nothing";
}

TEST(HeadlessRun, CloseRequestReachesTheQuitHandler) {
    TestModeOptions options;
    std::string error;
    // Only the event list is wanted here, so null is passed for the screenshot frames.
    ASSERT_TRUE(parseInputScript("10 close\n", &options.events, nullptr, &error)) << error;
    HeadlessGame game(options);
    int32_t anchor = 0;
    // The loop below stops when lmfWait reports the quit. The cap of 100 frames keeps a close that
    // never arrives from hanging the test.
    int32_t frames = 0;
    while (lmfWait(kFrameMicros, &anchor) != 0 && frames < 100) ++frames;
    // The loop stops on frame 10, the frame of the scripted close, and the quit handler has set
    // the quitting flag.
    EXPECT_EQ(testModeFrame(), 10);
    EXPECT_EQ(threadContext().quitting, 1);
}

TEST(HeadlessRun, MouseOverSpriteAndShortFades) {
    TestModeOptions options;
    // The mouse sits on x 200 at frame 1 and on x 201 at frame 3, then the focus is lost at frame
    // 5.
    options.events = {{1, ScriptEventKind::MouseMove, 200, 150}, {3, ScriptEventKind::MouseMove, 201, 150},
                      {5, ScriptEventKind::FocusLoss, 0, 0}};
    HeadlessGame game(options);
    lmfIMAGE_BMP* white = createSolidImage(100, 50, 0xFFFFFF);
    // The button is 100 wide at x 100, so x 200 is exactly x + width.
    lmfSPRITE* button = AddSprite(mainScreen, 100, 100, 300, white, 0);
    lmfImageRelease(white);
    int32_t anchor = 0;
    std::vector<bool> over;
    while (testModeFrame() < 7) {
        lmfWait(kFrameMicros, &anchor);
        // Records one hover answer per frame after each wait.
        over.push_back(mouseOverSprite(button));
    }
    // Frames 1..6: on the right edge (inside), one pixel past it, then without focus.
    EXPECT_EQ(over, (std::vector<bool>{true, true, false, false, false, false, false}));
    // Even a rectangle covering the whole client area gives false while the window has no focus.
    EXPECT_TRUE(mouseInRect(lmfRECT{0, 0, 800, 600}) == false) << "no focus";

    // A fade shorter than one frame finishes in one step instead of dividing by zero.
    const int32_t before = testModeFrame();
    // With true, the overlay is gone once the call returns. It is this argument, not the duration,
    // that decides whether the black stays.
    fadeToBlack(10, true);
    EXPECT_EQ(fadeOverlaySprite(), nullptr);
    EXPECT_LE(testModeFrame() - before, 2);
    // A zero-length fade with no overlay present leaves none.
    fadeFromBlack(0);
    EXPECT_EQ(fadeOverlaySprite(), nullptr);
}

// The overlay sprites on mainScreen (at the fade depth).
int32_t overlaysOnScreen() {
    // Walks the screen's sprite list and counts the sprites at the fade depth; each comparison
    // adds 0 or 1.
    int32_t count = 0;
    for (lmfSPRITE* sprite = mainScreen->sprites; sprite; sprite = sprite->next) count += sprite->z == kFadeOverlayDepth;
    return count;
}

TEST(HeadlessRun, LongFadesEnd) {
    // 256 / frames is 0 from about 4.3 s on: each frame still moves the overlay by one step. The
    // close request at frame 2000 only ends a fade that would otherwise never end.
    TestModeOptions options;
    options.events = {{2000, ScriptEventKind::Close, 0, 0}};
    HeadlessGame game(options);
    // 4267 and 4300 ms lie around the point where 256 divided by the frame count reaches 0, and
    // 60000 ms is far past it.
    for (const int32_t duration : {4267, 4300, 60000}) {
        const int32_t before = testModeFrame();
        fadeToBlack(duration, false);
        ASSERT_NE(fadeOverlaySprite(), nullptr);
        EXPECT_EQ(fadeOverlaySprite()->transparency, 0) << duration << " ms: opaque at the end";
        // 256 steps of at least one level, plus one frame, bounds each direction.
        EXPECT_LE(testModeFrame() - before, 257) << duration << " ms: one step a frame at least";
        const int32_t middle = testModeFrame();
        fadeFromBlack(duration);
        EXPECT_EQ(fadeOverlaySprite(), nullptr);
        EXPECT_LE(testModeFrame() - middle, 257) << duration << " ms";
    }
    // The close at 2000 was never reached, so every fade above ended by itself.
    EXPECT_LT(testModeFrame(), 2000);
}

TEST(HeadlessRun, ASecondFadeToBlackReplacesTheFirstOverlay) {
    HeadlessGame game(TestModeOptions{});
    fadeToBlack(50, false);
    fadeToBlack(50, false);
    // The second fadeToBlack takes the place of the first overlay instead of stacking another one.
    EXPECT_EQ(overlaysOnScreen(), 1) << "one overlay at a time";
    fadeFromBlack(50);
    EXPECT_EQ(fadeOverlaySprite(), nullptr);
    EXPECT_EQ(overlaysOnScreen(), 0) << "no black sprite left behind";
    fadeToBlack(50, true);
    fadeToBlack(50, false);
    fadeToBlack(50, true);
    // With true the overlay is removed at the end, even when a kept overlay from the call before
    // is already on screen.
    EXPECT_EQ(overlaysOnScreen(), 0);
}

TEST(HeadlessRun, OnlyTheScriptGivesInput) {
    TestModeOptions options;
    // Space goes down at frame 2 through the script.
    options.events = {{2, ScriptEventKind::KeyDown, win::VK_SPACE, 0}};
    HeadlessGame game(options);
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    // The window's SDL id, so the pushed Escape press is aimed at this window and not dropped as
    // foreign.
    event.key.windowID = windowSystemId(game.window);
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    int32_t anchor = 0;
    // The first wait pumps the SDL queue, which holds the pushed event.
    lmfWait(kFrameMicros, &anchor);
    EXPECT_FALSE(lmfKeyHeld(win::VK_ESCAPE)) << "a real key press does not reach a scripted run";
    while (testModeFrame() < 3) lmfWait(kFrameMicros, &anchor);
    // The loop above runs to frame 3, after the scripted Space at frame 2 has been delivered.
    EXPECT_TRUE(lmfKeyHeld(win::VK_SPACE));
}

TEST(HeadlessRun, ScreenshotsFromMainScreenMatchTheWindow) {
    TestModeOptions options;
    options.screenshotFrames = {2};
    HeadlessGame game(options);
    screenshotsFromMainScreen();
    lmfIMAGE_BMP* red = createSolidImage(30, 20, 0x0000FF);
    AddSprite(mainScreen, 5, 7, 300, red, 0);
    lmfImageRelease(red);
    refreshScreen();
    int32_t anchor = 0;
    while (testModeFrame() < 3) lmfWait(kFrameMicros, &anchor);
    testModeSetPictureSource(nullptr);
    // Exactly one shot, the one asked for at frame 2.
    ASSERT_EQ(testModeScreenshots().size(), 1u);
    const Screenshot& shot = testModeScreenshots()[0];
    const uint32_t* window = windowPicture(game.window);
    // The screenshot and the window's picture must agree pixel for pixel.
    EXPECT_TRUE(std::equal(shot.pixels.begin(), shot.pixels.end(), window));
    // createSolidImage was given 0x0000FF, yet the shot reads 0xFF0000, so the two formats order
    // the colour bytes oppositely.
    EXPECT_EQ(pixelAt(shot, 5, 7), 0xFF0000u);
    // (35, 27) lies just past the 30×20 square placed at (5, 7).
    EXPECT_EQ(pixelAt(shot, 35, 27), 0x808080u);
}

TEST(InputScript, ParsesEventsAndReportsErrors) {
    std::vector<ScriptEvent> events;
    std::vector<int32_t> shots;
    std::string error;
    // Covers a trailing '#' comment, an empty line, a CRLF ending and a last line with no newline.
    // The key is given once by name ("enter") and once in hex (0x0D).
    ASSERT_TRUE(parseInputScript("0 keydown enter\n3 keyup 0x0D # comment\n\n4 wheel -2\n5 buttondown right\r\n"
                                 "6 focus-gain\n7 screenshot\n8 click middle",
                                 &events, &shots, &error))
        << error;
    // "enter" and 0x0D both give 13. A click expands into ButtonDown and ButtonUp on the same
    // frame, and the screenshot line goes to shots, not events.
    const std::vector<ScriptEvent> expected = {
        {0, ScriptEventKind::KeyDown, 13, 0},   {3, ScriptEventKind::KeyUp, 13, 0},
        {4, ScriptEventKind::Wheel, -2, 0},     {5, ScriptEventKind::ButtonDown, 2, 0},
        {6, ScriptEventKind::FocusGain, 0, 0},  {8, ScriptEventKind::ButtonDown, 4, 0},
        {8, ScriptEventKind::ButtonUp, 4, 0}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(shots, std::vector<int32_t>{7});

    const std::pair<const char*, const char*> bad[] = {
        {"x keydown space", "line 1: bad frame number"},
        {"1 keydown", "line 1: expected one key"},
        {"\n2 keydown nokey", "line 2: unknown key"},
        {"1 wheel 0", "line 1: expected notches -64..64, not 0"},
        {"1 move 1", "line 1: expected X Y"},
        {"1 close now", "line 1: unexpected argument"},
        {"1 jump", "line 1: unknown event"},
        {"-1 close", "line 1: bad frame number"},
        {"99999999999 close", "line 1: bad frame number"},
    };
    // The vectors are reused from the good parse, so only the return value and the message are
    // checked.
    for (const auto& [text, message] : bad) {
        EXPECT_FALSE(parseInputScript(text, &events, &shots, &error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}

TEST(InputScript, ParsesControllerAndTouchEvents) {
    std::vector<ScriptEvent> events;
    std::string error;
    // The numbers expected below match SDL's game controller enums: A is 0, leftshoulder 9, dpdown
    // 12, righty 3, lefttrigger 4.
    ASSERT_TRUE(parseInputScript("0 pad-added\n1 paddown A\n2 padup leftshoulder\n3 pad dpdown\n"
                                 "4 padaxis righty -32768\n5 padaxis lefttrigger 32767\n6 pad-removed\n"
                                 "7 touchdown 10 20\n8 touchmove 11 21\n9 touchup 12 22\n10 tap 400 300\n",
                                 &events, nullptr, &error))
        << error;
    // "pad dpdown" expands into PadDown and PadUp on one frame, and "tap" into TouchDown and
    // TouchUp at one point. Both axis limits, −32768 and 32767, are accepted.
    const std::vector<ScriptEvent> expected = {
        {0, ScriptEventKind::PadAdded, 0, 0},         {1, ScriptEventKind::PadDown, 0, 0},
        {2, ScriptEventKind::PadUp, 9, 0},            {3, ScriptEventKind::PadDown, 12, 0},
        {3, ScriptEventKind::PadUp, 12, 0},           {4, ScriptEventKind::PadAxis, 3, -32768},
        {5, ScriptEventKind::PadAxis, 4, 32767},      {6, ScriptEventKind::PadRemoved, 0, 0},
        {7, ScriptEventKind::TouchDown, 10, 20},      {8, ScriptEventKind::TouchMove, 11, 21},
        {9, ScriptEventKind::TouchUp, 12, 22},        {10, ScriptEventKind::TouchDown, 400, 300},
        {10, ScriptEventKind::TouchUp, 400, 300}};
    EXPECT_EQ(events, expected);

    const std::pair<const char*, const char*> bad[] = {
        {"1 pad triangle", "line 1: unknown controller button"},
        {"1 paddown", "line 1: expected one controller button"},
        {"1 padaxis leftz 0", "line 1: unknown controller axis"},
        {"1 padaxis leftx 40000", "line 1: expected an axis value -32768..32767"},
        {"1 padaxis leftx", "line 1: expected AXIS VALUE"},
        {"1 pad-added now", "line 1: unexpected argument"},
        {"1 tap 5", "line 1: expected X Y"},
    };
    for (const auto& [text, message] : bad) {
        EXPECT_FALSE(parseInputScript(text, &events, nullptr, &error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}

}  // namespace
